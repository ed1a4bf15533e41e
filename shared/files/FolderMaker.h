// The one place a folder of the family is made, by every program, page,
// input, server and set-up step: whatever umask the process was started
// with (a desktop user's 002 among them), a folder made here has its mode
// and no other, since the programs refuse to write into a folder its group
// or others may write. A folder already there is the operator's and keeps
// its own mode.
#pragma once

#include <QString>

#include <sys/stat.h>

namespace FolderMaker {

// Owner and group may read, only the owner may write: what the family's
// folders hold (messages, logs, passwords) is nobody else's.
inline constexpr mode_t kMode = 0750;
// The web pages' folders: a web server under an account of its own reads
// and serves them, only the owner writes them.
inline constexpr mode_t kServedMode = 0755;

// Makes the folder name inside the folder dirFd (AT_FDCWD: a path from the
// working folder) with mode exactly, set on the folder made (never through
// a link put in its place). 0, or the errno (EEXIST when something is there).
int MakeAt(int dirFd, const char* name, mode_t mode = kMode);
// MakeAt for one folder named by its path (its parent must be there).
int MakeOne(const QString& path, mode_t mode = kMode);

// Makes every missing level of path (a trailing "/" is allowed), the last
// with mode and those on its way with wayMode, each exactly; whatever stands
// at a level already is passed over. 0, or the errno of the first level
// that could not be made, named in *failedLevel; no deeper level is tried.
int MakePath(const QString& path, mode_t mode = kMode, QString* failedLevel = nullptr, mode_t wayMode = kMode);

// MakePath, true when path is a folder afterwards.
bool Make(const QString& path, mode_t mode = kMode, mode_t wayMode = kMode);

}  // namespace FolderMaker
