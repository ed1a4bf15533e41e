// Files and folders for every program: existence tests that never fail, copies, moves and deletes
// with bounded retries, whole-file reads that wait (at most 30 s) for a writer, folder creation
// through every level, and a case-blind look-up for files named in two spellings. Copies and moves
// go through rename(2), so readers never see half a file and two claimers never both win. Failures
// are reported by the result; only MakeDirTree, FileDateCreated and the two whole-file writers
// throw ZlError.
#pragma once

#include "shared/files/FolderMaker.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <functional>

namespace mdlZLCommon {

// True when the path exists and is not a folder / is a folder.
bool isfile(const QString& path);
bool isdir(const QString& path);

// True when another process holds an advisory lock on the file (an
// exclusive flock, or a record lock), or the path is a folder. A missing,
// read-only or immutable file is not in use, and nothing is created.
bool FileInUse(const QString& path);
// The same judgement of a file already open (fd): a writer's advisory lock.
bool DescriptorInUse(int fd);
// Waits while DescriptorInUse says so, at most 30 seconds.
void WaitWhileInUse(int fd);

// Writes bytes as the whole of path (created or emptied), closed before it
// returns. Throws ZlError from errno, "Path not found" for a missing folder;
// with removeOnFailure a file begun is removed first; with sync the bytes
// are on disk before it returns.
void WriteFileBytes(const QString& path, const QByteArray& bytes, bool removeOnFailure = false, bool sync = false);
// Writes bytes as tmpPath, closes it and renames it to finalPath, so a
// collector of finalPath's pattern never takes half a file; the temporary
// file is removed when any step fails. Throws ZlError as WriteFileBytes.
void WriteFileThenRename(const QString& tmpPath, const QString& finalPath, const QByteArray& bytes,
                         bool sync = false);
// Writes bytes as a new file beside target under a private name (made by
// this call alone, never through a link) and renames it over target: a
// reader sees the old file or the whole new one, a link standing at target
// is replaced rather than written through, and nothing of the write stays
// beside target. The new file's mode is 0666 less the umask. Throws ZlError
// as WriteFileBytes; the private file is removed when any step fails.
void ReplaceFileBytes(const QString& target, const QByteArray& bytes);
// The whole of path as bytes. Throws ZlError from errno when the file cannot
// be opened or read.
QByteArray ReadFileBytes(const QString& path);
// The whole of a regular file (never a link's target) as bytes; with
// waitUnlocked, first waits while FileInUse says so, at most 30 seconds.
// False (bytes empty) when it cannot be opened or read.
bool ReadFileBytes(const QString& path, QByteArray& bytes, bool waitUnlocked);

// Copies source over target through a temporary file in the target folder
// and a rename, so target is always either the old or the complete new file.
// The copy's mode is FileMaker::CopyMode of the source's, with served
// FileMaker::ServedCopyMode (a page or program a web server hands out).
bool CopyFile(const QString& source, const QString& target, bool served = false);
// The same for a source already opened (and judged) by its caller: what
// was judged is what is copied, from its first byte.
bool CopyOpenedFile(int source, const QString& target, bool served = false);
// The name a writer gives a file of its own beside name until it is whole:
// hidden (the readers of a folder skip hidden names), and the pid and a
// counter keep two writers apart (".<name>.<what>-<pid>-<n>").
QString PrivateName(const QString& name, const char* what);
// Whether name is such a temporary file (".<target>.part-<pid>-<n>") whose
// writer no longer runs: a copy killed half-way, never renamed into place.
bool IsAbandonedCopy(const QString& name);
// Deletes a file, or every file matching a pattern with "*" (names compared
// without regard to case). A missing file is deleted; a pattern that matches
// nothing is not.
bool DeleteFile(const QString& pathOrPattern);
// Up to tries attempts, pause seconds apart (Pause after each failure).
bool CopyFileRetry(const QString& source, const QString& target, int tries, double pause);
// Moves source to target (replacing it) by rename; across file systems by
// claiming the source under a private name, copying, syncing and renaming.
// The loser of two claimers finds no source and gets false.
bool MoveFileRetry(const QString& source, const QString& target, int tries, double pause);
bool DeleteFileRetry(const QString& pathOrPattern, int tries, double pause);
// Runs step until it succeeds, at most tries times, pause seconds apart
// (Pause after each failure but the last).
bool RetryStep(int tries, double pause, const std::function<bool()>& step);

// Reads a whole outside file (UTF-8 when valid, else Windows-1252). With
// waitUnlocked, first waits while FileInUse says so, at most 30 seconds.
bool ReadFile(const QString& path, QString& text, bool waitUnlocked = false);
// ReadFile for the files of drop, watched and exchange folders: only a
// regular file is read, never what a symbolic link points at (whoever may
// write such a folder must not have any file of the machine read).
bool ReadRegularFile(const QString& path, QString& text, bool waitUnlocked = false);
// Opens path as OpenRegularFile does; with waitUnlocked, first waits while
// FileInUse says so, at most 30 seconds (only a regular file is waited for).
bool OpenRegularWhenFree(QFile& f, const QString& path, bool waitUnlocked);
// Opens path for reading when it is a regular file itself (O_NOFOLLOW, the
// type checked on the open descriptor); a link, FIFO, device or folder gives
// false and f stays closed.
bool OpenRegularFile(QFile& f, const QString& path);
// True when path itself is a symbolic link (not followed).
bool IsSymLink(const QString& path);
// At most the first 5412 characters of a file; empty when unreadable.
QString ReadFileText(const QString& path);
// The text ReadFileText makes of a file's bytes: at most its first 5412
// characters, valid UTF-8 as such and anything else as Windows-1252.
inline constexpr int kFileTextChars = 5412;
QString FileText(QByteArray bytes);

// The temporary folder, ending with "/".
QString GetTempFolder();
QString AddBackslash(const QString& path);     // appends "/" unless present
QString RemoveBackslash(const QString& path);  // drops one trailing "/"

// Creates every missing level through FolderMaker: the folder gets mode and
// the levels on its way FolderMaker::kMode, whatever the umask (a level
// already there keeps its own); true when the path exists afterwards.
bool makedir(const QString& folder, mode_t mode = FolderMaker::kMode);
// As makedir, but throws ZlError (with the errno's number) for a level that
// cannot be created, and tries no deeper level.
void MakeDirTree(const QString& folder, mode_t mode = FolderMaker::kMode);
// Removes an empty folder.
bool RemoveDir(const QString& folder);
// Moves source to target, replacing an existing target only once the move
// is sure to happen (rename replaces in one step).
bool MoveFile(const QString& source, const QString& target);
// Linux has no short names: the path unchanged.
QString LongPathName(const QString& path);
// Creation date (birth time where the file system keeps one, else the
// last status change); throws ZlError 53/76 when the path is missing.
QDateTime FileDateCreated(const QString& path, bool isFile);

// The existing file whose name matches path's last component without regard
// to case (an exact match first); path unchanged when none matches.
QString FindFileNoCase(const QString& path);

}  // namespace mdlZLCommon
