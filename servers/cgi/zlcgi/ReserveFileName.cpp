#include "servers/cgi/zlcgi/ReserveFileName.h"

#include "shared/files/WebFolders.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Exists(const QByteArray& name)
{
    struct stat st;
    return ::lstat(name.constData(), &st) == 0;
}

}  // namespace

QByteArray ReserveFileName(const QByteArray& prefix, const QByteArray& extension, const QByteArray& suffix)
{
    long n = 1;
    int failures = 0;
    QByteArray candidate;
    while (failures < 100) {
        candidate = prefix + QByteArray::number(qlonglong(n)) + extension;
        if (Exists(candidate)) {
            ++n;
            continue;
        }
        const QByteArray reservation = candidate + suffix;
        const int fd = WebFolders::Create(reservation, O_WRONLY);
        if (fd < 0) {
            if (errno == EEXIST)
                ++n;  // another copy holds this number
            else
                ++failures;
            continue;
        }
        ::close(fd);
        // A copy that held n may have renamed its file to the final name
        // between our look and our creation; its number is then taken.
        if (Exists(candidate)) {
            WebFolders::Remove(reservation);
            ++n;
            continue;
        }
        return candidate;
    }
    return candidate;
}

int RenameNoReplace(const QByteArray& from, const QByteArray& to)
{
    // rename(2) would silently replace a file waiting under the final name.
    if (WebFolders::RenameNoReplace(QFile::decodeName(from), QFile::decodeName(to)))
        return 0;
    return errno;
}
