#include "database/DatabaseCreation.h"

#include "database/DatabaseCatalogue.h"
#include "shared/db/DBObject.h"
#include "shared/files/FileMaker.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/QueryObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/process/ProgramStart.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/mdlZLCommonScramble.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTextStream>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const kProcedure = "CreateNewDatabase";

ZlError alreadyExists() { return ZlError(3204, QStringLiteral("Database already exists."), QStringLiteral("DAO.DBEngine")); }

// The new SQLite file, made empty and exclusively: an existing file is
// refused (the engine would otherwise seed it again), and two creations at
// once cannot both win.
void createSqliteFile(const QString& file)
{
    // Owner and group, whatever umask the creating program runs under: the
    // engine gives its journal files (-wal, -shm) the mode of this file.
    const int fd = FileMaker::Create(file, O_RDWR);
    if (fd < 0) {
        if (errno == EEXIST)
            throw alreadyExists();
        throw ZlError::fromErrno(errno, file);
    }
    ::close(fd);
}

QString insertFor(const DatabaseCatalogue::SeedRow& row)
{
    QueryObject qo;
    qo.Clear();
    qo.QueryType = 1;
    qo.TableName = row.table;
    for (const DatabaseCatalogue::SeedValue& v : row.values) {
        if (v.isNow)
            qo.Add(v.column, VbValue(mdlDatabase::SqlNow().trimmed()), 1);
        else
            qo.Add(v.column, v.value, 0);
    }
    return qo.Build(2, QString(), {}, QString(), VbValue::Null());
}

}  // namespace

QStringList SplitCreationStatements(const QByteArray& script)
{
    QStringList list;
    QString statement;
    QTextStream in(script);
    while (!in.atEnd()) {
        QString line = in.readLine();
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.contains(QLatin1String("/*")) || line.contains(QLatin1String("*/")))
            continue;
        statement += QLatin1Char(' ') + line;
        if (line.endsWith(QLatin1Char(';'))) {
            list << statement.trimmed();
            statement.clear();
        }
    }
    return list;
}

QStringList SplitCreationScript(const QString& path)
{
    // Its statements run with the rights of whoever creates or upgrades the
    // database, root's as a rule: only a script the program rule takes is
    // read, never one another account could have written.
    QByteArray bytes;
    QString refusal;
    if (!ProgramStart::ReadScript(path, bytes, &refusal)) {
        const int err = errno;
        if (!refusal.isEmpty())
            throw ZlError(70, refusal, path);
        if (err == ENOENT)
            throw ZlError(53, QStringLiteral("File not found"), path);
        throw ZlError(err == EACCES ? 70 : 75,
                      err == EACCES ? QStringLiteral("Permission denied") : QStringLiteral("Path/File access error"), path);
    }
    return SplitCreationStatements(bytes);
}

bool DatabaseStructureExists(DBObject& db)
{
    for (const QString& t : db.Tables()) {
        // The server may list tables with their schema in front.
        const QString name = t.section(QLatin1Char('.'), -1);
        if (name.compare(QLatin1String("control"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool CreateNewDatabase(DBObject& db)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;

    // The engine by the rule every program opens by: a connection file
    // passed over creates no database, the SQLite file no more than any.
    const bool server = ConnectionFile::ServerDatabase(ctx().DB_Dir);
    const DatabaseCatalogue::Engine engine = server ? DatabaseCatalogue::Engine::Postgres : DatabaseCatalogue::Engine::Sqlite;
    const QString script = mdlZLCommon::ProgramFolder() + DatabaseCatalogue::ScriptName(engine);

    if (!server)
        Guarded(kProcedure, [&] { createSqliteFile(ctx().DB_Dir + QStringLiteral("zephlink.mdb")); });

    const bool passThrough = ctx().PassThroughMode;
    ctx().PassThroughMode = true;
    Guarded(kProcedure, [&] {
        db.OpenDb(1, true);
        if (server) {
            // Tables already there: running the script would fail half-way
            // and the seed rows would double.
            if (DatabaseStructureExists(db))
                throw alreadyExists();
        } else {
            // WAL lets readers and one writer of several programs work at
            // once; it stays with the file.
            QSqlQuery q(db.GetDb());
            if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
                throw DBObject::EngineError(q.lastError(), db.Engine());
        }
    });

    QStringList statements;
    Guarded(kProcedure, [&] { statements = SplitCreationScript(script); });
    Guarded(kProcedure, [&] { db.BulkExecute(statements, true, 30); });
    QCoreApplication::processEvents();

    // The defaults are declared by the scripts on both engines; what is
    // left are the seed rows.
    QStringList dialers;
    for (const DatabaseCatalogue::SeedRow& row :
         DatabaseCatalogue::SeedRows(mdlZLCommon::Scramble(ctx().ServiceAccount),
                                     mdlZLCommon::Scramble(ctx().ServicePassword))) {
        QString sql;
        Guarded(kProcedure, [&] { sql = insertFor(row); });
        if (row.table == QLatin1String("dialers")) {
            dialers << sql;
            if (dialers.size() == 16) {
                Guarded(kProcedure, [&] { db.BulkExecute(dialers, false, 30); });
                QCoreApplication::processEvents();
            }
            continue;
        }
        Guarded(kProcedure, [&] { db.Execute(sql, -1); });
        QCoreApplication::processEvents();
    }

    QCoreApplication::processEvents();
    ctx().PassThroughMode = passThrough;
    return true;
}
