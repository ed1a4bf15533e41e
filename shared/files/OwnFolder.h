// A folder the programs write into (the ASCII interface's process/, good/ and
// bad/, the import folder's bad/, an export or archive folder), reached by a
// walk of its path one folder at a time, each step opened without following
// a link, and checked on what was opened. A link on the way (the folder
// itself included) is followed only when it and every folder before it belong
// to root or the service's account and nobody else may write them: that is
// the operator's own link (to another disk, say); any other link could have
// been put there by whoever else may write its folder, and refuses the path.
// A real folder on the way is held to the same rule, since whoever else may
// write it could swap the next folder without a link; a sticky folder of
// root's or ours (/tmp) passes for an entry of root's or ours, which nobody
// else may rename there. The way to a watched folder (Rule::Watched) is the
// watched application's: every real folder on it is entered but one that
// any account may write and that is not sticky; its links are judged as
// above.
// Every create, link, move, rename and removal is then made relative to the
// descriptor, so a folder renamed and replaced by a link afterwards takes
// none of our files, nor replaces one, where the link points. A folder
// refused says why in RefusalLine(); operations report false with errno set.
// A name given for a folder is one entry of it: one holding "/" (or "." or
// "..") is refused with EINVAL by every member that takes one. Nothing
// throws.
#pragma once

#include <utility>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

#include <sys/stat.h>

class HeldFile;

class OwnFolder {
public:
    enum class Rule {
        Owned,    // the service's own, and neither its group nor others may write it
        Trusted,  // anybody's, but neither its group nor others may write it
        // root's or the service's, and neither its group nor others may
        // write it: what the family runs and reads as its settings, which a
        // program under another account (a desktop user's) reads but need
        // not own
        Family,
        // anybody's, and its group may write it, others only when it is
        // sticky: a folder another application writes into (a watched
        // folder), where the family keeps records of its own that are each
        // judged as the family's own file, and where whoever may write the
        // folder may write what the family reads from it anyway
        Watched,
        // root's or the running account's, and nobody else may write it: as
        // Family, except that a folder of the account's own its group may
        // write passes when that group's one member is the account (a
        // desktop user's private group, whose folders the session's umask
        // 002 leaves group-writable). What a program judges by its own
        // account alone (a desktop user's store and the user's folders on
        // its way), never what it shares with the family.
        Account,
    };

    // At most this many links are followed on one path (as the kernel's own
    // bound): a loop of links ends the walk.
    static constexpr int MaxLinks = 40;
    // The most of a file of the family's own that is read.
    static constexpr qint64 MaxOwnFileBytes = qint64(1) << 24;

    OwnFolder() = default;
    // Opens path (a trailing "/" is allowed; a relative one starts at the
    // working folder) under rule; with createMode, every folder missing on
    // the way is made with that mode (those before the last with wayMode
    // when given), whatever the umask (FolderMaker), inside the folder
    // before it as walked.
    explicit OwnFolder(const QString& path, Rule rule = Rule::Owned, mode_t createMode = 0, mode_t wayMode = 0);
    ~OwnFolder();
    OwnFolder(OwnFolder&& other) noexcept;
    OwnFolder& operator=(OwnFolder&& other) noexcept;
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // The folder (or one on its way) is not there at all (not a refusal:
    // nothing to refuse).
    bool Missing() const { return missing_; }
    // The folder is there but may not be used: a link on its way that is not
    // trusted, no folder, another account's or open to others. False for a
    // folder missing or not opened for the system's error.
    bool Refused() const { return refused_; }
    // Refused for what stands on its way, not for the folder itself: a link
    // on the way that is not trusted, or a folder on the way open to others.
    bool RefusedOnTheWay() const { return refusedOnTheWay_; }
    int Fd() const { return fd_; }
    // The folder's path as given, ending with "/".
    const QString& Path() const { return path_; }
    // Why it was not opened: "is a link" (the folder itself an untrusted
    // link), "is reached through the link <path>" (one on its way), "is
    // reached through a folder others may write: <path>", "... its group may
    // write: <path>" or "... another account owns: <path>" (a folder on its
    // way the rule does not enter: under Rule::Watched only one others may
    // write that is not sticky), "is no folder", "is not owned by the service", "is not owned by root or the
    // service" (Rule::Family), "is writable by others", "is
    // writable by its group" (the service's own folders), "is writable by
    // its group or others" (a trusted one), "is writable by others" (a
    // watched one that is not sticky), "is missing", or the system's error
    // text.
    const QString& Why() const { return why_; }
    // The system's error of a folder not opened for one (EACCES for a
    // folder this account may not search or read, ENOENT for one missing);
    // 0 for a refusal.
    int Error() const { return error_; }
    // The entry a refusal is about, the one whose mending lets the path be
    // used (as walked: links before it resolved): the folder itself (the
    // target, where trusted links led to it); a link
    // another account owns; for a link of root's or ours, the folder on its
    // way that others may write; a folder on the way others may write, or
    // in a sticky folder of root's or ours (/tmp, sound on the way) the
    // entry of another account's in it. Empty when nothing was refused.
    const QString& Offender() const { return refused_ ? offender_ : empty_; }
    // The entry a failure is about, as walked: Offender() for a refusal, the
    // level that could not be made, opened or gone through otherwise (a
    // file in the way); empty when the walk named none.
    const QString& FailedAt() const { return offender_; }
    // The link refused, the folder itself or one on its way; empty when the
    // refusal is about no link.
    const QString& RefusedLink() const { return refused_ ? link_ : empty_; }
    // The link (root's or ours, the operator's) whose target led to the
    // folder opened or to Offender(), as walked; empty when that entry was
    // not reached by resolving a link's target.
    const QString& FollowedLink() const { return followedLink_; }
    // The log line of a refusal: "Folder " + Why() + " - not used: " + Path().
    QString RefusalLine() const;
    // The rule as it judges a folder reached (st its look): Why() of its
    // refusal, empty when it passes.
    static QString WhyRefused(const struct stat& st, Rule rule = Rule::Owned);
    // For a desktop program, whose own files are root's or its user's: from
    // now on a refusal names that user ("is not owned by root or alice";
    // "is not owned by root" when it runs as root), not "the service".
    static void NameOwnersByAccount();
    // True once NameOwnersByAccount was called: a desktop program's rule.
    static bool OwnersNamedByAccount();

    // ---- A file the family takes as its own ---------------------------------
    // A message file, a mailbox's "password", "aliases" or "alias", a MailOut
    // file, a kept record, a server's settings or list file: what the family
    // serves, believes or deletes is taken only as a regular file with one
    // name (no hard link another account made to a file of its choice),
    // owned by root or the service's account, that neither its group nor
    // others may write. A folder once open to another account may still hold
    // what that account put there after the operator closed it: the folder
    // passes the folder rule again, its planted entries pass this one never.
    // WhyFileRefused is that rule on a look: "" when the file passes, else
    // "is a link", "is no regular file", "has more than one name", "is not
    // owned by root or the service", "is writable by others" or "is writable
    // by its group".
    static QString WhyFileRefused(const struct stat& st);
    // The first half of that rule, for a file that has an owner rule of its
    // own: "is a link", "is no regular file", "has more than one name", or
    // "" for one regular file with one name.
    static QString WhyNotOneRegularFile(const struct stat& st);
    // The line of a file passed over: "File <why> - passed over: <path>
    // (owner <account>, mode 0<mode>; fix: ...)": remove it (what another
    // account could have written is nobody's to believe); a file of ours its
    // group or others may write may instead be checked and closed.
    static QString FileRefusalLine(const QString& path, const struct stat& st, const QString& why);
    // Opens name of the folder open at dirFd for reading, inside that folder
    // and never through a link (O_NOFOLLOW), and judges what was opened by
    // the rule. The descriptor, st its look; -1 with errno set otherwise:
    // ENOENT when nothing is there, EPERM when the rule passes it over (its
    // line in *refusal, when given, naming it in folderPath, or where dirFd
    // is when that is empty), or the system's error.
    static int OpenOwnFileAt(int dirFd, const QString& name, struct stat& st, QString* refusal = nullptr,
                             const QString& folderPath = QString());
    int OpenOwnFile(const QString& name, struct stat& st, QString* refusal = nullptr) const;
    // The whole of such a file read through that open, up to limit bytes;
    // false with errno as OpenOwnFileAt (a read error: its errno).
    static bool ReadOwnFileAt(int dirFd, const QString& name, QByteArray& bytes, QString* refusal = nullptr,
                              qint64 limit = MaxOwnFileBytes, struct stat* st = nullptr,
                              const QString& folderPath = QString());
    // The whole of a file opened by the rule (its descriptor, read from where
    // it stands), up to limit bytes; false with errno on a read error.
    static bool ReadOpened(int fd, QByteArray& bytes, qint64 limit = MaxOwnFileBytes);
    // A settings or list file given by its path: its folder opened under
    // folderRule, then the file read by the rule above. false with errno:
    // ENOENT when it (or its folder) is missing; EPERM when the folder or
    // the file is refused, its line in *refusal.
    static bool ReadOwnFile(const QString& path, Rule folderRule, QByteArray& bytes, QString* refusal = nullptr);
    // A flag that switches a behaviour by a file's presence (connect.flg,
    // msdbrs.flg, UseFriendlyName): set only when a file the rule above
    // takes stands at path, its folder opened under folderRule. Anything
    // else at the name (a link, a FIFO, another account's file, one its
    // group may write, a second name) is passed over: false, its line in
    // *refusal; a folder refused, its line. What stands there is looked at,
    // never opened, so a FIFO holds nothing up.
    static bool FlagSet(const QString& path, Rule folderRule = Rule::Owned, QString* refusal = nullptr);
    // A file of trust named by a setting with any path (TLS_CA_File): read
    // only when it is a regular file of root's or the running account's
    // (the service's, or a desktop program's user) that neither its group
    // nor others may write, and every folder above it likewise; a link of
    // root's or ours on the way, the file's own name too, is followed to
    // what it names, held to the same rule. false with errno as
    // ReadOwnFile: ENOENT when missing, EPERM with its line when refused;
    // a folder refused is handed to *refusedFolder, when given, as opened
    // (for the line that names its owner, mode and fix).
    static bool ReadTrustFile(const QString& path, QByteArray& bytes, QString* refusal = nullptr,
                              OwnFolder* refusedFolder = nullptr);
    // The folder and the name a path of the family's ends at, the
    // operator's own links at its name (root's or ours) followed to what
    // they name, each folder on the way opened under Rule::Family: name then
    // holds no such link (what stands there is for the caller to judge: a
    // link of another account's stays). false with errno: ENOENT for a
    // folder missing, EPERM for one refused (its line in *refusal), ENOTDIR
    // for a file on the way, ELOOP past MaxLinks, EIO for a folder not
    // opened otherwise (its Error() says why).
    static bool FollowOperatorLinks(const QString& path, OwnFolder& folder, QString& name,
                                    QString* refusal = nullptr);

    // A work file of the family's given by its path (in a folder of its own
    // making, such as a private work folder): its folder opened under the
    // Owned rule, then the file written whole (WriteBytes) or removed inside
    // it (a missing file counts as removed, a missing folder never: the
    // file may stand where the folder went). false with errno set, ENOENT
    // for a folder missing, EPERM for a folder refused.
    static bool WriteFileAt(const QString& path, const QByteArray& bytes, bool sync = false);
    static bool RemoveFileAt(const QString& path);
    // CopyOwnFile inside the folder at folderPath (opened afresh for each
    // of three tries half a second apart, as the inputs' file steps go); a
    // refusal of the folder or the file ends the tries, its line in
    // *refusal.
    static bool CopyOwnFileIn(const QString& folderPath, const QString& from, const QString& to, QString* refusal);
    // path with its last name spelled as a file of its folder spells it (an
    // exact match first, else one that differs only in case): the family's
    // files are named in two spellings by older writers. The folder is
    // opened under folderRule and listed through what was opened; a folder
    // missing or refused, or no such name, gives path unchanged (whatever
    // then opens it meets the rule and says so).
    static QString FindNoCase(const QString& path, Rule folderRule = Rule::Family);
    // The folder of a path, ending in "/" ("./" for a bare name), and the
    // name in it.
    static std::pair<QString, QString> SplitPath(const QString& path);

    // The registry's store (machine.reg, a desktop user's user.reg) opened
    // for reading inside its folder, never blocking on a FIFO: the folder
    // held to Rule::Family (a desktop program judges by its own account and
    // root), a link of root's or ours at the name followed to what it names,
    // held to the same rule, and what was opened judged by the store's own
    // rule below. The descriptor, st its look; -1 with errno otherwise:
    // ENOENT when nothing is there, EPERM when refused (*why, when given: the
    // folder's line, "is a link that is not the operator's" or the store
    // rule's words), or the system's error.
    // folderRule: Rule::Account for a desktop user's own store.
    static int OpenSettingsStore(const QString& path, struct stat& st, QString* why = nullptr,
                                 Rule folderRule = Rule::Family);
    // The store's rule on a look: "" for a regular file of one name, root's
    // or this program's account's, that neither its group nor others may
    // write; else WhyNotOneRegularFile's words, "is not owned by root or this
    // account" or "is writable by its group or others". Under Rule::Account
    // a group whose one member is the account is nobody else.
    static QString WhySettingsStoreRefused(const struct stat& st, Rule rule = Rule::Family);

    // The one listing of a folder's entries by its descriptor: every name
    // but "." and "..", hidden ones too, in name order. Each caller keeps
    // what it takes (regular files, names with a suffix) by its own look.
    static QStringList EntryNamesAt(int dirFd);

    // The look at name inside the folder (never following a link).
    bool LookAt(const QString& name, struct stat& st) const;
    // True when name is a regular file of the folder (a link is not).
    bool HasFile(const QString& name) const;
    // The names of the folder's regular files, hidden ones too, in name order.
    QStringList FileNames() const;
    // Removes name; a missing name counts as removed.
    bool Remove(const QString& name) const;
    // Removes the hidden parts of copies that never ended (their writer is
    // gone, see mdlZLCommon::IsAbandonedCopy), and with olderParts also the
    // ".<name>.part" an earlier writer of the folder used; links planted
    // under such names too. The names removed; those that could not be go
    // to failed when given.
    QStringList RemoveAbandonedParts(bool olderParts, QStringList* failed = nullptr) const;

    // Moves fromName of folder from into this folder as name (replacing a
    // file there unless noReplace); across file systems a copy synced and
    // renamed into place, then the source removed.
    bool MoveFrom(const OwnFolder& from, const QString& fromName, const QString& name, bool noReplace = false) const;
    // The same for a source given by its path (a file of a folder that is
    // not ours to open: the polled folder, a delivery's own file).
    bool MoveFromPath(const QString& source, const QString& name, bool noReplace = false) const;
    // Moves name of this folder to target (a path outside it, never over a
    // file there).
    bool MoveOutTo(const QString& name, const QString& target) const;
    // Writes a copy of the regular file source (never a link's target) as
    // name: a hidden part made afresh, 0640, synced when asked, renamed over
    // name. No part is left when a step fails.
    bool CopyFromPath(const QString& source, const QString& name, bool sync = true) const;
    bool CopyFrom(const OwnFolder& from, const QString& fromName, const QString& name, bool sync = true) const;
    // A copy of the folder's file fromName as name, where fromName is a file
    // the family takes as its own (OpenOwnFileAt): copied through the open
    // that judged it. false with errno as OpenOwnFileAt (EPERM: passed over,
    // its line in *refusal) or the copy's.
    bool CopyOwnFile(const QString& fromName, const QString& name, QString* refusal = nullptr, bool sync = true) const;
    // Puts the file source read here as name without writing it anew where
    // that is safe: a hard link is the same file with the same rights, so
    // only a file of this program's user that has no other name (st_nlink 1:
    // a mode set here changes no file anybody else linked) and stands still
    // (unchanged since it was read, its modification time at least
    // OutsideFiles::StandStill::StillMs old, so the kept file stays what was
    // queued) is closed to others (0640) and linked, both through the
    // descriptor read. Should the file then have a name other than its own
    // and the link (one made meanwhile), both are undone. Any other file
    // (another account's, one with more names, one written lately, one on
    // another file system, one renamed away) is written anew from the bytes
    // read (0640, not synced: what a crash must keep is committed elsewhere).
    bool LinkOrCopyHeld(const HeldFile& source, const QString& name) const;
    // Writes bytes as the whole of name: a hidden part made afresh, 0640,
    // synced when asked, renamed over name (a link there is replaced, never
    // written through). No part is left when a step fails.
    bool WriteBytes(const QString& name, const QByteArray& bytes, bool sync = false) const;
    // Writes bytes over the start of name where it stands, a file the family
    // takes as its own (OpenOwnFileAt's rule, opened for writing that way),
    // and cuts it to their length: a short record rewritten so takes no new
    // block, where a full disk refuses the part WriteBytes makes. Not one
    // step: a reader that meets it half-written sees the old bytes' tail
    // after the new first line. false with errno (ENOENT: none stands; EPERM:
    // one the rule passes over).
    bool RewriteInPlace(const QString& name, const QByteArray& bytes) const;

    // renameat(2) that never replaces a file at to (RENAME_NOREPLACE, or a
    // look first where the file system lacks it); 0 or -1 with errno.
    static int RenameNoReplace(int fromDir, const QString& from, int toDir, const QString& to);

    // ---- Acts on what the rule opened ------------------------------------------
    // The mode of name of the folder dirFd set on the file as opened there
    // (never through a link, never waiting on a FIFO): only a regular file
    // with one name, so no file elsewhere that another account linked here
    // gets the mode. false with errno: ELOOP for a link, EPERM for any other
    // passed over (its line in *refusal, naming it in folderPath), or the
    // system's error.
    static bool SetModeAt(int dirFd, const QString& name, mode_t mode, QString* refusal = nullptr,
                          const QString& folderPath = QString());
    // The same for a file given by its path, its folder opened under
    // folderRule (EPERM with its line for a folder refused).
    static bool SetFileMode(const QString& path, mode_t mode, Rule folderRule = Rule::Owned,
                            QString* refusal = nullptr);

    // A lock file beside what it guards (the database's zephlink.ldb),
    // opened for reading inside the folder dirFd, never through a link nor
    // waiting on a FIFO, and with create made afresh (O_EXCL, mode 0640
    // exactly) when missing. Only a regular file with one name is a lock: a
    // flock then holds nothing but the lock. The descriptor, or -1 with
    // errno: ENOENT when missing (and not to be made), EPERM when passed over
    // (its line in *refusal, naming it in folderPath).
    static int OpenLockFileAt(int dirFd, const QString& name, bool create, QString* refusal = nullptr,
                              const QString& folderPath = QString());
    // The first up to count bytes of the regular file name of dirFd, opened
    // there as OpenLockFileAt opens (a look at what a file is, such as an
    // old engine's signature); false with errno.
    static bool ReadHeadAt(int dirFd, const QString& name, qint64 count, QByteArray& bytes);

    // A folder of this run's own inside this one (mode 0700, a fresh name
    // stem + "-" + six letters, made inside the folder as opened): no other
    // account can swap or hold what the run keeps there. Its name, or empty
    // with errno set.
    QString MakeWorkFolder(const QString& stem) const;
    // Removes the work folder name of this folder with what it holds (its
    // entries removed inside it as opened, a link there removed, never
    // followed); a missing one counts as removed.
    bool RemoveWorkFolder(const QString& name) const;
    // Removes what runs of stem that ended without their removal (a kill, a
    // halt) left: every folder of this one named as MakeWorkFolder names
    // them, stem + "-" + six letters, that this account owns, with what it
    // holds, as RemoveWorkFolder removes it; a link, a file, a folder of
    // another name or another account's is left as it stands. Only for a
    // stem no run that still goes uses. The names removed.
    QStringList RemoveLeftoverWorkFolders(const QString& stem) const;

    // A local socket named name inside the folder dirFd, bound inside the
    // folder as opened and listening: a socket of root's or ours left there
    // by a program that died is removed first (anything else at the name,
    // another account's socket too, is left: EEXIST);
    // the socket's mode is set exactly on what was bound, never through a
    // link; *bound, when given, is the look at the socket's file as bound.
    // The descriptor (non-blocking), or -1 with errno.
    // With refusal given, what stands at the name and is left has its line
    // there (SocketNameRefusal).
    static int ListenSocketAt(int dirFd, const QString& name, mode_t mode, int backlog = 64,
                              struct stat* bound = nullptr, QString* refusal = nullptr);
    // The line of what stands at the socket name name of the folder dirFd
    // (shown as folderPath) that no listener of ours takes over: a link, no
    // socket (a FIFO, a file, a folder), or another account's socket:
    // "Socket <why> - not used: <path> (owner <account>, <look>; fix: remove
    // it)". Empty when nothing stands there or a socket of root's or ours
    // does.
    static QString SocketNameRefusal(int dirFd, const QString& name, const QString& folderPath);
    // Connects to the socket name of the folder dirFd: only a socket of
    // root's or ours at the name, never one a link there leads to (ELOOP),
    // nor another account's (EPERM), nor anything else (ENOTSOCK). The
    // connected descriptor (non-blocking), or -1 with errno (EAGAIN while
    // the listener's queue is full).
    static int ConnectSocketAt(int dirFd, const QString& name);
    // Removes the socket name of the folder dirFd when it is still the one
    // bound (device and inode as fstat gave them on the listening socket's
    // file): a socket another program bound there since stays.
    static bool RemoveSocketAt(int dirFd, const QString& name, dev_t dev, ino_t ino);
    // Whether a file handed to the desktop to open (a log, a report, a
    // settings file, a help file) may be: a folder the Family rule opens, or
    // a file of such a folder the family takes as its own (WhyFileRefused).
    // A link at its name, another account's file or one others may write is
    // never handed on, its line in *refusal.
    static bool MayBeShown(const QString& path, QString* refusal = nullptr);
    // The address the desktop is handed for path when it MayBeShown; an
    // empty one (its line in *refusal) when not.
    static QUrl ShownFileUrl(const QString& path, QString* refusal = nullptr);

private:
    // The names of the folder's entries that are no folder, in name order;
    // links too when asked.
    QStringList names(bool links) const;
    bool copyFd(int in, const QString& name, bool sync) const;
    bool writePart(const QString& name, bool sync, const std::function<bool(int out)>& fill) const;
    bool linkHeld(const HeldFile& source, const QString& name) const;
    bool copyAt(int fromDir, const QByteArray& from, const QString& name, bool sync) const;
    bool placePart(const QString& part, const QString& name) const;
    bool moveAt(int fromDir, const QByteArray& from, const QString& name, bool noReplace) const;

    int fd_ = -1;
    bool missing_ = false;
    bool refused_ = false;
    bool refusedOnTheWay_ = false;
    int error_ = 0;
    QString path_;
    QString why_;
    QString offender_;
    QString link_;
    QString followedLink_;
    static inline const QString empty_;
};
