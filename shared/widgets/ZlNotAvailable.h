// The box of a window or command that this build does not have yet: "Not
// Available" with the window's name. The administration tree's registries and
// the desktop client's window registry fall back to it.
#pragma once

#include <QString>

void ShowNotAvailable(const QString& name);
