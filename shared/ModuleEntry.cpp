#include "shared/ModuleEntry.h"

#include "shared/ProcessContext.h"
#include "shared/mdlDatabase.h"
#include "shared/mdlZLCommonFiles.h"
#include "shared/mdlZLCommonProcess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ModuleEntry {

CommandLine ParseCommandLine(const QStringList& arguments)
{
    CommandLine c;
    const QString line = arguments.join(QLatin1Char(' ')).trimmed();
    if (line.isEmpty())
        return c;
    const int blank = int(line.indexOf(QLatin1Char(' ')));
    c.verb = blank < 0 ? line : line.left(blank);
    if (blank < 0)
        return c;
    const QString rest = line.mid(blank + 1).trimmed();
    const int blank2 = int(rest.indexOf(QLatin1Char(' ')));
    c.account = blank2 < 0 ? rest : rest.left(blank2);
    c.password = blank2 < 0 ? QString() : rest.mid(blank2 + 1).trimmed();
    c.hasAccount = !c.account.isEmpty();
    if (c.hasAccount && !c.account.contains(QLatin1Char('\\')))
        c.account = QStringLiteral(".\\") + c.account;
    return c;
}

EngineOptions DrawEngineOptions(int divisor)
{
    // Seeded from the clock, so processes started together draw apart.
    QRandomGenerator gen(quint32(QDateTime::currentMSecsSinceEpoch() ^ (quint64(::getpid()) << 16)));
    EngineOptions o;
    o.lockDelay = int(gen.generateDouble() * 10) + 10;
    o.lockRetry = divisor / o.lockDelay;
    return o;
}

void ApplyEngineOptions(const EngineOptions& options)
{
    // Of the engine's option table only the lock delay and retries have a
    // meaning for the layer: together they make its busy time-out.
    mdlDatabase::SetEngineOptions(options.lockDelay, options.lockRetry);
    ctx().EngineLockRetry = options.lockRetry;
}

bool AcquireSingleInstance(const QString& moduleName)
{
    QString home = qEnvironmentVariable("ZEPHLINK_HOME");
    if (home.isEmpty())
        home = QStringLiteral("/var/lib/zephlink");
    const QString dir = home + QStringLiteral("/run/");
    QDir().mkpath(dir);
    const QByteArray file = QFile::encodeName(dir + moduleName + QStringLiteral(".lock"));
    // The descriptor stays open for the life of the process; the kernel
    // drops the lock when the process ends, however it ends.
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return true;  // no run folder: the test cannot be made, start anyway
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    return true;
}

bool DatabasePresent()
{
    const QString dir = ctx().DB_Dir;
    if (dir.isEmpty())
        return false;
    for (const char* name : {"zephlink.mdb", "sqlserverconnectionstring.txt"}) {
        const QString found = mdlZLCommon::FindFileNoCase(dir + QLatin1String(name));
        const QFileInfo fi(found);
        if (fi.exists() && fi.isFile())
            return true;
    }
    return false;
}

bool WaitForServiceStart(const bool& started)
{
    for (int i = 0; i < 10; ++i) {
        if (started)
            return true;
        mdlZLCommon::Pause(0.5);
    }
    return started;
}

}  // namespace ModuleEntry
