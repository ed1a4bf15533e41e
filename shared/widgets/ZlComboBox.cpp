#include "shared/widgets/ZlComboBox.h"

#include <QKeyEvent>
#include <QSignalBlocker>

ZlComboBox::ZlComboBox(QWidget* parent, bool pickOnly) : QComboBox(parent)
{
    setEditable(!pickOnly);
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) { emit Click(); });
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
    if (isEditable() || typed.size() != 1 || !typed.at(0).isPrint() || count() == 0) {
        QComboBox::keyPressEvent(event);
        return;
    }
    const QChar initial = typed.at(0).toLower();
    for (int step = 1; step <= count(); ++step) {
        const int i = (currentIndex() + step + count()) % count();
        const QString item = itemText(i);
        if (!item.isEmpty() && item.at(0).toLower() == initial) {
            setListIndex(i);
            break;
        }
    }
    event->accept();
}
