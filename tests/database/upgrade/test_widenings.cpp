// The widenings and the script reader of the block to 1000 on both engines,
// on a version-800 database of the shared layout: widths at and around each
// threshold, a leftover temporary column, the index of users.id, a missing
// settings column ending its step with a warning; the script's comment,
// blank and ";" rules, failing statements warned, undone and listed, a
// statement past its three seconds stopped and warned, the connection made
// anew only once the transaction is committed, and a missing script raised.
#include "support/OldVersionDb.h"

#include "database/DatabaseVersions.h"
#include "database/upgrade/Upgrade1000.h"
#include "shared/db/DbSchema.h"

namespace {

using namespace mdlZLAdmin;

// Each test starts from a database made at version 800 with the upgrade's shared lists emptied,
// runs one or more upgrade steps inside a held transaction through held(), then reads widths,
// values and collected warnings back. The step lists and the warning hook live outside the
// fixture, so one test's leavings would be counted by the next unless both ends clear them.
class Widenings : public OldVersionDb {
protected:
    void SetUp() override
    {
        OldVersionDb::SetUp();
        make(800);
        warnings.clear();
        UpgradeFailures().clear();
        AfterCommitActions().clear();
        // The hook captures this fixture, so TearDown has to unset it before the object goes; a
        // later warning would otherwise write into a destroyed list.
        UpgradeWarning = [this](const QString& text) { warnings << text; };
    }
    void TearDown() override
    {
        AfterCommitActions().clear();
        UpgradeWarning = nullptr;
        OldVersionDb::TearDown();
    }
    int width(const char* table, const char* column)
    {
        return DbSchema(*db).Width(QLatin1String(table), QLatin1String(column));
    }
    // Commits even when the step returns false, so that a test can look at what a failed step left
    // done. A step that throws skips the commit, so a test expecting a throw has to open and roll
    // back the hold itself.
    bool held(const std::function<bool(DBObject&)>& step)
    {
        db->BeginHeld(600);
        const bool ok = step(*db);
        db->CommitHeld();
        return ok;
    }
    QStringList warnings;
};

TEST_P(Widenings, ColumnsBelowTheirThresholdGrowAndKeepTheirValues)
{
    struct Case {
        const char* table;
        const char* column;
        int before;
        int after;
        bool (*step)(DBObject&);
    };
    // Pairs sit on either side of a threshold: users.id at 79 grows to 80, while at 80 it stays.
    // The target is not always the threshold: zovera_path goes from 150 to 250, yet at 220 it is
    // left alone.
    const QList<Case> cases = {
        {"users", "id", 79, 80, widen_user_id},
        {"users", "id", 80, 80, widen_user_id},
        {"dialers", "carrier", 249, 250, widen_dialer_carrier},
        {"dialers", "carrier", 250, 250, widen_dialer_carrier},
        {"settings", "zovera_path", 150, 250, widen_settings_paths},
        {"settings", "zovera_path", 220, 220, widen_settings_paths},
        {"carriers", "username", 50, 100, widen_carrier_login},
        {"security", "preset_msg_file", 80, 250, widen_preset_msg_file},
    };
    insert(QStringLiteral("users"), {{"user", "u"}, {"id", "555"}});
    insert(QStringLiteral("carriers"), {{"carrier", "c"}, {"username", "name"}, {"password", "pw"}});
    insert(QStringLiteral("security"), {{"username", "s"}, {"preset_msg_file", "presets.txt"}});
    db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = 'a|b' WHERE \"num\" = 1"));
    db->Execute(QStringLiteral("UPDATE \"settings\" SET \"zovera_path\" = '/srv/zovera'"));
    DbSchema schema(*db);
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1.%2 %3").arg(c.table, c.column).arg(c.before).toStdString());
        // Sets the starting width anew for each case, since an earlier case may have widened the
        // same column: zovera_path stands at 250 when the 220 case begins. This transaction ends
        // before held() opens its own.
        db->Transaction([&] { schema.SetWidth(QLatin1String(c.table), QLatin1String(c.column), c.before); });
        // Sorted by the value itself, so the comparison does not depend on the order in which a
        // widening leaves the rows stored.
        const QString sql = QStringLiteral("SELECT \"%1\" FROM \"%2\" ORDER BY 1").arg(c.column, c.table);
        const QString before = value(sql);
        EXPECT_TRUE(held(c.step));
        EXPECT_EQ(width(c.table, c.column), c.after);
        EXPECT_EQ(value(sql), before);
    }
    // The case names only username, but the same step has to bring password to 100 as well.
    EXPECT_EQ(width("carriers", "password"), 100);
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_P(Widenings, LeftoversIndexesAndAMissingColumn)
{
    DbSchema schema(*db);
    db->Transaction([&] {
        schema.AddColumn(QStringLiteral("carriers"), QStringLiteral("temp_username"), DbSchema::dbText, 10);
        schema.AddIndex(QStringLiteral("id"), QStringLiteral("users"), {QStringLiteral("id")});
        // Takes away a column that widen_settings_paths needs, to make it fail midway: zovera_path
        // is still widened to 250, while zoveracgi_url keeps its 128.
        schema.DropColumn(QStringLiteral("settings"), QStringLiteral("zoveracgi_path"));
    });
    EXPECT_TRUE(held(widen_carrier_login));
    EXPECT_FALSE(schema.ColumnExists(QStringLiteral("carriers"), QStringLiteral("temp_username")));
    EXPECT_EQ(width("carriers", "username"), 100);
    EXPECT_TRUE(held(widen_user_id));
    for (const DBObject::IndexInfo& ix : db->Indexes(QStringLiteral("users")))
        EXPECT_NE(ix.name, QStringLiteral("id"));
    EXPECT_FALSE(held(widen_settings_paths));
    EXPECT_EQ(width("settings", "zovera_path"), 250);
    EXPECT_EQ(width("settings", "zoveracgi_url"), 128);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("settings.zoveracgi_path"))) << warnings[0].toStdString();
}

TEST_P(Widenings, TheScriptIsReadByItsLinesAndAFailedStatementIsLeftOut)
{
    const QString script = ctx().Prog_Dir +
                           DatabaseVersions::UpgradeScriptName(pg() ? DatabaseCatalogue::Engine::Postgres
                                                                    : DatabaseCatalogue::Engine::Sqlite);
    // The first statement is spread over several lines. The line setting 8 goes entirely, its ";"
    // included, because it holds a comment, so what runs is the UPDATE to 7 with WHERE 1 = 1. The
    // last CREATE has no ";" and so is never run.
    writeFile(script, "/* only a comment */\n"
                      "\n"
                      "UPDATE \"counters\" SET \"unique_id\" = 7\n"
                      "/* a comment line, dropped */\n"
                      ", \"unique_id\" = 8; /* dropped whole, statement text and all */\n"
                      "WHERE 1 = 1;\n"
                      "INSERT INTO \"nowhere\" VALUES (1);\n"
                      "CREATE TABLE \"probe\" (\"c\" INTEGER);\n"
                      "UPDATE \"nowhere2\" SET \"x\" = 1;\n"
                      "CREATE TABLE \"never\" (\"d\" INTEGER)\n");
    EXPECT_FALSE(held(convert800to1000));
    DbSchema schema(*db);
    EXPECT_EQ(value(QStringLiteral("SELECT [unique_id] FROM [counters]")), QStringLiteral("7"));
    // This table is created between two failing statements. PostgreSQL refuses further work in a
    // transaction after an error until it is rolled back, at least to a savepoint, so each failure
    // must be undone by itself.
    EXPECT_TRUE(schema.TableExists(QStringLiteral("probe")));
    EXPECT_FALSE(schema.TableExists(QStringLiteral("never")));
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Possible problem upgrading database: Error #")));
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("\r\nSQL: INSERT INTO \"nowhere\"")));
    EXPECT_TRUE(warnings[1].contains(QStringLiteral("\r\nSQL: UPDATE \"nowhere2\"")));
    EXPECT_TRUE(warnings[1].endsWith(QStringLiteral("\r\nUpgrade will continue")));
    EXPECT_EQ(UpgradeFailures().size(), 2);
    // The version moves on although the step returned false: failed statements are reported but do
    // not hold the upgrade back.
    EXPECT_EQ(value(QStringLiteral("SELECT [dbversion] FROM [settings]")), QStringLiteral("1000"));

    QFile::remove(script);
    db->BeginHeld(600);
    EXPECT_THROW(convert800to1000(*db), ZlError);
    db->RollbackHeld();
}

TEST_P(Widenings, AStatementPastItsTimeIsLeftOutAndTheNewConnectionFollowsTheCommit)
{
    const QString script = ctx().Prog_Dir +
                           DatabaseVersions::UpgradeScriptName(pg() ? DatabaseCatalogue::Engine::Postgres
                                                                    : DatabaseCatalogue::Engine::Sqlite);
    // SQLite has no statement time-out; the server stops the sleep at three seconds.
    writeFile(script, QByteArray(pg() ? "SELECT pg_sleep(4);\n" : "") + "CREATE TABLE \"probe\" (\"c\" INTEGER);\n");
    // A table of this connection's own: gone once the connection is new.
    db->ExecuteOnce(QStringLiteral("CREATE TEMP TABLE \"zl_connection_mark\" (\"c\" INTEGER)"));
    const QString mark = QStringLiteral("SELECT COUNT(*) FROM \"zl_connection_mark\"");
    db->BeginHeld(600);
    // Only PostgreSQL gets the four-second sleep, so only there is a statement left out and the
    // result false.
    EXPECT_EQ(convert800to1000(*db), !pg());
    ASSERT_TRUE(db->Held());
    // The temporary table holds no rows; that the query succeeds at all shows the old connection
    // is still in use while the transaction is open.
    EXPECT_EQ(value(mark), QStringLiteral("0"));
    db->CommitHeld();
    ASSERT_EQ(AfterCommitActions().size(), 1);
    // The commit leaves the action queued, so the test runs it by hand. Afterwards the temporary
    // table must be gone, while probe, being committed, is still found.
    AfterCommitActions().first()();
    EXPECT_TRUE(db->IsOpen());
    EXPECT_THROW(db->ExecuteOnce(mark), ZlError);
    EXPECT_TRUE(DbSchema(*db).TableExists(QStringLiteral("probe")));
    EXPECT_EQ(value(QStringLiteral("SELECT [dbversion] FROM [settings]")), QStringLiteral("1000"));
    ASSERT_EQ(warnings.size(), pg() ? 1 : 0);
    if (pg()) {
        EXPECT_TRUE(warnings[0].contains(QStringLiteral("\r\nSQL: SELECT pg_sleep(4);"))) << warnings[0].toStdString();
    }
}

ZL_DB_ENGINES(Widenings);

}  // namespace
