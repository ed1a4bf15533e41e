// A control's LostFocus and GotFocus events: handler runs whenever the
// widget loses (or gets) the keyboard focus (Tab, a click, a window change).
// The filter lives as long as the widget.
#pragma once

#include <QWidget>
#include <functional>

void OnLostFocus(QWidget* widget, std::function<void()> handler);
void OnGotFocus(QWidget* widget, std::function<void()> handler);
