#include "shared/widgets/ZlComboBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QSignalBlocker>

namespace {

bool IsLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

// A key that types a character (Backspace included); control keys such as
// the arrows, F4, Enter, Escape and Ctrl with a letter type none.
bool TypesCharacter(const QKeyEvent& key)
{
    const QString typed = key.text();
    return typed.size() == 1 && (typed.at(0).isPrint() || key.key() == Qt::Key_Backspace);
}

}  // namespace

ZlComboBox::ZlComboBox(QWidget* parent, bool pickOnly) : QComboBox(parent)
{
    setEditable(!pickOnly);
    view()->installEventFilter(this);
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) { emit Click(); });
}

bool ZlComboBox::eventFilter(QObject* watched, QEvent* event)
{
    // The open list's own search would move to an entry by a digit or a
    // sign; only letters search there, as in the closed box.
    if (watched == view() && event->type() == QEvent::KeyPress && !isEditable()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (TypesCharacter(*key) && !IsLetter(key->text().at(0)))
            return true;
    }
    return QComboBox::eventFilter(watched, event);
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
    // Control keys keep the box's and the form's own handling.
    if (isEditable() || !TypesCharacter(*event)) {
        QComboBox::keyPressEvent(event);
        return;
    }
    event->accept();
    const QChar typed = event->text().at(0);
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!plain || !IsLetter(typed) || count() == 0)
        return;  // a digit, a sign, the blank or Backspace picks nothing
    const QChar initial = typed.toLower();
    for (int step = 1; step <= count(); ++step) {
        const int i = (currentIndex() + step + count()) % count();
        const QString item = itemText(i);
        if (!item.isEmpty() && item.at(0).toLower() == initial) {
            setListIndex(i);
            break;
        }
    }
}
