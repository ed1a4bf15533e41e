#include "shared/widgets/ZlKeyPreview.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

ZlKeyPreview::ZlKeyPreview(QWidget& window, std::function<bool(QKeyEvent&)> handler)
    : QObject(&window), window_(window), handler_(std::move(handler))
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool ZlKeyPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Only keys of this window, and each once (the event reaches the
    // filter for the focused widget first).
    if (widget->window() != &window_ || (!widget->hasFocus() && widget != &window_))
        return false;
    return handler_(*static_cast<QKeyEvent*>(event));
}
