// The one place a file of the family is given its mode, by every program
// (the desktop programs and utilities as much as the servers): whatever umask
// the process was started with (a desktop user's 002 among them), a file
// made here has its mode and no other, as FolderMaker's folders have. What
// the files hold (messages, logs, passwords, the database) is the owner's
// and the family's group's to read and nobody's else. A file already there
// keeps its own mode. Failures come back as -1 with errno set.
#pragma once

#include <QString>

#include <sys/stat.h>

namespace FileMaker {

// Owner reads and writes, the family's group reads.
inline constexpr mode_t kMode = 0640;
// What a program's own start leaves of any mode asked for (ZlStartProcess):
// no group write, nothing for others, the modes above.
inline constexpr mode_t kUmask = 027;

// The mode a copy of a file of mode source gets: the source's bits less
// those the family never gives (group write, others, set-ID), so a program
// copied stays a program (0750) and a file closed to the group stays closed.
mode_t CopyMode(mode_t source);
// The same for a file a web server under an account of its own reads or
// runs (the pages, the installed forms, the CGI programs), as
// FolderMaker::kServedMode is for their folders: the source's bits less
// write for the group and others and set-ID, so what others could read or
// run stays so.
mode_t ServedCopyMode(mode_t source);

// Creates name inside the folder dirFd (AT_FDCWD: a path from the working
// folder) afresh, never through a link and never over a file there
// (O_CREAT | O_EXCL | O_NOFOLLOW), opened with flags (O_WRONLY, O_RDWR...)
// and given mode exactly on the descriptor. The descriptor, or -1.
int CreateAt(int dirFd, const char* name, int flags, mode_t mode = kMode);
int Create(const QString& path, int flags, mode_t mode = kMode);

// The file name of dirFd opened with flags, made as CreateAt makes it when
// missing; a link at the name is not followed (ELOOP). The descriptor, or -1.
int OpenOrCreateAt(int dirFd, const char* name, int flags, mode_t mode = kMode);

}  // namespace FileMaker
