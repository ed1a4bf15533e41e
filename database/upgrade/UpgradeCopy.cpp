#include "database/upgrade/UpgradeCopy.h"

#include "shared/files/OwnFolder.h"
#include "shared/process/ProgramStart.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/files/FolderMaker.h"
#include "shared/process/ProcessContext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>

#include <cerrno>
#include <cstring>

namespace mdlZLAdmin {

namespace {

ZlError copyFailed(const QString& why) { return ZlError(3050, why, QStringLiteral("CopyBeforeUpgrade")); }

// A name no earlier copy has: two upgrades within one second get a number.
QString copyName(int dbversion, const QString& extension)
{
    const QString stem = ctx().Backup_Dir +
                         (ctx().ArchiveMode ? QStringLiteral("zephlinkarchive-v") : QStringLiteral("zephlink-v")) +
                         QString::number(dbversion) + QLatin1Char('-') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = stem + extension;
    for (int n = 2; QFile::exists(name); ++n)
        name = stem + QLatin1Char('-') + QString::number(n) + extension;
    return name;
}

qint64 count(QSqlDatabase db, const QString& table)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

void checkSqliteCopy(DBObject& db, const QString& file)
{
    const QString name = QStringLiteral("zl_upgrade_copy_check");
    QString difference;
    {
        QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        copy.setDatabaseName(file);  // by-path: sqlite: the copy just made, read back to compare
        copy.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!copy.open())
            difference = copy.lastError().text();
        for (const QString& t : difference.isEmpty() ? db.Tables() : QStringList())
            if (count(copy, t) != count(db.GetDb(), t)) {
                difference = QStringLiteral("the copy's table %1 does not hold the database's rows").arg(t);
                break;
            }
        copy.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!difference.isEmpty())
        throw copyFailed(difference);
}

// libpq's keyword form or URI without its password, which goes to pg_dump
// through the environment instead of its command line.
QString withoutPassword(QString conninfo, QString& password)
{
    conninfo.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    conninfo = conninfo.trimmed();
    if (conninfo.startsWith(QLatin1String("postgres"))) {
        QUrl url(conninfo);
        password = url.password();
        url.setPassword(QString());
        return url.toString();
    }
    static const QRegularExpression key(QStringLiteral("(^|\\s)password\\s*=\\s*('(?:[^'\\\\]|\\\\.)*'|\\S+)"));
    const auto m = key.match(conninfo);
    if (m.hasMatch()) {
        password = m.captured(2);
        if (password.startsWith(QLatin1Char('\'')))
            password = password.mid(1, password.size() - 2).replace(QLatin1String("\\'"), QLatin1String("'"));
        conninfo.remove(m.capturedStart(0), m.capturedLength(0));
    }
    return conninfo.trimmed();
}

void dumpPostgres(const QString& file, const std::optional<QString>& runPassword)
{
    const ConnectionFile::Reading connection = ConnectionFile::Read(ctx().DB_Dir);
    if (connection.FolderHoldsNothing() || connection.FolderUnreachable())
        throw copyFailed(connection.folderLine);
    if (connection.Refused())
        throw copyFailed(connection.line);
    if (connection.look != ConnectionFile::Look::Taken)
        throw copyFailed(connection.line.isEmpty() ? QStringLiteral("the connection-string file cannot be read")
                                                   : connection.line);
    QString password;
    const QString conninfo = withoutPassword(connection.text, password);
    // The dump logs in as the program's connection did, with the password
    // typed for the run in place of the file's.
    if (runPassword)
        password = *runPassword;
    QProcess dump;
    // The system's pg_dump, as the system-program rule takes it.
    ProgramStart::Request start{QStringLiteral("pg_dump"), ProgramStart::Way::OnProcess, ProgramStart::From::Named,
                                {QStringLiteral("-Fc"), QStringLiteral("-f"), file, QStringLiteral("-d"), conninfo}};
    start.process = &dump;
    if (password.isEmpty())
        password = ctx().DB_Password;
    if (!password.isEmpty())
        start.variables.emplace_back(QStringLiteral("PGPASSWORD"), password);
    const ProgramStart::Result started = ProgramStart::StartOrLoad(start);
    if (started.Refused())
        throw copyFailed(started.refusal);
    if (!dump.waitForStarted(30000))
        throw copyFailed(QStringLiteral("pg_dump could not be started (it comes with postgresql-client)"));
    if (!dump.waitForFinished(10 * 60 * 1000)) {
        dump.kill();
        dump.waitForFinished(5000);
        OwnFolder::RemoveFileAt(file);
        throw copyFailed(QStringLiteral("pg_dump did not finish within ten minutes"));
    }
    if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0) {
        OwnFolder::RemoveFileAt(file);
        throw copyFailed(QStringLiteral("pg_dump: ") + QString::fromLocal8Bit(dump.readAllStandardError()).trimmed());
    }
}

}  // namespace

QString CopyBeforeUpgrade(DBObject& db, int dbversion)
{
    db.OpenDb(1, true);
    // The copy goes only into a backup folder the home's rule passes.
    if (const FolderMaker::Opened backup = FolderMaker::Open(ctx().Backup_Dir); !backup.IsOpen())
        throw copyFailed(backup.Refused() ? backup.RefusalLine() : backup.Why() + QStringLiteral(": ") + backup.Path());
    const bool pg = db.Engine() == SqlEngine::Postgres;
    const QString file = copyName(dbversion, pg ? QStringLiteral(".dump") : QStringLiteral(".mdb"));
    if (pg) {
        dumpPostgres(file, db.RunPassword());
    } else {
        try {
            // The path is a bound value: VACUUM INTO takes any expression.
            db.ExecuteOnce(QStringLiteral("VACUUM INTO ?"), {file});  // by-path: sqlite: the engine writes its copy by the name it is given, in the backup folder
            checkSqliteCopy(db, file);
        } catch (const ZlError&) {
            OwnFolder::RemoveFileAt(file);
            throw;
        }
    }
    // The copy holds what the database holds: closed to others on the file
    // as opened in the backup folder, never through a link at its name. A
    // copy that cannot be closed is not kept open to them.
    QString refusal;
    if (!OwnFolder::SetFileMode(file, 0640, OwnFolder::Rule::Owned, &refusal)) {
        const QString why = refusal.isEmpty() ? QString::fromLocal8Bit(std::strerror(errno)) : refusal;
        OwnFolder::RemoveFileAt(file);
        throw copyFailed(QStringLiteral("the copy %1 could not be closed to others: %2").arg(file, why));
    }
    return file;
}

}  // namespace mdlZLAdmin
