// The home of a benchmark that runs an input's passes in its own process:
// ZEPHLINK_HOME and HOME at the given folder with Database/, Logs/ and
// tmp/ in it, and the process context of the named module over them (the
// creation scripts from the source tree, no log on disk, a pause that does
// not wait: a pass's pause is no work), its log queues started. Returns
// the database folder. benchNewDatabase makes a new database of the real
// schema there (the old SQLite file and its journals removed first); a
// failed creation ends the benchmark.
#pragma once

#include "database/DatabaseCreation.h"
#include "shared/db/DBObject.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "support/FixtureModes.h"
#include "support/paths/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <memory>

inline QString benchInputHome(const QString& home, const QString& module)
{
    qputenv("ZEPHLINK_HOME", home.toUtf8());
    qputenv("HOME", home.toUtf8());
    const QString dbDir = home + QStringLiteral("/Database/");
    for (const char* sub : {"Database", "Logs", "tmp"})
        FixtureModes::Folder(home + QLatin1Char('/') + QLatin1String(sub));
    ProcessContext& c = ctx();
    c.ModuleName = module;
    c.DB_Dir = dbDir;
    c.Log_Dir = home + QStringLiteral("/Logs/");
    c.Prog_Dir = ZlTestPaths::BinDir() + QLatin1Char('/');  // the creation scripts, as installed
    c.log_to_disk = false;
    c.pauseHook = [](double) {};
    mdlZLErrorLogging::InitLogQueues();
    return dbDir;
}

inline std::unique_ptr<DBObject> benchNewDatabase()
{
    for (const char* f : {"zephlink.mdb", "zephlink.mdb-wal", "zephlink.mdb-shm"})
        QFile::remove(ctx().DB_Dir + QLatin1String(f));
    auto db = std::make_unique<DBObject>();
    if (!CreateNewDatabase(*db))
        qFatal("database creation failed");
    return db;
}
