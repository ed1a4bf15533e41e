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
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace Plantings {

inline constexpr uid_t kOtherAccount = 4242;

struct Planting {
    const char* what;
    // Plants words at path (a folder beside it may take the file a link or
    // a second name leads to); false when it could not be made.
    std::function<bool(const QString& path, const QByteArray& words)> plant;
    // What the rule says of it: OwnFolder::WhyFileRefused's text.
    QString why;
};

inline QString Elsewhere(const QString& path)
{
    return QFileInfo(path).absolutePath() + QStringLiteral("/.planted-") + QFileInfo(path).fileName();
}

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
         [](const QString& path, const QByteArray& words) {
             return FixtureModes::File(path, words) &&
                    ::chown(QFile::encodeName(path).constData(), kOtherAccount, kOtherAccount) == 0;
         },
         QStringLiteral("is not owned by root or the service")},
        {"a file its group may write",
         [](const QString& path, const QByteArray& words) {
             return FixtureModes::File(path, words) && ::chmod(QFile::encodeName(path).constData(), 0664) == 0;
         },
         QStringLiteral("is writable by its group")},
        {"another account's link to its words",
         [](const QString& path, const QByteArray& words) {
             const QString target = Elsewhere(path);
             return FixtureModes::File(target, words) &&
                    ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0 &&
                    ::lchown(QFile::encodeName(path).constData(), kOtherAccount, kOtherAccount) == 0;
         },
         QStringLiteral("is a link")},
        {"a FIFO",
         [](const QString& path, const QByteArray&) {
             return FixtureModes::Folder(QFileInfo(path).absolutePath()) &&
                    ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
         },
         QStringLiteral("is no regular file")},
        {"a second name of its file",
         [](const QString& path, const QByteArray& words) {
             const QString target = Elsewhere(path);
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
