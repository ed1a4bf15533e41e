// The older versions' layouts and the databases made from them: each
// version's database on both engines carries its version and exactly its
// layout's columns and widths; the upgrade scripts in the source tree are the
// ones the layouts write (ZL_WRITE_SCRIPTS=1 rewrites them).
#include "support/DbTest.h"
#include "support/ZlTest.h"

#include "database/DatabaseVersions.h"
#include "shared/db/DbSchema.h"
#include "shared/db/RecordSet.h"
#include "shared/process/ProcessContext.h"

#include <QFile>
#include "support/paths/TestPaths.h"

using namespace DatabaseVersions;
using DatabaseCatalogue::Engine;

namespace {

class VersionScripts : public ZlTest {};

// Compares byte for byte, first the script in the source tree and then the copy in the program
// folder, so a copy left behind by an earlier build fails too.
TEST_F(VersionScripts, UpgradeScriptsAreWrittenFromTheLayouts)
{
    for (Engine e : {Engine::Sqlite, Engine::Postgres}) {
        const QString file = (ZlTestPaths::SourceDir() + QStringLiteral("/database/")) + UpgradeScriptName(e);
        const QByteArray want = UpgradeScriptText(e).toUtf8();
        // When rewriting, both comparisons are skipped: the copy in the program folder still holds
        // the text from before the rewrite.
        if (qEnvironmentVariableIsSet("ZL_WRITE_SCRIPTS")) {
            writeFile(file, want);
            continue;
        }
        EXPECT_EQ(readFile(file), want) << file.toStdString();
        EXPECT_EQ(readFile(binDir() + QLatin1Char('/') + UpgradeScriptName(e)), want);
    }
}

// Leaves no database file behind after the set-up, so that each test makes its own at the version
// it needs.
class OldDatabase : public DbTest {
protected:
    void createTables() override {}
    void SetUp() override
    {
        DbTest::SetUp();
        QFile::remove(dbDir() + QStringLiteral("zephlink.mdb"));
    }
};

TEST_P(OldDatabase, EachVersionHasItsOwnColumnsAndWidths)
{
    struct Case {
        int version;
        bool special;
        const char* table;
        const char* column;
        int width;  // -2 absent, -1 present without a width
    };
    // Several entries come in pairs around a change: carriers.password is 40 wide at 505 and 80 at
    // 506, audit.time_stamp is absent at 504 and present at 505, and users.notify_code is there at
    // 600 and gone at 650.
    const QList<Case> cases = {
        {500, true, "carriers", "max_pin_length", -2}, {500, false, "carriers", "max_pin_length", -1},
        {500, false, "settings", "admin_password2", 40}, {500, false, "security", "username", -2},
        {501, false, "security", "password", 60},       {501, false, "settings", "native_mail", -2},
        {504, false, "audit", "time_stamp", -2},          {505, false, "audit", "time_stamp", -1},
        {505, false, "carriers", "password", 40},       {506, false, "carriers", "password", 80},
        {506, false, "control", "tempdata1", 250},      {508, false, "lookup", "data_in", 255},
        {509, false, "lookup", "data_out", -1},          {600, false, "carriers", "username", 80},
        {600, false, "users", "notify_code", 255},      {650, false, "users", "notify_code", -2},
        {650, false, "templates", "record_id", -2},      {700, false, "messages", "priority", -1},
        {800, false, "dialers", "reply_carrier", 40},   {900, false, "settings", "zovera_path", 128},
        {900, false, "messages", "pin", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2.%3").arg(c.version).arg(c.table, c.column).toStdString());
        QFile::remove(dbDir() + QStringLiteral("zephlink.mdb"));
        if (pg())
            rawExec(QStringLiteral("DROP SCHEMA public CASCADE; CREATE SCHEMA public"));
        DBObject db;
        CreateOldDatabase(db, c.version, c.special);
        auto rs = db.OpenRecordset(QStringLiteral("SELECT \"dbversion\" FROM \"settings\""));
        EXPECT_EQ(rs->Fields(0).toText(), QString::number(c.version));
        // Recordsets are let go before the connection they read from is closed.
        rs.reset();
        DbSchema schema(db);
        // The table is checked first, so a column whose whole table is missing, like
        // security.username at 500, counts as absent.
        const bool present = schema.TableExists(QLatin1String(c.table)) &&
                             schema.ColumnExists(QLatin1String(c.table), QLatin1String(c.column));
        EXPECT_EQ(present, c.width != -2);
        // A width is asked for only when the column exists; -2 is this table's own mark for an
        // absent one and is never compared with Width().
        if (present) {
            EXPECT_EQ(schema.Width(QLatin1String(c.table), QLatin1String(c.column)), c.width);
        }
        auto dialers = db.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM \"dialers\""));
        EXPECT_EQ(dialers->Fields(0).toText(), QStringLiteral("16"));
        dialers.reset();
        db.CloseDb();
    }
}

TEST_P(OldDatabase, TheDiagnosticsToolMakesOne)
{
    // Takes the same path as CreateOldDatabase with special set, but through the command line, so
    // the exit code and the printed True are checked as well.
    const auto r = run(QStringLiteral("zldiag"), {"db", "create", "--version", "500", "--special"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("True"));
    DBObject db;
    auto rs = db.OpenRecordset(QStringLiteral("SELECT \"dbversion\" FROM \"settings\""));
    EXPECT_EQ(rs->Fields(0).toText(), QStringLiteral("500"));
    rs.reset();
    // A standard 500 database has archive_after, so its absence shows that --special took effect.
    EXPECT_FALSE(DbSchema(db).ColumnExists(QStringLiteral("settings"), QStringLiteral("archive_after")));
    db.CloseDb();
    // With a database already in place a second creation must fail. The connection is closed
    // beforehand, so it can't be the reason for the refusal.
    EXPECT_NE(run(QStringLiteral("zldiag"), {"db", "create", "--version", "500"}).exitCode, 0);
}

// The TEST_P bodies above run only through an instantiation.
ZL_DB_ENGINES(OldDatabase);

}  // namespace
