// What the administration program's benchmarks share: a prompt that answers
// every box with its first button and closes every window, the figure line with
// its ratio to a limit, batched row inserts, and a fresh home (folders,
// registry, optional PostgreSQL connection file) with a new database for the
// start-up road, and the main that runs a bench on SQLite, then on a throw-away
// PostgreSQL cluster. Prepare answers false when the database cannot be made.
#pragma once

#include "bench/BenchPostgres.h"
#include "bench/BenchSmoke.h"
#include "database/DatabaseCreation.h"
#include "shared/db/DBObject.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/widgets/ZlPrompt.h"
#include "support/FixtureModes.h"
#include "support/QuietPrompt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace BenchAdmin {

struct Ended {
    int code;
};

using ::QuietPrompt;

inline void Report(const char* what, double value, const char* unit, double limit)
{
    if (limit > 0)
        std::printf("  %-58s %10.1f %s (limit %.0f %s, ratio %.2f)\n", what, value, unit, limit, unit, value / limit);
    else
        std::printf("  %-58s %10.1f %s\n", what, value, unit);
}

// count rows made by row.arg(i), 500 to a statement.
inline void Fill(DBObject& db, const QString& table, const QString& columns, const QString& row, int count,
                 int first = 0)
{
    QStringList batch;
    for (int i = first; i < first + count; ++i) {
        batch << row.arg(i);
        if (batch.size() == 500 || i == first + count - 1) {
            db.Execute(
                QStringLiteral("INSERT INTO \"%1\" (%2) VALUES %3").arg(table, columns, batch.join(QLatin1Char(','))));
            batch.clear();
        }
    }
}

// The home below root (ending with "/") for the road: folders, the machine's
// registry, the connection file when pgInfo is given, and a new database that
// fill fills.
inline bool Prepare(const QString& root, const QString& pgInfo, const std::function<void(DBObject&)>& fill)
{
    qputenv("ZEPHLINK_HOME", root.toUtf8());
    qputenv("HOME", root.toUtf8());
    ResetProcessContext();
    ProcessContext& c = ctx();
    c.exitHook = [](int code) { throw Ended{code}; };
    for (const char* sub : {"Database/Backup", "Logs", "Archive"})
        FixtureModes::Folder(root + QLatin1String(sub));
    const QString bin =
        QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")).absolutePath() + QLatin1Char('/');
    using namespace mdlZLRegistry;
    CreateKey(ProductKey, HKEY_LOCAL_MACHINE);
    CreateKey(ServicesKey, HKEY_LOCAL_MACHINE);
    const auto put = [](const QString& key, const char* value, const QString& text) {
        SetValue(key, QLatin1String(value), VbValue(text), REG_SZ);
    };
    put(ProductKey, "Prog_Dir", bin);
    put(ProductKey, "DB_Dir", root + QStringLiteral("Database/"));
    put(ProductKey, "Log_Dir", root + QStringLiteral("Logs/"));
    put(ProductKey, "Archive_Dir", root + QStringLiteral("Archive/"));
    put(ProductKey, "Backup_Dir", root + QStringLiteral("Database/Backup/"));
    put(ServicesKey, "Run_Type", QStringLiteral("Application"));
    // The backup offer of a new database would stop the road at its box.
    put(ProductKey, "No_Admin_Backup_Prompt", QStringLiteral("true"));
    if (!pgInfo.isEmpty()) {
        // The family's own file, closed to the group whatever the umask.
        FixtureModes::File(root + QStringLiteral("Database/SqlServerConnectionString.txt"), pgInfo.toUtf8() + "\r\n");
    }
    c.Prog_Dir = bin;
    c.DB_Dir = root + QStringLiteral("Database/");
    DBObject db;
    if (!CreateNewDatabase(db))
        return false;
    fill(db);
    db.CloseDb();
    return true;
}

// The whole program of a bench: an offscreen application, the run on a
// SQLite file, then on a throw-away PostgreSQL cluster; 0 when both met
// their limits.
inline int RunBothEngines(int argc, char** argv, const char* name,
                          const std::function<bool(const QString& engine, const QString& pgInfo)>& run)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the administration program does at its start: local times without a
    // look at the zone file for each one.
    mdlZLCommon::KeepLocalZone();
    QApplication app(argc, argv);
    bool ok = run(QStringLiteral("SQLite"), QString());
    QTemporaryDir state(QStringLiteral("/tmp/zlbench-%1-pg-XXXXXX").arg(QLatin1String(name)));
    const QString info = BenchPostgres::start(state.path());
    if (info.isEmpty()) {
        std::printf("PostgreSQL: the throw-away cluster did not start\n");
        return 1;
    }
    ok = run(QStringLiteral("PostgreSQL"), info) && ok;
    BenchPostgres::stop(state.path());
    return ok ? 0 : 1;
}

}  // namespace BenchAdmin
