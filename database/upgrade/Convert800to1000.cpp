// The conversion from 800 to 1000: the delivered script, statement by
// statement (a failed one, or one that runs past its three seconds, is
// reported, undone to its savepoint and left out), the connection made
// anew, the version with the new settings, the keys that name recipients,
// groups and mailboxes in lower case, and on SQLite every table whose
// definition still differs from a new database's made anew with its rows
// (SQLite changes no default in place; the server's script sets them).
#include "database/upgrade/Upgrade1000.h"

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseCreation.h"
#include "database/DatabaseVersions.h"
#include "database/conversion/ConversionKit.h"
#include "database/upgrade/UpgradeSteps.h"
#include "shared/db/DBObject.h"
#include "shared/db/DbSchema.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <algorithm>

namespace mdlZLAdmin {

using namespace conversion;
using DatabaseCatalogue::Engine;

namespace {

// The delivered script's statements are short; one that runs longer is
// stopped and counted as failed rather than holding the upgrade up.
constexpr int kScriptStatementSeconds = 3;

bool runScript(DBObject& db, Engine engine)
{
    // A missing script is fatal: the statements after it need its columns.
    const QStringList statements =
        SplitCreationScript(mdlZLCommon::ProgramFolder() + DatabaseVersions::UpgradeScriptName(engine));
    DoEvents();
    bool result = true;
    for (const QString& statement : statements) {
        try {
            db.Savepoint([&] { db.ExecuteOnce(statement, {}, kScriptStatementSeconds); });
        } catch (const ZlError& e) {
            WarnFailedStatement(e, statement);
            result = false;
        }
        DoEvents();
    }
    return result;
}

void reconnect(DBObject& db)
{
    db.CloseDb();
    DoEvents();
    db.OpenDb(1, true);
    DoEvents();
}

// Closing the connection inside the transaction the upgrade is held in
// would roll the script back: there the new connection waits for the commit.
void reconnectAfterScript(DBObject& db)
{
    if (db.Held())
        AfterCommitActions() << [&db] { reconnect(db); };
    else
        reconnect(db);
}

void lowerKeys(DBObject& db)
{
    const char* const statements[] = {
        "UPDATE [users] SET [user] = lower([user])",
        "UPDATE [groups] SET [group] = lower([group]), [user] = lower([user])",
        "UPDATE [ahm] SET [recipient] = lower([recipient])",
        "UPDATE [asciitable] SET [user] = lower([user])",
        "UPDATE [dialers] SET [reply_recipient] = lower([reply_recipient])",
        "UPDATE [mailboxes] SET [zluser] = lower([zluser]), [mailuser] = lower([mailuser])",
        "UPDATE [messages] SET [user] = lower([user])",
        "UPDATE [oncalltable] SET [group] = lower([group]), [user] = lower([user])",
        "UPDATE [templates] SET [name] = lower([name]) WHERE ([type] = 40 )",
        "UPDATE [settings] SET [dazazuzaz_recipient_name] = lower([dazazuzaz_recipient_name]), "
        "[rizedavi_recipient_name] = lower([rizedavi_recipient_name])"};
    int n = 0;
    for (const char* s : statements) {
        db.Execute(QLatin1String(s), -1);
        if (++n == 4 || n == 10)
            DoEvents();
    }
}

// What the schema reader tells of a column, without its place.
QString shapeOf(const DBObject::ColumnInfo& c)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(c.name, c.type)
        .arg(c.size)
        .arg(c.notNull)
        .arg(c.primaryKey)
        .arg(c.defaultValue);
}

QStringList shapes(DBObject& db, const QString& table)
{
    QStringList out;
    for (const DBObject::ColumnInfo& c : db.Columns(table))
        out << shapeOf(c);
    std::sort(out.begin(), out.end());
    return out;
}

void matchNewDatabase(DBObject& db)
{
    DbSchema schema(db);
    for (const DatabaseCatalogue::Table& t : DatabaseCatalogue::Tables()) {
        QStringList definitions;
        for (const DatabaseCatalogue::Column& c : t.columns)
            definitions << DatabaseCatalogue::ColumnDefinition(c, Engine::Sqlite);
        // The catalogue's table beside the real one tells what differs.
        const QString probe = QStringLiteral("zl_expected_") + t.name;
        db.ExecuteOnce(QStringLiteral("CREATE TABLE \"%1\" (\n").arg(probe) + definitions.join(QStringLiteral(",\n")) +
                       QStringLiteral("\n)"));
        const bool same = shapes(db, probe) == shapes(db, t.name);
        db.ExecuteOnce(QStringLiteral("DROP TABLE \"%1\"").arg(probe));
        if (!same)
            schema.RebuildTable(t.name, definitions);
        DoEvents();
    }
}

}  // namespace

bool convert800to1000(DBObject& db)
{
    db.OpenDb(1, true);
    const Engine engine = db.Engine() == SqlEngine::Postgres ? Engine::Postgres : Engine::Sqlite;
    const bool result = runScript(db, engine);
    reconnectAfterScript(db);
    db.Execute(QStringLiteral("UPDATE [settings] SET [dbversion] = 1000, [admin_backup] = 2, [rizedavi_reg_int] = True, "
                              "[dialers_poll] = 3, [rizedavi_poll] = 3, [roverid_poll] = 3, [zovera_poll] = 3, "
                              "[sched_poll] = 3"),
               -1);
    DoEvents();
    lowerKeys(db);
    if (engine == Engine::Sqlite)
        matchNewDatabase(db);
    DoEvents();
    return result;
}

}  // namespace mdlZLAdmin
