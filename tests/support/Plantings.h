// The one table of what another account may leave at the name of a file the
// family believes (a connection string, a notice list or template, a key, a
// kept record, a flag, a CA file): its own file (uid 4242), a file of ours
// its group may write (0664, as an editor leaves it under umask 002), a
// link it made to a file holding its words, a FIFO, and a second name (a
// hard link) to such a file. Each road's test plants each in turn and finds
// nothing believed, no hang and the "File <why> - passed over: <path>" line;
// the sound file (FixtureModes::File) is believed. Planting takes root (CI
// runs as root).
#pragma once

#include "support/FixtureModes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Plantings {

inline constexpr uid_t kOtherAccount = 4242;

inline QString Elsewhere(const QString& path)
{
    return QFileInfo(path).absolutePath() + QStringLiteral("/.planted-") + QFileInfo(path).fileName();
}

struct Planting {
    const char* what;
    // Plants words at path, the file a link or a second name leads to at
    // other; false when it could not be made.
    std::function<bool(const QString& path, const QByteArray& words, const QString& other)> put;
    // What the rule says of it: OwnFolder::WhyFileRefused's text.
    QString why;
    // Plants words at path, the other file beside it under a hidden name.
    bool plant(const QString& path, const QByteArray& words) const { return put(path, words, Elsewhere(path)); }
};

inline bool Remove(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    ::unlink(QFile::encodeName(Elsewhere(path)).constData());
    return ::unlink(name.constData()) == 0 || errno == ENOENT;
}

inline const std::vector<Planting>& All()
{
    static const std::vector<Planting> table = {
        {"another account's file",
         [](const QString& path, const QByteArray& words, const QString&) {
             return FixtureModes::File(path, words) &&
                    ::chown(QFile::encodeName(path).constData(), kOtherAccount, kOtherAccount) == 0;
         },
         QStringLiteral("is not owned by root or the service")},
        {"a file its group may write",
         [](const QString& path, const QByteArray& words, const QString&) {
             return FixtureModes::File(path, words) && ::chmod(QFile::encodeName(path).constData(), 0664) == 0;
         },
         QStringLiteral("is writable by its group")},
        {"another account's link to its words",
         [](const QString& path, const QByteArray& words, const QString& target) {
             return FixtureModes::File(target, words) &&
                    ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0 &&
                    ::lchown(QFile::encodeName(path).constData(), kOtherAccount, kOtherAccount) == 0;
         },
         QStringLiteral("is a link")},
        {"a FIFO",
         [](const QString& path, const QByteArray&, const QString&) {
             return FixtureModes::Folder(QFileInfo(path).absolutePath()) &&
                    ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
         },
         QStringLiteral("is no regular file")},
        {"a second name of its file",
         [](const QString& path, const QByteArray& words, const QString& target) {
             return FixtureModes::File(target, words) &&
                    ::link(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0;
         },
         QStringLiteral("has more than one name")},
    };
    return table;
}

// The start of the line a road gives for path passed over as the planting.
inline QString Line(const Planting& p, const QString& path)
{
    return QStringLiteral("File ") + p.why + QStringLiteral(" - passed over: ") + path;
}

}  // namespace Plantings

// The same table by kind, for the roads whose tests name the kind they plant
// and keep the other file of a link or second name in a folder aside.
enum class Planting { OtherAccount, GroupWritable, Link, Fifo, SecondName };

struct PlantingCase {
    Planting kind;
    const char* name;
    // The words of the line that says the file was passed over.
    const char* why;
};

inline const std::vector<PlantingCase>& PlantingCases()
{
    static const std::vector<QByteArray> whys = [] {
        std::vector<QByteArray> texts;
        for (const Plantings::Planting& p : Plantings::All())
            texts.push_back(p.why.toUtf8());
        return texts;
    }();
    static const std::vector<PlantingCase> table = [] {
        std::vector<PlantingCase> cases;
        for (std::size_t k = 0; k < Plantings::All().size(); ++k)
            cases.push_back({Planting(k), Plantings::All()[k].what, whys[k].constData()});
        return cases;
    }();
    return table;
}

// The family's own file at path: the service's, 0600, one name.
inline bool Sound(const QString& path, const QByteArray& bytes)
{
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::fchmod(fd, 0600) == 0 && ::close(fd) == 0 && ok;
}

// Plants bytes at path as kind, the other file of a link or second name in
// the folder aside.
inline bool Plant(Planting kind, const QString& path, const QByteArray& bytes, const QString& aside)
{
    ::unlink(QFile::encodeName(path).constData());
    QDir().mkpath(aside);
    const QString other = aside + QStringLiteral("/planted-") + QString::number(int(kind));
    ::unlink(QFile::encodeName(other).constData());
    return Plantings::All()[std::size_t(kind)].put(path, bytes, other);
}

