// The files another account could leave under a name the family takes as its
// own: one of another uid (4242), the family's own left open to its group
// (0664, as an editor under umask 002 leaves it), a link of another uid to a
// file of the planter's choice, a FIFO (whose open would block a reader that does not
// guard against it) and a second name of a file kept elsewhere. One table for
// every road's test: each plants its file under each kind, runs the road, and
// expects nothing planted believed, no hang, and the file's "passed over"
// line. Sound() puts the family's own file (0600, one name) for the road's
// working case. Needs root for the chown (CI runs as root).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

enum class Planting { OtherAccount, GroupWritable, Link, Fifo, SecondName };

struct PlantingCase {
    Planting kind;
    const char* name;
    // The words of the line that says the file was passed over.
    const char* why;
};

inline const std::vector<PlantingCase>& Plantings()
{
    static const std::vector<PlantingCase> table = {
        {Planting::OtherAccount, "another account's file", "is not owned by root or the service"},
        {Planting::GroupWritable, "the group's 0664", "is writable by its group"},
        {Planting::Link, "a link", "is a link"},
        {Planting::Fifo, "a FIFO", "is no regular file"},
        {Planting::SecondName, "a second name", "has more than one name"},
    };
    return table;
}

namespace PlantingDetail {

inline bool writeWhole(const QString& path, const QByteArray& bytes, mode_t mode)
{
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::fchmod(fd, mode) == 0 && ::close(fd) == 0 && ok;
}

}  // namespace PlantingDetail

// The family's own file at path: the service's, 0600, one name.
inline bool Sound(const QString& path, const QByteArray& bytes)
{
    return PlantingDetail::writeWhole(path, bytes, 0600);
}

// Plants bytes at path as kind; aside is a folder outside the road's own
// where a link's target and a second name's other name are put.
inline bool Plant(Planting kind, const QString& path, const QByteArray& bytes, const QString& aside)
{
    using PlantingDetail::writeWhole;
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    QDir().mkpath(aside);
    const QString other = aside + QStringLiteral("/planted-") + QString::number(int(kind));
    switch (kind) {
    case Planting::OtherAccount:
        return writeWhole(path, bytes, 0600) && ::chown(native.constData(), 4242, 4242) == 0;
    case Planting::GroupWritable:
        return writeWhole(path, bytes, 0664);
    case Planting::Link:
        // The link is the planter's: a link of root's or ours in a folder
        // the rule holds is the operator's where the rule follows links.
        return writeWhole(other, bytes, 0600) && ::symlink(QFile::encodeName(other).constData(), native.constData()) == 0 &&
               ::lchown(native.constData(), 4242, 4242) == 0;
    case Planting::Fifo:
        return ::mkfifo(native.constData(), 0600) == 0;
    case Planting::SecondName:
        return writeWhole(other, bytes, 0600) && ::link(QFile::encodeName(other).constData(), native.constData()) == 0;
    }
    return false;
}
