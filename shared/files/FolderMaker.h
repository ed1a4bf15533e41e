// The one place a folder of the family is made, by every program, page,
// input, server and set-up step: whatever umask the process was started
// with (a desktop user's 002 among them), a folder made here has its mode
// and no other, since the programs refuse to write into a folder its group
// or others may write. A folder already there is the operator's and keeps
// its own mode.
#pragma once

#include "shared/files/OwnFolder.h"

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

// Makes the folder name inside the folder dirFd with mode exactly, set on
// the folder made (never through a link put in its place). 0, or the errno
// (EEXIST when something is there).
int MakeAt(int dirFd, const char* name, mode_t mode = kMode);

// Makes every missing level of path (a trailing "/" is allowed), the last
// with mode and those on its way with wayMode, each exactly and inside the
// level before it as walked (OwnFolder's walk): every level met is judged
// as the family's folders are, so a folder on the way that another account
// or its group may write, or a link there that is not root's or ours on a
// way nobody else may write, is never made into nor followed; the folder
// itself, when it was there already, must pass rule (the home's rule for a
// folder of the home). 0, or the errno of the failure (ELOOP for a link
// refused, ENOTDIR for no folder, EACCES for a folder refused, ENOENT, or
// the system's), the entry it is about (or path) in *failedLevel and the
// refusal's line in *refusal.
int MakePath(const QString& path, mode_t mode = kMode, QString* failedLevel = nullptr, mode_t wayMode = kMode,
             OwnFolder::Rule rule = OwnFolder::Rule::Owned, QString* refusal = nullptr);

// MakePath, true when path is a folder that passed afterwards.
bool Make(const QString& path, mode_t mode = kMode, mode_t wayMode = kMode,
          OwnFolder::Rule rule = OwnFolder::Rule::Owned);

// A folder of the home the programs write into (tmp/, run/, the spool and
// mailbox folders), opened by the home's one rule (OwnFolder, Rule::Owned):
// the folder is the service's, and it and every folder on its way belong to
// root or the service's account and neither their group nor others may write
// them. A link on that way is then the operator's own (a spool moved to
// another disk) and is followed, its target held to the same rule; a link
// anywhere else could have been planted by whoever else may write its folder
// and refuses the folder. Whatever a caller then writes, removes or sets
// (the mode above all) it does through Fd(), never by the name again. Why()
// says why a folder was refused, RefusalLine() is the line a caller logs.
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
    // Removes the entry name inside the folder as opened (a link there is
    // removed, never followed); a missing one counts as removed.
    bool Remove(const QString& name) const;
    // The errno of the failure: ELOOP for a link that is not the operator's,
    // ENOTDIR for no folder, EACCES for a folder (or one on its way) of
    // another account or open to its group or others, ENOENT for a folder
    // missing (and not to be made).
    int Error() const { return error_; }
    // True when something stands on the way that may not be used (a link,
    // no folder, a folder others may write); a missing folder or a failing
    // system call is no refusal.
    bool Refused() const { return refused_; }
    // The entry a refusal is about (OwnFolder::Offender()).
    const QString& Offender() const { return offender_; }
    // OwnFolder::RefusedLink() and FollowedLink(): what the refusal's fix
    // names where a link is what mends.
    const QString& RefusedLink() const { return refusedLink_; }
    const QString& FollowedLink() const { return followedLink_; }
    // The path as given, ending with "/".
    const QString& Path() const { return path_; }
    // OwnFolder::Why(): "is a link", "is reached through the link <path>",
    // "is no folder", "is writable by its group", ..., or the system's text.
    QString Why() const;
    // "Folder " + Why() + " - not used: " + Path(), as every folder refusal
    // of the family reads.
    QString RefusalLine() const;
    // Sets the folder's mode through the descriptor (a folder an older
    // version made looser gets the family's mode too); false with errno set.
    bool SetMode(mode_t mode = kMode) const;

private:
    friend Opened Open(const QString& path, mode_t mode, OwnFolder::Rule rule, mode_t wayMode);
    friend Opened OpenExisting(const QString& path);
    friend int MakePath(const QString&, mode_t, QString*, mode_t, OwnFolder::Rule, QString*);
    static Opened Walk(const QString& path, mode_t mode, mode_t wayMode = 0,
                       OwnFolder::Rule rule = OwnFolder::Rule::Owned);
    int fd_ = -1;
    int error_ = 0;
    QString failedAt_;  // OwnFolder::FailedAt(), what MakePath names
    bool refused_ = false;
    QString path_;
    QString why_;
    QString offender_;
    QString refusedLink_;
    QString followedLink_;
};

// The folder path, made first as MakePath makes it when it is missing (the
// last level with mode, those on its way with wayMode when given), then
// opened as Opened says; a folder that is not the home's (the web server's,
// the service manager's) passes by rule instead.
Opened Open(const QString& path, mode_t mode = kMode, OwnFolder::Rule rule = OwnFolder::Rule::Owned,
            mode_t wayMode = 0);
// The same for a folder that is not made when missing (a mailbox's: mail
// for one that is not there is not filed).
Opened OpenExisting(const QString& path);

}  // namespace FolderMaker
