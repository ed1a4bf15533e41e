// The PATH an operator's su, a sudo -E or a shell's ~/bin hands a program
// on: a folder of another account (uid 4242) first, /usr/bin and /bin
// after it, set in this process's environment for as long as the object
// lives. Each program planted there under a system program's name notes
// its name in a file beside the folder (Ran()): a start that found it
// leaves that mark, one that found the system's own leaves none. Giving
// the folder away needs root (Possible()).
#pragma once

#include "support/FixtureModes.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

class HostilePath {
public:
    static constexpr uid_t kOther = 4242;

    static bool Possible() { return ::geteuid() == 0; }

    explicit HostilePath(const QString& folder) : folder_(folder), before_(qgetenv("PATH"))
    {
        FixtureModes::Folder(folder_);
        ok_ = ::chown(QFile::encodeName(folder_).constData(), kOther, kOther) == 0;
        qputenv("PATH", QFile::encodeName(folder_) + ":/usr/bin:/bin");
    }
    ~HostilePath() { qputenv("PATH", before_); }
    HostilePath(const HostilePath&) = delete;
    HostilePath& operator=(const HostilePath&) = delete;

    bool Ok() const { return ok_; }
    const QString& Folder() const { return folder_; }

    // A program of the other account's at name in the folder.
    bool Plant(const QString& name)
    {
        const QString file = folder_ + QLatin1Char('/') + name;
        const QByteArray script = "#!/bin/sh\necho " + QFile::encodeName(name) + " >> '" + QFile::encodeName(RanFile()) + "'\n";
        return FixtureModes::File(file, script) && ::chmod(QFile::encodeName(file).constData(), 0755) == 0 &&
               ::chown(QFile::encodeName(file).constData(), kOther, kOther) == 0;
    }
    QString RanFile() const { return folder_ + QStringLiteral(".ran"); }
    // The names of the planted programs that ran, one a line.
    QByteArray Ran() const
    {
        QFile f(RanFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QString folder_;
    QByteArray before_;
    bool ok_ = false;
};
