/*
 * Fills the reserved temporary file, syncs and closes it, and renames it last, so a reader of
 * final names never meets a half-written file.
 */
#include "servers/cgi/zlcgi/NumberedFile.h"

#include "servers/cgi/zlcgi/ReserveFileName.h"
#include "shared/files/WebFolders.h"
#include "shared/files/WriteAll.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray Failed(const QByteArray& what, const QByteArray& name, int error)
{
    return what + " " + name + ": " + std::strerror(error);
}

}  // namespace

NumberedFile WriteNumberedFile(const QByteArray& prefix, const QByteArray& extension, const QByteArray& suffix,
                               const QByteArray& content)
{
    NumberedFile f;
    f.name = ReserveFileName(prefix, extension, suffix);
    // With an empty prefix, ".msg" and ".tmp", number 7 is written as 7.msg.tmp.
    const QByteArray tmp = f.name + suffix;
    // No O_CREAT: a name that could not be reserved is not written at all.
    const int fd = WebFolders::Open(tmp, O_WRONLY | O_TRUNC);
    if (fd < 0) {
        f.error = Failed("Unable to create", tmp, errno);
        return f;
    }
    int err = WriteAll(fd, content) ? 0 : errno;
    if (!err && ::fsync(fd) != 0)
        err = errno;
    // The descriptor is closed even after a failed write or sync, but a close error counts only
    // when nothing failed earlier, so the first cause is reported.
    if (::close(fd) != 0 && !err)
        err = errno;
    if (err)
        f.error = Failed("Unable to write", tmp, err);
    else if (const int renameError = RenameNoReplace(tmp, f.name))
        f.error = Failed("Unable to rename " + tmp + " to", f.name, renameError);
    return f;
}
