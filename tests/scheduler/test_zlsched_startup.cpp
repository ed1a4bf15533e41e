// The zlsched program's start-up exits: the install and uninstall verbs
// (the unit file, never the password), an invalid verb, service mode without
// a database, a broken database file or registry file, a second instance,
// and a schema version other than 1000.
#include "SchedDbTest.h"
#include "support/Wait.h"
#include "support/UdpCatcher.h"

#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"
#include "support/InstallRegistry.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// Turns raw log bytes into bare messages by cutting each line after its first double space, where
// the time stamp ends. Empty input gives an empty list, so a missing log compares as no lines.
// Both fixtures below use it.
QStringList logLines(const QByteArray& log)
{
    QStringList out;
    for (const QString& l : QString::fromLatin1(log).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out << l.mid(l.indexOf(QStringLiteral("  ")) + 2);
    return out;
}

// Gives the program a registry that names its log and database folders, but creates no database.
// Each run here is expected to end by itself, so the tests judge the exit code, the log and the
// files left behind.
class ZlSchedVerbs : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        using namespace mdlZLRegistry;
        for (const QString& key : {ProductKey, ServicesKey})
            CreateKey(key, HKEY_LOCAL_MACHINE);
        SetValue(ProductKey, QStringLiteral("Log_Dir"), VbValue(path(QStringLiteral("Logs/"))), 1);
        SetValue(ProductKey, QStringLiteral("DB_Dir"), VbValue(path(QStringLiteral("Database/"))), 1);
    }
    // Runs the program to its end with the unit folder moved into the test's own directory, so
    // that install and uninstall leave the machine's real units alone. Only exitCode is filled in;
    // a test that needs the standard error text calls run() instead.
    RunResult sched(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("ZEPHLINK_UNIT_DIR"), path(QStringLiteral("units")));
        p.setProcessEnvironment(env);
        p.start(program(QStringLiteral("zlsched")), args);
        RunResult r;
        // A program that does not start within 10 seconds or end within 30 gives back an untouched
        // RunResult; the QProcess destructor then kills whatever is left of it.
        if (!p.waitForStarted(10000) || !p.waitForFinished(30000))
            return r;
        r.exitCode = p.exitCode();
        return r;
    }
    QStringList log() const { return logLines(readFile(path(QStringLiteral("Logs/ZLSched.log")))); }
};

// The runs share one unit file and their order matters: the refused account is checked against the
// unit of the second install, and the final uninstall needs a unit to remove.
TEST_F(ZlSchedVerbs, InstallUninstallAndInvalidVerbs)
{
    const QString unit = path(QStringLiteral("units/zlsched.service"));
    ASSERT_EQ(sched({QStringLiteral("install")}).exitCode, 0);
    QString text = QString::fromUtf8(readFile(unit));
    EXPECT_TRUE(text.contains(QStringLiteral("Description=Zephlink Scheduler\n"))) << text.toStdString();
    // Without an account argument the unit carries no User= line at all.
    EXPECT_FALSE(text.contains(QStringLiteral("User=")));

    // The account is followed by a password of two words, passed as separate arguments. Neither
    // the unit nor the log may hold its second word.
    ASSERT_EQ(sched({QStringLiteral("install"), QStringLiteral("zl"), QStringLiteral("very"), QStringLiteral("secret")}).exitCode, 0);
    text = QString::fromUtf8(readFile(unit));
    EXPECT_TRUE(text.contains(QStringLiteral("User=zl\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("secret")));
    EXPECT_FALSE(log().join('\n').contains(QStringLiteral("secret")));

    // A refused account ends without a line and leaves the unit as it was.
    EXPECT_EQ(sched({QStringLiteral("install"), QStringLiteral("zl;rm")}).exitCode, 0);
    EXPECT_TRUE(QString::fromUtf8(readFile(unit)).contains(QStringLiteral("User=zl\n")));
    EXPECT_TRUE(log().isEmpty()) << log().join('\n').toStdString();

    // Verbs are matched by exact case, so "Uninstall" and "INSTALL" are refused just like the
    // unknown "start". The log is removed before each run so that it can be compared as a whole,
    // with one line expected.
    for (const char* verb : {"Uninstall", "INSTALL", "start"}) {
        QFile::remove(path(QStringLiteral("Logs/ZLSched.log")));
        EXPECT_NE(sched({QLatin1String(verb)}).exitCode, 0) << verb;
        EXPECT_EQ(log(), QStringList{QStringLiteral("Invalid commandline option... exiting")}) << verb;
    }
    ASSERT_EQ(sched({QStringLiteral("uninstall")}).exitCode, 0);
    EXPECT_FALSE(QFile::exists(unit));
}

// Run_Type alone selects service mode here. The log is compared as a complete list, so the program
// may not report a start before it gives up.
TEST_F(ZlSchedVerbs, ServiceModeWithoutDatabase)
{
    mdlZLRegistry::SetValue(mdlZLRegistry::ServicesKey, QStringLiteral("Run_Type"), VbValue(QStringLiteral("NTService")), 1);
    EXPECT_NE(sched({}).exitCode, 0);
    EXPECT_EQ(log(), QStringList{QStringLiteral("Unable to start. Database not found... exiting")});
}

// A database file that is no database, is cut short or has a damaged
// header, and a server connection that fails: the start-up line names the
// file and gives the engine's reason, in the log and on standard error.
TEST_F(ZlSchedVerbs, BrokenDatabaseSaysWhatFailed)
{
    const QString dbDir = path(QStringLiteral("Database/"));
    const QString mdb = dbDir + QStringLiteral("zephlink.mdb");
    QByteArray real;
    {
        // The block makes the QSqlDatabase handle and its query go out of scope before
        // removeDatabase is called; Qt warns that a connection is still in use otherwise.
        QSqlDatabase sq = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("broken-source"));
        sq.setDatabaseName(path(QStringLiteral("real.db")));
        ASSERT_TRUE(sq.open());
        QSqlQuery q(sq);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE t (x TEXT)")));
        // 3000 random bytes make 6000 hex characters, so this row alone takes the file past the
        // 4096 bytes asserted below.
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO t VALUES (hex(randomblob(3000)))")));
        q.finish();
        sq.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("broken-source"));
    real = readFile(path(QStringLiteral("real.db")));
    ASSERT_GT(real.size(), 4096);
    QByteArray damaged = real;
    // Overwrites the 16 bytes of SQLite's signature at the start of the file and leaves all that
    // follows as it was.
    damaged.replace(0, 16, QByteArray(16, 'X'));
    QByteArray jet(4096, '\0');
    // The marker text is 15 bytes long and goes in at offset 4, so the block keeps its length of
    // 4096.
    jet.replace(4, 15, "Standard Jet DB");
    // One round of the test: the file to write, which also has to be named in the log line, and
    // its content. The name only labels a failure.
    struct Case {
        const char* name;
        QString file;
        QByteArray content;
        QString reason;  // the engine's words in the line
    };
    const QString conn = dbDir + QStringLiteral("SqlServerConnectionString.txt");
    // Cutting at 100 bytes keeps exactly the SQLite file header: the signature is still right but
    // the pages are gone, hence "malformed" and not "not a database". The server case points to
    // port 1 on the local host, where nothing is expected to listen.
    const Case cases[] = {
        {"not a database", mdb, QByteArray(8192, 'x'), QStringLiteral("file is not a database")},
        {"cut short", mdb, real.left(100), QStringLiteral("database disk image is malformed")},
        {"damaged header", mdb, damaged, QStringLiteral("file is not a database")},
        {"an old engine's file", mdb, jet,
         QStringLiteral("is a Microsoft Access (Jet) database file, which cannot be opened on this system.")},
        {"server refuses", conn, "host=127.0.0.1 port=1 dbname=none user=none\r\n", QStringLiteral("port 1 failed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files go before each round, as a case writes only one of them and a leftover from
        // the round before could decide what gets opened.
        for (const QString& f : {mdb, conn})
            QFile::remove(f);
        QFile::remove(path(QStringLiteral("Logs/ZLSched.log")));
        writeFile(c.file, c.content);
        const RunResult r = run(QStringLiteral("zlsched"), {});
        EXPECT_NE(r.exitCode, 0);
        const QString prefix = QStringLiteral("Failed to open database ") + c.file + QStringLiteral(": ");
        QString line;
        // Keeps the last line with the prefix. If there is none, line stays empty and the reason
        // check fails, while the standard error check by itself would accept an empty text.
        for (const QString& l : log())
            if (l.startsWith(prefix))
                line = l;
        EXPECT_TRUE(line.contains(c.reason)) << log().join('\n').toStdString();
        EXPECT_TRUE(QString::fromLocal8Bit(r.err).contains(line)) << r.err.constData();
        // Nothing writes to a file it cannot open.
        EXPECT_EQ(readFile(c.file), c.content);
    }
}

// A machine registry file that is empty or binary: the programs say so on
// standard error and in the log before the database line.
TEST_F(ZlSchedVerbs, UnreadableRegistrySaysSo)
{
    const QString reg = Registry::MachineFile();
    QByteArray binary(4096, '\0');
    // Gives the same bytes on every run. As 37 is odd, the pattern (0, 37, 74, ...) passes through
    // all 256 byte values before it repeats, so control and high bytes are both present.
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 37) & 0xff);
    const struct {
        QByteArray content;
        QString why;
    } cases[] = {{"", QStringLiteral(" is empty")}, {binary, QStringLiteral(" holds lines that are not registry entries")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why.toStdString());
        QFile::remove(path(QStringLiteral("Logs/ZLSched.log")));
        writeFile(reg, c.content);
        const RunResult r = run(QStringLiteral("zlsched"), {});
        EXPECT_NE(r.exitCode, 0);
        const QString line = QStringLiteral("Registry file ") + reg + c.why;
        EXPECT_TRUE(QString::fromLocal8Bit(r.err).contains(line)) << r.err.constData();
        EXPECT_TRUE(QString::fromLocal8Bit(r.err).contains(QStringLiteral("Failed to open database "))) << r.err.constData();
        EXPECT_TRUE(log().contains(line)) << log().join('\n').toStdString();
    }
}

// Unlike the fixture above, this one has a seeded database on either engine, so the program gets
// as far as the version check and the maintenance.
class ZlSchedStart : public SchedDbTest {
protected:
    void SetUp() override
    {
        SchedDbTest::SetUp();
        using namespace mdlZLRegistry;
        RegisterAppInstall({dbDir(), path(QStringLiteral("Logs/")), QString(), monitor.port()});
        rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_run\" = TRUE, \"zephlink_state\" = FALSE, "
                               "\"rizedavi_state\" = FALSE, \"roverid_state\" = FALSE, \"zovera_state\" = FALSE, "
                               "\"vedezo_state\" = FALSE, \"dazazuzaz_state\" = FALSE"));
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"state\" = FALSE"));
        // The tests count log lines, so archiving is off and the length limit is far above what a
        // run writes; trimming must not take any of them away.
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"archivelogs\" = FALSE, \"log_length\" = 1000000"));
    }
    QStringList log() const { return logLines(readFile(path(QStringLiteral("Logs/ZLSched.log")))); }
    // A plain member, so it is built with the fixture and its port is already known when SetUp
    // registers the install.
    UdpCatcher monitor;
};

TEST_P(ZlSchedStart, SchemaVersionConflict)
{
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"dbversion\" = 999"));
    // The old version number has to be written before the connections are closed, and they are
    // closed before the program opens the database itself.
    closeRaw();
    db->CloseDb();
    EXPECT_NE(run(QStringLiteral("zlsched"), {}).exitCode, 0);
    const QStringList lines = log();
    // Exactly two lines: the version conflict must end the program before any maintenance line is
    // written.
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Module Started (v")));
    EXPECT_EQ(lines[1], QStringLiteral("Module stopped. Database version conflict"));
    bool stopped = false;
    for (const QByteArray& d : monitor.take(3))
        stopped = stopped || (d.startsWith("ZLSched|") && d.endsWith("|stopped|\r"));
    EXPECT_TRUE(stopped);
}

// The first scheduler has to be past its maintenance before the second starts; the lines counted
// at the end can then tell which of them did what.
TEST_P(ZlSchedStart, SecondInstanceEndsWithoutTouchingTheDatabase)
{
    closeRaw();
    db->CloseDb();
    QProcess first;
    first.setProcessEnvironment(environment());
    first.setStandardOutputFile(QProcess::nullDevice());
    first.setStandardErrorFile(QProcess::nullDevice());
    first.start(program(QStringLiteral("zlsched")), {});
    ASSERT_TRUE(first.waitForStarted(5000));
    // The first one is past its start once it has logged its maintenance.
    waitFor([&] { return log().contains(QStringLiteral("Module Resumed")); }, 15000);
    ASSERT_TRUE(log().contains(QStringLiteral("Module Resumed")));
    EXPECT_NE(run(QStringLiteral("zlsched"), {}).exitCode, 0);
    // Allows up to two seconds for the line to turn up. The result is not used, because the count
    // that follows fails by itself if the line is missing or doubled.
    waitFor([&] { return log().contains(QStringLiteral("Another instance of the scheduler is already running... exiting")); },
            2000);
    EXPECT_EQ(log().count(QStringLiteral("Another instance of the scheduler is already running... exiting")), 1);
    // One cleanup in the log is the first scheduler's own, so the second did none.
    EXPECT_EQ(log().count(QStringLiteral("Running cleanup routine")), 1);
    first.kill();
    first.waitForFinished(5000);
}

ZL_DB_ENGINES(ZlSchedStart);

}  // namespace
