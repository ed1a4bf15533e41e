// A desktop program's save of the user's own settings
// (~/.config/zephlink/user.reg) that the store refused: its folder open to
// the group or another account's, say. Nothing of the save is kept, and the
// user hears why in a box (the folder's line with its fix), or the next
// start would show the old settings with nothing said.
#pragma once

#include <QString>

namespace ZlUserSettings {

// The box "Settings not saved in <file>: <why>" titled title when rc (a
// result of the user's store) is no success; nothing otherwise.
void SayWhenNotSaved(const QString& title, qint32 rc);

}  // namespace ZlUserSettings
