// The immutable flag of a file or folder (chattr +i / -i): what the tests,
// running as root, use for an entry that cannot be removed or replaced,
// since permission bits do not stop root. False where the file system or
// the machine has no chattr; the caller skips then.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

inline bool Chattr(const char* flag, const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("chattr"), {QLatin1String(flag), file});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
