// The pointer changes of the application's widgets, as describe writes each
// down; a widget it gives "" for is passed over. With skipRepeats a change
// that reads as the last one is counted once.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QStringList>
#include <QWidget>

#include <functional>

class CursorChanges : public QObject {
public:
    using Describe = std::function<QString(QWidget&)>;
    explicit CursorChanges(Describe describe, bool skipRepeats = false)
        : describe_(std::move(describe)), skipRepeats_(skipRepeats)
    {
        qApp->installEventFilter(this);
    }
    ~CursorChanges() override { qApp->removeEventFilter(this); }
    QStringList changes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::CursorChange || !w)
            return false;
        const QString change = describe_(*w);
        if (!change.isEmpty() && !(skipRepeats_ && !changes.isEmpty() && changes.last() == change))
            changes << change;
        return false;
    }

private:
    Describe describe_;
    bool skipRepeats_;
};
