// The client's windows by name: each window unit registers an opener for its
// name, and the send window's commands open windows only through OpenWindow.
// A name nobody registered (the queue, history, reply and report windows
// until they are built) shows the "Not Available" box and opens nothing.
#pragma once

#include <QString>

#include <functional>

namespace QCNet {

using WindowOpener = std::function<void()>;

void RegisterWindow(const QString& name, WindowOpener open);
void UnregisterWindow(const QString& name);
bool WindowKnown(const QString& name);
// True when an opener ran; false after the "Not Available" box.
bool OpenWindow(const QString& name);

}  // namespace QCNet
