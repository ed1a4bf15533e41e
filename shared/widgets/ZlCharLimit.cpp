#include "shared/widgets/ZlCharLimit.h"

#include "shared/text/ZlText.h"

#include <QLineEdit>

#include <memory>

void LimitChars(QLineEdit* box, int n)
{
    // The last text within the limit, to go back to when a change in the
    // middle would push the box's end out.
    auto accepted = std::make_shared<QString>(ZlText::CutChars(box->text(), n));
    if (accepted->size() < box->text().size())
        box->setText(*accepted);
    QObject::connect(box, &QLineEdit::textChanged, box, [box, n, accepted](const QString& text) {
        if (ZlText::CharCount(text) <= n) {
            *accepted = text;
            return;
        }
        // What was typed, pasted or set at the end keeps as much of its
        // start as fits; setText comes back here with a text that fits.
        if (box->cursorPosition() >= text.size()) {
            box->setText(ZlText::CutChars(text, n));
            return;
        }
        const QString before = *accepted;
        qsizetype same = 0;
        while (same < before.size() && same < text.size() && before.at(same) == text.at(same))
            ++same;
        box->setText(before);
        box->setCursorPosition(int(same));
    });
}
