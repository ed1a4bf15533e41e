// Files that other servers and programs hand over through shared folders
// (sync, archive): who may have written one, whether it has stood still long
// enough to be whole, the setting aside of one that failed into the folder's
// "bad/" (see OwnFolder for the folders written into).
// Nothing here follows a symbolic link but the test of a folder the operator
// named. Failures are results (a refusal, an empty name, false); nothing
// throws.
#pragma once

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include <sys/stat.h>

namespace OutsideFiles {

// The look at path itself (lstat, a link is not followed); false when it is
// missing or cannot be looked at.
bool LookAt(const QString& path, struct stat& st);

// True when the group or others may write the file or folder (a link counts
// as writable: its target is anybody's guess).
bool WritableByGroupOrOthers(const struct stat& st);
// Why a file of an outside folder is not taken.
enum class Refusal {
    None,
    NotRegular,       // a link, a folder, a FIFO, a device
    GroupOrOthers,    // the group or others may write it
    ForeignOwner,     // neither the folder's owner nor this program's user owns it
};
// The test of one file of a folder whose own look is folder.
Refusal CheckFile(const struct stat& file, const struct stat& folder);

// Every file of folder a reader may take at all: not hidden (the writers'
// temporary files), its name matching the wildcard pattern whatever the
// case, and a regular file by its own look (never a link). With owners, also
// one CheckFile passes; a file it refuses goes to refused (when given).
using Candidate = std::function<void(const QString& path, const QString& name, const struct stat& st)>;
void ForCandidates(const QString& folder, const QString& pattern, bool owners, const Candidate& take,
                   const std::function<void(const QString& path, Refusal why)>& refused = {});

// A writer into a shared folder (a drop folder): name made afresh, never
// through a link nor over a file there (O_CREAT | O_EXCL | O_NOFOLLOW, for
// writing, with mode); the descriptor or -1 with errno set. PlaceNoReplace
// renames it into place without replacing a file that appeared meanwhile
// (RENAME_NOREPLACE); Remove (below) takes away a part no longer wanted.
int CreateNew(const QString& path, mode_t mode);
// Writes bytes as the whole of path in a folder others read (a file
// carrier's folder, a response folder): a hidden part of a name of its own
// made afresh (CreateNew), synced when asked, renamed over path; no part is
// left when a step fails. false with the reason in *reason.
bool WriteWhole(const QString& path, const QByteArray& bytes, bool sync, QString* reason);
// A file of an input's folder read whole (mdlZLCommon::ReadFileBytes: with
// waitUnlocked, once no other process holds it), and copied (a bad copy
// kept for a person to look at) with tries pause seconds apart.
bool ReadWhole(const QString& path, QByteArray& bytes, bool waitUnlocked);
bool CopyRetry(const QString& from, const QString& to, int tries, double pause);
// Remove (below) with three tries half a second apart, as an input's
// deletes of the files it has read are made.
bool RemoveRetry(const QString& path);
// The same file opened as f, a regular file only (HeldFile holds it open
// while its rows are queued).
bool OpenWhenFree(QFile& f, const QString& path, bool waitUnlocked);
// The same file read as text (UTF-8 when valid, else Windows-1252), a
// regular file only.
bool ReadWholeText(const QString& path, QString& text, bool waitUnlocked);

// A file named by its resolved path (every link on it resolved, as the
// look that judged where it lies saw it), opened for reading along that
// path: from "/" each level is opened inside the one before, none through
// a link, so a level swapped for a link since the look is never followed
// (ELOOP, ENOTDIR), and a FIFO never holds the open; a relative path goes
// from the working folder as it stands. Only a regular file (EINVAL for
// anything else, and for a path that holds "." or ".." or an empty level).
// The descriptor, or -1 with errno set.
int OpenResolved(const QString& resolvedPath);
// The folder named by its resolved path, opened along it as OpenResolved
// opens a file (O_PATH, enough to act inside it; "" is the working folder);
// the descriptor, or -1 with errno set.
int OpenResolvedFolder(const QString& resolvedPath);
// The path of name in the folder open at dir by way of its descriptor
// (/proc/self/fd/<dir>/<name>): it reaches that folder as opened, never
// one swapped in at the folder's name since.
QString ThroughFolder(int dir, const QString& name);
// What the file open at fd holds (from its start), copied as to as
// CopyRetry copies once: a hidden part beside it, synced, renamed over it.
bool CopyOpenedTo(int fd, const QString& to);

// The folder opened for reading its entries as bytes (O_DIRECTORY, not
// following a link at its own name unless the operator's: the path as
// configured); -1 with errno set.
int OpenFolder(const QString& folder);
bool PlaceNoReplace(const QString& from, const QString& to);
// Lets the owner write the file name of folder (a drop file just unhidden):
// the file itself, opened inside the folder and never through a link, a
// regular file only, so that a link put at the name meanwhile changes
// nothing. false with errno set.
bool AddOwnerWrite(const QString& folder, const QString& name);

// The entries of folder whose names match the wildcard pattern whatever the
// case, files, links and other entries that are no folder (a link whose
// target is missing among them), in name order regardless of case: a
// listing only, never a look through a link; each reader judges every entry
// by its own look before it takes it.
QList<QFileInfo> ListFolder(const QString& folder, const QString& pattern, bool hidden = false);
// The names of those entries, hidden ones too.
QStringList EntryNames(const QString& folder, const QString& pattern);

// True when a process holds the file st looked at open for writing (its
// descriptors under /proc: every process of this program's user, and every
// process at all when it runs as root).
bool HeldOpenForWriting(const struct stat& st);
// The same for many files by one walk of /proc (a walk costs milliseconds):
// for each of files (their looks), in order, whether a process holds it open
// for writing.
QList<bool> HeldOpenForWriting(const QList<struct stat>& files);
// True when another process holds an advisory lock on the file at path (a
// writer's exclusive flock or record lock): the file itself, opened without
// following a link at its name and never waiting on a FIFO or device. A
// link, a missing file or anything but a regular file is not in use; its
// reader's own steps pass it over.
bool Locked(const QString& path);
// Whether HeldOpenForWriting can see every writer of the file st looked at:
// this program runs as root, or the file is of its own account (whose
// processes it sees). A file of another account may have a writer it cannot
// see.
bool WritersVisible(const struct stat& st);
// Two looks at one file that saw it unchanged: the same file (device and
// inode), of the same size and modification time.
bool SameLook(const struct stat& a, const struct stat& b);

// The stand-still rule: a file is whole once two looks at least StillMs
// apart found its size and modification time unchanged, that time is at
// least StillMs old and no process holds it open for writing (a writer that
// keeps the file open may pause longer than any wait between its rows; one
// that opens and closes it per row is met by the wait alone). The looks are remembered here, so the second may come
// in a later pass of the same program. The clock gives milliseconds since
// the epoch (tests move it on instead of waiting); wait lets the program run
// while a one-shot reader waits for its second look. The wait itself is
// bounded by a steady clock, so a wall clock stepped back does not draw it
// out.
class StandStill {
public:
    static constexpr qint64 StillMs = 2000;
    using Clock = std::function<qint64()>;
    using Wait = std::function<void(qint64 ms)>;

    StandStill();
    void SetClock(Clock clock, Wait wait);
    qint64 Now() const { return clock_(); }

    // Whether the file's last change (st) is at least StillMs before nowMs
    // (milliseconds since the epoch); a time ahead of the clock (another
    // machine's) counts as young.
    static bool OldEnough(const struct stat& st, qint64 nowMs);
    // Records this look at path (st its lstat) and says whether the file has
    // stood still; a changed file starts its count afresh.
    bool Whole(const QString& path, const struct stat& st);
    // Waits until every file looked at once is due for its second look.
    void WaitForSecondLooks();
    // Forgets a file taken, and every file not looked at since since (one
    // gone, or of a kind no longer read), so the memory stays small.
    void Forget(const QString& path) { looks_.remove(path); }
    void ForgetUnseenSince(qint64 since);

private:
    struct Look {
        qint64 size = 0, mtimeNs = 0;
        qint64 firstMs = 0;  // the first look that found these values
        qint64 lastMs = 0;
    };
    QHash<QString, Look> looks_;
    Clock clock_;
    Wait wait_;
};

// Moves file into folder's "bad/" under its own name (".1", ".2" ... after
// it when taken), making "bad" when missing; a "bad" that is a link or is
// reached through one that is not the operator's own (see OwnFolder), or no
// folder, is never used. The new path, or empty with why set ("bad is a
// link", "bad is reached through the link ...", the system's error text).
QString SetAside(const QString& file, const QString& folder, const QString& name, QString* why = nullptr);

// Renames file to target, or when a file of that name is there to the first
// free of target ".1", ".2" ...: never over a file. The new path, or empty
// with why set to the system's error text.
QString RenameAside(const QString& file, const QString& target, QString* why = nullptr);
// The same inside the folder open at dir, which is never walked again: name
// to target, or to the first free of target ".1", ".2" ...; the new name, or
// empty with why set. A link at name is renamed itself, never followed.
QString RenameAsideIn(int dir, const QString& name, const QString& target, QString* why = nullptr);

// Removes a file taken from an outside folder once it is read (the entry
// itself, never a link's target); one already gone counts as removed.
bool Remove(const QString& path);

// ---- Inside a folder already opened (a watched folder) ------------------------
// What a reader does in a folder another application writes acts on the
// folder as it was opened (dir), never on its path again: a level of the
// way swapped for a link since leads none of it elsewhere. Every name is one
// entry of dir and is never followed as a link.

// One entry of such a folder and its own look (lstat).
struct Entry {
    QString name;
    struct stat st {};
};
// The entries of dir that are no folder (files, links, FIFOs...), whose
// names match the wildcard pattern whatever the case ("*.*" is every name),
// hidden ones only with hidden, in name order regardless of case.
QList<Entry> ListFolderAt(int dir, const QString& pattern, bool hidden = false);
// The look at name of dir itself; false when it is missing.
bool LookAtIn(int dir, const QString& name, struct stat& st);
// name of dir opened as f for reading: a regular file only (ELOOP for a
// link, EINVAL for anything else, never blocking on a FIFO); with
// waitUnlocked, first waits while another process holds a lock on it (at
// most 30 seconds).
bool OpenWhenFreeAt(QFile& f, int dir, const QString& name, bool waitUnlocked);
// The same file read whole as text (ReadWholeText's decoding).
bool ReadWholeTextAt(int dir, const QString& name, QString& text, bool waitUnlocked);
// Locked's judgement of name of dir.
bool LockedAt(int dir, const QString& name);
// Removes name of dir (the entry itself); one gone counts as removed. With
// retries, three tries half a second apart.
bool RemoveAt(int dir, const QString& name);
bool RemoveRetryAt(int dir, const QString& name);
// AddOwnerWrite on name of dir.
bool AddOwnerWriteAt(int dir, const QString& name);
// How MoveNoReplaceAt ended: moved; not moved (errno set, nothing made);
// or, across file systems, the copy in place but the source still there.
enum class MoveEnd { Moved, Failed, SourceStays };
// Moves from of fromDir to to of toDir, never over a file there: a rename,
// or across file systems a copy (a hidden part of toDir made afresh, synced,
// renamed into place without replacing a file) of the regular file from
// opened inside fromDir, then from removed inside fromDir.
MoveEnd MoveNoReplaceAt(int fromDir, const QString& from, int toDir, const QString& to, mode_t copyMode = 0640);

}  // namespace OutsideFiles
