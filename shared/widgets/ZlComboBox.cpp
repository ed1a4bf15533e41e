#include "shared/widgets/ZlComboBox.h"

#include <QKeyEvent>
#include <QSignalBlocker>

namespace {

bool IsLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

}  // namespace

ZlComboBox::ZlComboBox(QWidget* parent, bool pickOnly) : QComboBox(parent)
{
    setEditable(!pickOnly);
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) { emit Click(); });
}

void ZlComboBox::setEditable(bool editable)
{
    QComboBox::setEditable(editable);
    // Qt's completer matches without regard to case and, when the box is
    // left, swaps the typed text for the entry it matched ("(all)" became
    // "(ALL)"): the text must stay as the user typed it.
    if (editable)
        setCompleter(nullptr);
}

void ZlComboBox::setListIndex(int index)
{
    if (index < -1 || index >= count())
        return;
    {
        const QSignalBlocker quiet(this);
        setCurrentIndex(index);
    }
    emit Click();
}

void ZlComboBox::setText(const QString& text)
{
    const QSignalBlocker quiet(this);
    if (isEditable()) {
        setEditText(text);
        return;
    }
    setCurrentIndex(findText(text, Qt::MatchFixedString));
}

void ZlComboBox::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    const bool character = typed.size() == 1 && (typed.at(0).isPrint() || event->key() == Qt::Key_Backspace);
    // Control keys (arrows, F4, Enter, Escape, Ctrl with a letter) keep the
    // box's and the form's own handling.
    if (isEditable() || !character) {
        QComboBox::keyPressEvent(event);
        return;
    }
    event->accept();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!plain || !IsLetter(typed.at(0)) || count() == 0)
        return;  // a digit, a sign, the blank or Backspace picks nothing
    const QChar initial = typed.at(0).toLower();
    for (int step = 1; step <= count(); ++step) {
        const int i = (currentIndex() + step + count()) % count();
        const QString item = itemText(i);
        if (!item.isEmpty() && item.at(0).toLower() == initial) {
            setListIndex(i);
            break;
        }
    }
}
