/*
 * Turns a widget's focus events into calls of a plain function, through a filter object that each
 * registration adds, so several handlers can share one widget.
 */
#include "shared/widgets/ZlFocus.h"

#include <QEvent>

namespace {

class FocusFilter : public QObject {
public:
    FocusFilter(QWidget* widget, QEvent::Type type, std::function<void()> handler)
        : QObject(widget), type_(type), handler_(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An empty handler is skipped, since calling one throws. The event then goes on to the
        // widget, so the handler cannot swallow it.
        if (event->type() == type_ && handler_)
            handler_();
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type type_;
    std::function<void()> handler_;
};

}  // namespace

void OnLostFocus(QWidget* widget, std::function<void()> handler)
{
    widget->installEventFilter(new FocusFilter(widget, QEvent::FocusOut, std::move(handler)));  // owned by widget
}

void OnGotFocus(QWidget* widget, std::function<void()> handler)
{
    widget->installEventFilter(new FocusFilter(widget, QEvent::FocusIn, std::move(handler)));  // owned by widget
}
