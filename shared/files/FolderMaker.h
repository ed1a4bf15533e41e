// The one place a folder of the family is made, by every program, page,
// input, server and set-up step: whatever umask the process was started
// with (a desktop user's 002 among them), a folder made here has its mode
// and no other, since the programs refuse to write into a folder its group
// or others may write. A folder already there is the operator's and keeps
// its own mode.
#pragma once

#include <QString>

#include <cerrno>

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

// A folder of the home the programs write into (tmp/, run/, a mailbox's),
// opened without following a link that stands at its name: whoever may write
// the folder holding it (a home the family's group shares) could have
// planted one there, and every file and mode meant for our folder would go
// where it points. Whatever a caller then writes, removes or sets (the mode
// above all) it does through Fd(), never by the name again. A link, or
// anything else that is no folder, is refused: Why() says why, RefusalLine()
// is the line a caller logs.
class Opened {
public:
    Opened() = default;
    ~Opened();
    Opened(Opened&& other) noexcept;
    Opened& operator=(Opened&& other) noexcept;
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // The folder, opened for reading (O_DIRECTORY); -1 when not opened.
    int Fd() const { return fd_; }
    // The errno of the failure: ELOOP for a link, ENOTDIR for no folder,
    // ENOENT for a folder missing (and not to be made).
    int Error() const { return error_; }
    // True when something stands at the name that may not be used (a link,
    // no folder); a missing folder or a failing system call is no refusal.
    bool Refused() const { return error_ == ELOOP || error_ == ENOTDIR; }
    // The path as given, ending with "/".
    const QString& Path() const { return path_; }
    // "is a link", "is no folder", "is missing" or the system's text.
    QString Why() const;
    // "Folder " + Why() + " - not used: " + Path(), as every folder refusal
    // of the family reads.
    QString RefusalLine() const;
    // Sets the folder's mode through the descriptor (a folder an older
    // version made looser gets the family's mode too); false with errno set.
    bool SetMode(mode_t mode = kMode) const;

private:
    friend Opened Open(const QString& path, mode_t mode);
    friend Opened OpenExisting(const QString& path);
    int fd_ = -1;
    int error_ = 0;
    QString path_;
};

// The folder path, made first as MakePath makes it when it is missing (the
// last level with mode), then opened as Opened says.
Opened Open(const QString& path, mode_t mode = kMode);
// The same for a folder that is not made when missing (a mailbox's: mail
// for one that is not there is not filed).
Opened OpenExisting(const QString& path);

}  // namespace FolderMaker
