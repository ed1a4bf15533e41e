// A control's LostFocus event: handler runs whenever the widget loses the
// keyboard focus (Tab, a click elsewhere, a window change). The filter lives
// as long as the widget.
#pragma once

#include <QWidget>
#include <functional>

void OnLostFocus(QWidget* widget, std::function<void()> handler);
