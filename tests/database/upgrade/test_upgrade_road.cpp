// The whole upgrade through the real start-up on both engines, from a
// database of every older version with rows (the shared layouts): it ends
// at version 1000 with a copy beside it, the next start widens the PIN and
// reaches the main window, the schema then reads as a new database's
// (column order aside), the columns no step changes hold what they held,
// and the keys are lower case. A failure in a later block, and a killed
// run, leave the version read and a database the next start upgrades.
#include "admin/shell/AdminFixture.h"

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseVersions.h"
#include "database/upgrade/UpgradeSteps.h"
#include "shared/db/DbSchema.h"
#include "shared/log/frmWarning.h"
#include "support/Chattr.h"
#include "support/FixtureModes.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlRecord>

#include <algorithm>

namespace {

// makeOld() builds the starting database, runRoad() goes through the start-up with scripted
// answers, and carried(), rows() and schemaDifferences() judge what is left.
class UpgradeRoad : public AdminFixture {
protected:
    // Only the SQLite files are removed here. On Postgres a test that builds a second database
    // must drop the schema itself first.
    void makeOld(int version, bool special = false)
    {
        // The -wal and -shm files belong to the old database file; left behind, they could be
        // taken for part of the new one.
        for (const char* f : {"zephlink.mdb", "zephlink.mdb-wal", "zephlink.mdb-shm"})
            QFile::remove(dbDir() + QLatin1String(f));
        DBObject db;
        DatabaseVersions::CreateOldDatabase(db, version, special);
        auto put = [&](const QString& sql, const QVariantList& values) { db.ExecuteOnce(sql, values); };
        // The keys "Bob" and "Team" have capitals so that the change to lower case can be seen,
        // and the apostrophe in the full name must come through the copying unharmed.
        put(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\", \"carrier\") VALUES (?, ?, ?, ?)"),
            {"Bob", "Bob O'Neil", "5551234", "Mail"});
        put(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES (?, ?)"), {"Team", "Bob"});
        put(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"phone_number\", \"dial_type\", \"password\") "
                           "VALUES (?, ?, ?, ?)"),
            {"Mail", "smtp.example", "eml", "pw"});
        // Three messages with quotes in their text, the first marked sent and the other two not,
        // so both states travel through the upgrade.
        for (int i = 0; i < 3; ++i)
            put(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"pin\", \"message\", \"carrier\", \"sent\") VALUES "
                               "(?, ?, ?, ?, ?)"),
                {"Bob", "5551234", QStringLiteral("text %1 with 'quote'").arg(i), "Mail", i == 0});
        put(QStringLiteral("INSERT INTO \"lookup\" (\"module\", \"data_in\", \"data_out\") VALUES (1, ?, ?)"), {"in", "out"});
        db.CloseDb();
    }
    // Columns no step changes, as the test itself reads them.
    QString carried()
    {
        // User and group names are left out because the upgrade lowers their case; the test checks
        // them separately. The last query joins two tables without a condition, which gives one
        // line while each holds a single row.
        return rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\"")) + QLatin1Char('|') +
               rows(QStringLiteral("SELECT \"message\", \"pin\", \"carrier\" FROM \"messages\" ORDER BY \"message\"")) +
               QLatin1Char('|') + rows(QStringLiteral("SELECT \"full_name\", \"id\" FROM \"users\"")) + QLatin1Char('|') +
               rows(QStringLiteral("SELECT \"phone_number\", \"data_in\" FROM \"carriers\", \"lookup\""));
    }
    // Reads through a raw connection of its own and not through DBObject. Cells are joined by
    // commas and rows by semicolons: two rows of two cells give "a,b;c,d". A failed query marks
    // the test as failed and returns empty text.
    QString rows(const QString& sql)
    {
        QSqlQuery q(raw(QStringLiteral("carried")));
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        QStringList out;
        while (q.next()) {
            QStringList r;
            for (int i = 0; i < q.record().count(); ++i)
                r << q.value(i).toString();
            out << r.join(QLatin1Char(','));
        }
        // Releases the result before the connection beneath it is closed.
        q.finish();
        closeRaw();
        return out.join(QLatin1Char(';'));
    }
    // What differs from a new database: each table's columns against the
    // catalogue's made beside it, and the indexes.
    QStringList schemaDifferences()
    {
        QStringList out;
        DBObject db;
        db.OpenDb(1, false);
        const auto engine = pg() ? DatabaseCatalogue::Engine::Postgres : DatabaseCatalogue::Engine::Sqlite;
        // One line of text for each column, sorted so that the order of the columns does not
        // count.
        auto shape = [&](const QString& table) {
            QStringList s;
            // A default can contain its table's name, as a Postgres sequence default does. The
            // scratch name is turned back into the real one, or equal columns would seem to
            // differ.
            for (const DBObject::ColumnInfo& c : db.Columns(table))
                s << QStringLiteral("%1 %2 %3 %4 %5 %6")
                         .arg(c.name, c.type)
                         .arg(c.size)
                         .arg(c.notNull)
                         .arg(c.primaryKey)
                         .arg(QString(c.defaultValue).replace(QStringLiteral("zl_expected_") + table, table));
            std::sort(s.begin(), s.end());
            return s;
        };
        QStringList tables;
        for (const DatabaseCatalogue::Table& t : DatabaseCatalogue::Tables()) {
            tables << t.name;
            QStringList defs;
            for (const DatabaseCatalogue::Column& c : t.columns)
                defs << DatabaseCatalogue::ColumnDefinition(c, engine);
            // The expected table is really created, so both sides are described by the same engine
            // through the same call and no type names need translating.
            db.ExecuteOnce(QStringLiteral("CREATE TABLE \"zl_expected_%1\" (\n").arg(t.name) + defs.join(QStringLiteral(",\n")) +
                           QStringLiteral("\n)"));
            const QStringList want = shape(QStringLiteral("zl_expected_") + t.name), have = shape(t.name);
            // Dropped as soon as it has been described; otherwise the list of tables read below
            // would include it.
            db.ExecuteOnce(QStringLiteral("DROP TABLE \"zl_expected_%1\"").arg(t.name));
            // Compared in both directions: the first loop finds columns that are missing or
            // differ, the second finds those left over. A column with a changed size appears in
            // both.
            for (const QString& w : want)
                if (!have.contains(w))
                    out << t.name + QStringLiteral(": wants ") + w;
            for (const QString& h : have)
                if (!want.contains(h))
                    out << t.name + QStringLiteral(": has ") + h;
        }
        QStringList real = db.Tables();
        // SQLite keeps this table itself for AUTOINCREMENT, so the catalogue does not list it.
        real.removeAll(QStringLiteral("sqlite_sequence"));
        std::sort(real.begin(), real.end());
        std::sort(tables.begin(), tables.end());
        if (real != tables)
            out << QStringLiteral("tables: ") + real.join(QLatin1Char(','));
        QStringList wantIx, haveIx;
        for (const DatabaseCatalogue::Index& ix : DatabaseCatalogue::Indexes())
            wantIx << ix.name + QLatin1Char('=') + ix.columns.join(QLatin1Char(','));
        // Primary and unique indexes and SQLite's automatic ones are left out; the rest are
        // compared by name and by their columns in order.
        for (const DBObject::IndexInfo& ix : db.Indexes())
            if (!ix.primary && !ix.unique && !ix.name.startsWith(QLatin1String("sqlite_")))
                haveIx << ix.name + QLatin1Char('=') + ix.columns.join(QLatin1Char(','));
        std::sort(wantIx.begin(), wantIx.end());
        std::sort(haveIx.begin(), haveIx.end());
        if (wantIx != haveIx)
            out << QStringLiteral("indexes: ") + haveIx.join(QLatin1Char(' '));
        return out;
    }
    // Answers are matched to boxes by title. The new prompt also starts with an empty list of
    // boxes, so later checks see just the run that follows.
    void answerUpgrade()
    {
        prompt = std::make_unique<ScriptedPrompt>();
        prompt->answer(QStringLiteral("Update Database"), ZlAnswer::Yes)
            .answer(QStringLiteral("Database Upgraded"), ZlAnswer::OK)
            .answer(QStringLiteral("Database Created"), ZlAnswer::OK);
    }
};

TEST_P(UpgradeRoad, EveryVersionReachesANewDatabasesSchemaWithItsRows)
{
    struct Case {
        int version;
        bool special;
    };
    const QList<Case> cases = {{500, false}, {500, true}, {501, false}, {503, false}, {505, false},
                               {506, false}, {509, false}, {600, false}, {650, false}, {700, false},
                               {701, false}, {800, false}, {900, false}};
    installRegistry();
    // The progress window lives on the upgrade's stack: it is hidden at the
    // end, never closed, as a close deletes the warning window.
    struct ProgressCloses : QObject {
        int closes = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // Installed on the application, the filter sees the events of every object in the main
            // thread. The cast and the opening words of the message narrow them to the two
            // progress texts, so closing another warning does not count.
            auto* w = qobject_cast<frmWarning*>(watched);
            if (w && event->type() == QEvent::Close &&
                (w->message.text().startsWith(QLatin1String("Upgrading")) ||
                 w->message.text().startsWith(QLatin1String("Making backup copy"))))
                ++closes;
            // False lets the event go on to its receiver; the filter counts and changes nothing.
            return false;
        }
    } progressCloses;
    // Qt removes the filter by itself when the local object is destroyed at the end of the test.
    qApp->installEventFilter(&progressCloses);
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1%2").arg(c.version).arg(c.special ? " special" : "").toStdString());
        // Clears what the previous version's pass left, since makeOld() deletes only SQLite files.
        if (pg()) {
            rawExec(QStringLiteral("DROP SCHEMA public CASCADE; CREATE SCHEMA public"));
            closeRaw();
        }
        makeOld(c.version, c.special);
        // Taken from the old database before the first start, for comparison after the second.
        const QString before = carried();
        answerUpgrade();
        // A result of 0 means the start ended after the upgrade, while -1 below means it went on
        // to the main window.
        EXPECT_EQ(runRoad(), 0);
        for (const auto& b : prompt->boxes)
            EXPECT_NE(b.title, QStringLiteral("DB Upgrade Warning Message")) << b.text.toStdString();
        ASSERT_FALSE(prompt->boxes.isEmpty());
        EXPECT_EQ(prompt->boxes.last().title.toStdString(), "Database Created") << prompt->boxes.last().text.toStdString();
        EXPECT_EQ(rawValue(QStringLiteral("SELECT \"dbversion\" FROM \"settings\"")), QStringLiteral("1000"));
        EXPECT_EQ(progressCloses.closes, 0);
        // The program's shared handle is let go so that the next start opens the database afresh.
        mdlZLAdmin::AdminDb.reset();

        // No answers are scripted this time, as the database is already at 1000 and no upgrade
        // should be offered.
        prompt = std::make_unique<ScriptedPrompt>();
        EXPECT_EQ(runRoad(), -1);
        // The second start left its main window standing; it is removed before the next version's
        // pass.
        delete zladmin::MainWindow();
        mdlZLAdmin::AdminDb.reset();
        // Compared only after the second start, since the PIN column is widened there and the
        // schema would still differ before it.
        EXPECT_EQ(schemaDifferences().join(QLatin1Char('\n')).toStdString(), "");
        EXPECT_EQ(carried().toStdString(), before.toStdString());
        EXPECT_EQ(rows(QStringLiteral("SELECT \"user\" FROM \"users\"")).toStdString(), "bob");
        EXPECT_EQ(rows(QStringLiteral("SELECT \"group\", \"user\" FROM \"groups\"")).toStdString(), "team,bob");
        EXPECT_EQ(rows(QStringLiteral("SELECT DISTINCT \"user\" FROM \"messages\"")).toStdString(), "bob");
        closeRaw();
    }
}

TEST_P(UpgradeRoad, AnArchiveDatabaseIsAskedForAndCopiedUnderItsOwnName)
{
    installRegistry();
    // The archive program works on the archive folder's database: here the
    // one the test made.
    setRegistry(mdlZLRegistry::ProductKey, QStringLiteral("Archive_Dir"), dbDir());
    // The archive run uses a single old version; its concern is the question asked and the name of
    // the copy.
    makeOld(650);
    answerUpgrade();
    EXPECT_EQ(runRoad({QStringLiteral("/archive")}), 0);
    ASSERT_FALSE(prompt->boxes.isEmpty());
    EXPECT_EQ(prompt->boxes[0].text.toStdString(), "The archive database is about to be updated.  CONVERT NOW?");
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"dbversion\" FROM \"settings\"")), QStringLiteral("1000"));
    // The pattern also matches a copy under the ordinary name, so a count of one shows that the
    // archive's copy is the only one made.
    const QStringList copies =
        QDir(path(QStringLiteral("Database/Backup/"))).entryList({QStringLiteral("zephlink*")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(copies[0].startsWith(QStringLiteral("zephlinkarchive-v650-"))) << copies[0].toStdString();
}

// Everything a database holds, as text: each table's columns and its rows.
QString Dump(UpgradeRoad* self, DBObject& db)
{
    QStringList out;
    QStringList tables = db.Tables();
    std::sort(tables.begin(), tables.end());
    for (const QString& t : tables) {
        QStringList cols;
        for (const DBObject::ColumnInfo& c : db.Columns(t))
            cols << QStringLiteral("%1 %2 %3 %4").arg(c.name, c.type).arg(c.size).arg(c.defaultValue);
        std::sort(cols.begin(), cols.end());
        QStringList rows;
        QSqlQuery q(db.GetDb());
        q.exec(QStringLiteral("SELECT * FROM \"%1\"").arg(t));
        while (q.next()) {
            QStringList r;
            for (int i = 0; i < q.record().count(); ++i)
                r << q.record().fieldName(i) + QLatin1Char('=') + q.value(i).toString();
            std::sort(r.begin(), r.end());
            rows << r.join(QLatin1Char(','));
        }
        std::sort(rows.begin(), rows.end());
        out << t + QLatin1Char(':') + cols.join(QLatin1Char(';')) + QLatin1Char('\n') + rows.join(QLatin1Char('\n'));
    }
    (void)self;
    return out.join(QStringLiteral("\n\n"));
}

TEST_P(UpgradeRoad, AFailureInAnyBlockLeavesTheDatabaseRegistryAndFilesAsTheyWere)
{
    // One step is made to fail in each pass. The later its place, the more finished work has to be
    // undone: with UpdateSettings90to100, the changes of the earlier blocks must go as well.
    const QStringList failing = {"convert500to501", "create_audit_table", "convert509to600", "convert600to650",
                                 "convert650to700", "widen_carrier_login", "convert800to1000", "UpdateSettings90to100"};
    installRegistry();
    // A switch and a file that the settings step would change, planted to show that a failure
    // leaves more than the database alone.
    setRegistry(mdlZLRegistry::ServicesKey, QStringLiteral("Dialer3_Run"), QStringLiteral("True"));
    writeFile(progDir() + QStringLiteral("failure.mtp"), "for %Pin%");
    // Starting at the oldest version puts all the listed steps on the road.
    makeOld(500);
    QString before;
    {
        // The inner scope closes this handle before the first start opens the database.
        DBObject db;
        db.OpenDb(1, false);
        before = Dump(this, db);
    }
    for (const QString& name : failing) {
        SCOPED_TRACE(name.toStdString());
        // Drops the previous pass's replacement, so just one step fails at a time.
        mdlZLAdmin::ClearUpgradeSteps();
        // The real step runs, then its block fails: all of it must go.
        for (const mdlZLAdmin::StepInfo& step : mdlZLAdmin::UpgradeStepList())
            if (step.name == name)
                mdlZLAdmin::RegisterUpgradeStep(
                    name,
                    [run = step.run](DBObject& db) -> bool {
                        run(db);
                        throw ZlError(3999, QStringLiteral("seam"), QStringLiteral("test"));
                    },
                    step.changes);
        prompt = std::make_unique<ScriptedPrompt>();
        // The step's name is part of the box title, so this answer fits only if the failure is
        // reported under the right step.
        prompt->answer(QStringLiteral("Update Database"), ZlAnswer::Yes)
            .answer(QStringLiteral("ZLAdmin Fatal Error - ") + name, ZlAnswer::OK);
        EXPECT_EQ(runRoad(), 0);
        mdlZLAdmin::AdminDb.reset();
        DBObject db;
        db.OpenDb(1, false);
        // The dump was taken once, before the first pass, so anything left by an earlier failure
        // would show up here too.
        EXPECT_EQ(Dump(this, db).toStdString(), before.toStdString());
        db.CloseDb();
        EXPECT_EQ(mdlZLRegistry::QueryValueLM(mdlZLRegistry::ServicesKey, QStringLiteral("Dialer3_Run")),
                  QStringLiteral("True"));
        EXPECT_EQ(readFile(progDir() + QStringLiteral("failure.mtp")), "for %Pin%");
        EXPECT_FALSE(QFile::exists(dbDir() + QStringLiteral("SettingsUpgradeReport.txt")));
    }
    // Mended, it goes through from where it was.
    mdlZLAdmin::ClearUpgradeSteps();
    answerUpgrade();
    EXPECT_EQ(runRoad(), 0);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"dbversion\" FROM \"settings\"")), QStringLiteral("1000"));
    EXPECT_EQ(mdlZLRegistry::QueryValueLM(mdlZLRegistry::ServicesKey, QStringLiteral("Connector3_Run")),
              QStringLiteral("True"));
    EXPECT_EQ(readFile(progDir() + QStringLiteral("failure.mtp")), "for %RecipientId%\r\n");
    // Each start makes its copy before it changes anything: eight failed runs and the one that
    // succeeded give nine.
    EXPECT_EQ(QDir(path(QStringLiteral("Database/Backup/"))).entryList({QStringLiteral("zephlink-v500-*")}).size(),
              failing.size() + 1);
}

TEST_P(UpgradeRoad, AFailureAfterTheCommitEndsTheProgramUnderItsStepWithTheUpgradeKept)
{
    installRegistry();
    makeOld(800);
    mdlZLAdmin::ClearUpgradeSteps();
    // The real step still runs and returns its own result; the replacement merely queues an action
    // that throws. The failure therefore comes after the commit, when the database can no longer
    // be rolled back.
    for (const mdlZLAdmin::StepInfo& step : mdlZLAdmin::UpgradeStepList())
        if (step.name == QLatin1String("widen_preset_msg_file"))
            mdlZLAdmin::RegisterUpgradeStep(
                step.name,
                [run = step.run](DBObject& db) {
                    mdlZLAdmin::AfterCommitActions() << [] {
                        throw ZlError(3051, QStringLiteral("cannot open"), QStringLiteral("test"));
                    };
                    return run(db);
                },
                step.changes);
    prompt = std::make_unique<ScriptedPrompt>();
    prompt->answer(QStringLiteral("Update Database"), ZlAnswer::Yes)
        .answer(QStringLiteral("ZLAdmin Fatal Error - widen_preset_msg_file"), ZlAnswer::OK);
    EXPECT_EQ(runRoad(), 0);
    ASSERT_FALSE(prompt->boxes.isEmpty());
    EXPECT_EQ(prompt->boxes.last().text.toStdString(), "Error # 3051  cannot open");
    // The list must be empty even though an action threw, or that action would run again with the
    // next upgrade.
    EXPECT_TRUE(mdlZLAdmin::AfterCommitActions().isEmpty());
    mdlZLAdmin::AdminDb.reset();
    // Registered steps outlast the test, so the replacement is taken out for the tests that
    // follow.
    mdlZLAdmin::ClearUpgradeSteps();
    // The version has moved on although the program ended with an error, so the committed work was
    // kept.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"dbversion\" FROM \"settings\"")), QStringLiteral("1000"));
}

TEST_P(UpgradeRoad, ASettingsFileThatCannotBeWrittenIsRetriedUntilWrittenOrTheProgramEnds)
{
    installRegistry();
    ctx().Run_Type = QStringLiteral("Application");
    const QString report = dbDir() + QStringLiteral("SettingsUpgradeReport.txt");
    const QString mtp = progDir() + QStringLiteral("failure.mtp");

    // A notification file that cannot be replaced: retried with the
    // reporter's warning until it can (here the operator mends it once the
    // warning is up); then the report names the rename and the end box says
    // the upgrade went through.
    makeOld(800);
    writeFile(mtp, "for %Pin%");
    // The immutable flag stops even root from replacing the file, which ordinary permissions would
    // not. Setting it needs the right privileges and a file system that supports it, hence the
    // skip.
    if (!Chattr("+i", mtp))
        GTEST_SKIP() << "no chattr here";
    int pauses = 0;
    QStringList warnings;
    // Called at the pauses between retries, this lets the test count them, note each different
    // warning once and play the operator.
    ctx().pauseHook = [&](double) {
        ++pauses;
        const QString shown = mdlZLAdmin::WarningShown();
        if (!shown.isEmpty() && !warnings.contains(shown))
            warnings << shown;
        // The flag is lifted once a warning has been seen. The limit of 500 pauses ends the
        // retries even if none appears, so the test then fails on its checks and does not hang.
        if (!warnings.isEmpty() || pauses > 500)
            Chattr("-i", mtp);
    };
    answerUpgrade();
    const int end = runRoad();
    // Lifted again whatever happened above, as the fixture could not delete the file otherwise.
    Chattr("-i", mtp);
    EXPECT_EQ(end, 0);
    EXPECT_GE(pauses, 11);
    EXPECT_TRUE(warnings.contains(QStringLiteral("Excessive file retries in Procedure: UpdateSettings90to100 : 70")))
        << warnings.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(readFile(mtp), "for %RecipientId%\r\n");
    EXPECT_TRUE(QString::fromUtf8(readFile(report)).contains(QStringLiteral("%Pin% macro in failure.mtp renamed to %RecipientId%")));
    // Guards the index below, which takes the last box but one.
    ASSERT_GE(prompt->boxes.size(), 2);
    EXPECT_EQ(prompt->boxes[prompt->boxes.size() - 2].text, QStringLiteral("The database upgrade was successful !!!"));
    mdlZLAdmin::AdminDb.reset();
    mdlZLAdmin::HideWarning();

    // A folder where the report must go: the reporter asks at last, and
    // Cancel ends the program without claiming an upgrade done.
    if (pg()) {
        rawExec(QStringLiteral("DROP SCHEMA public CASCADE; CREATE SCHEMA public"));
        closeRaw();
    }
    makeOld(800);
    writeFile(mtp, "for %Pin%");
    // The first half wrote a report at this path, and a folder cannot be made where a file stands.
    QFile::remove(report);
    FixtureModes::Folder(report);
    // A file inside keeps the folder from being removed or replaced as an empty one could be.
    writeFile(report + QStringLiteral("/kept"), "x");
    // Replaces the hook that mended the file: nothing is repaired now, so the retries run on until
    // the reporter asks.
    ctx().pauseHook = [](double) {};
    prompt = std::make_unique<ScriptedPrompt>();
    prompt->answer(QStringLiteral("Update Database"), ZlAnswer::Yes)
        .answer(QStringLiteral("ZL Admin Fatal Error"), ZlAnswer::Cancel);
    EXPECT_NE(runRoad(), -1);
    ASSERT_FALSE(prompt->boxes.isEmpty());
    EXPECT_TRUE(prompt->boxes.last().text.startsWith(
        QStringLiteral("Excessive file errors: 75 ")))
        << prompt->boxes.last().text.toStdString();
    EXPECT_TRUE(prompt->boxes.last().text.contains(QStringLiteral("in Procedure: UpdateSettings90to100")));
    // The boxes are searched one by one, because the claim of success must not have appeared at
    // any point before the Cancel.
    for (const auto& b : prompt->boxes)
        EXPECT_NE(b.title, QStringLiteral("Database Upgraded")) << b.text.toStdString();
    EXPECT_TRUE(prompt->opened.isEmpty());
    EXPECT_TRUE(QFileInfo(report).isDir());
    mdlZLAdmin::AdminDb.reset();
    mdlZLAdmin::HideWarning();
    // Leaves no hook behind in the context when the test ends.
    ctx().pauseHook = nullptr;
}

// Runs the tests above for each engine the macro names; the pg() branches in them depend on that
// parameter.
ZL_DB_ENGINES(UpgradeRoad);

}  // namespace
