// Key preview of a desktop form: the form sees every key pressed in it
// before the focused control does. The handler gets the key-press event of
// any widget of the window (the window itself included) and answers true to
// keep it from the control. Made with the form, as its child.
#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;
class QWidget;

class ZlKeyPreview : public QObject {
    Q_OBJECT
public:
    ZlKeyPreview(QWidget& window, std::function<bool(QKeyEvent&)> handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    std::function<bool(QKeyEvent&)> handler_;
};
