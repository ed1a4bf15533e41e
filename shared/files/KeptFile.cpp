#include "shared/files/KeptFile.h"

#include "shared/files/OutsideFiles.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/WriteAll.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ZlError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KeptFile {

namespace {

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

[[noreturn]] void fail(const QString& path, int err) { throw ZlError::fromErrno(err ? err : EIO, path); }

}  // namespace

void Save(const QString& path, const QByteArray& bytes)
{
    // The new content is written under a hidden name of this writer's own,
    // made afresh (never through a link), and renamed over the name: a link
    // standing at the name is replaced itself, never the file it points to
    // (a save through it would put our records over any file of the
    // service's account).
    // The folder is the family's own (Database/, run/): opened by its rule,
    // never by its path, so a link or a folder another account may write on
    // the way takes none of the records elsewhere.
    const QFileInfo info(path);
    const OwnFolder folder(info.absolutePath(), OwnFolder::Rule::Owned);
    if (!folder.IsOpen()) {
        if (folder.Refused())
            throw ZlError(75, QStringLiteral("Path/File access error (") + folder.RefusalLine() + QStringLiteral("): ") +
                              path,
                          QStringLiteral("KeptFile"));
        fail(path, folder.Missing() ? ENOENT : errno);
    }
    Fd dir;
    dir.fd = ::fcntl(folder.Fd(), F_DUPFD_CLOEXEC, 0);
    if (dir.fd < 0)
        fail(path, errno);
    const QByteArray name = QFile::encodeName(info.fileName());
    const QByteArray part = QFile::encodeName(mdlZLCommon::PrivateName(info.fileName(), "part"));
    const auto dropPart = [&] {
        const int err = errno;
        ::unlinkat(dir.fd, part.constData(), 0);
        return err;
    };
    {
        Fd out;
        out.fd = ::openat(dir.fd, part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out.fd < 0)
            fail(path, errno);
        // Readable and writable by the owner alone, whatever the umask left.
        if (::fchmod(out.fd, 0600) != 0 || !WriteAll(out.fd, bytes) || ::fsync(out.fd) != 0)
            fail(path, dropPart());
        const int fd = std::exchange(out.fd, -1);
        if (::close(fd) != 0)
            fail(path, dropPart());
    }
    if (::renameat(dir.fd, part.constData(), dir.fd, name.constData()) != 0)
        fail(path, dropPart());
    // The rename itself is on the disk before the save counts as a commit.
    if (::fsync(dir.fd) != 0)
        fail(path, errno);
}

bool Remove(const QString& path)
{
    const QFileInfo info(path);
    const OwnFolder folder(info.absolutePath(), OwnFolder::Rule::Owned);
    return folder.IsOpen() && folder.Remove(info.fileName());
}

QString SetAside(const QString& path)
{
    QString why;
    const QString placed = OutsideFiles::RenameAside(path, path + QStringLiteral(".bad"), &why);
    // The file stays where it is, and the program stops before its next
    // save could replace it.
    if (placed.isEmpty())
        throw ZlError(75, QStringLiteral("Path/File access error (") + why + QStringLiteral("): ") + path,
                      QStringLiteral("KeptFile"));
    return placed;
}

}  // namespace KeptFile
