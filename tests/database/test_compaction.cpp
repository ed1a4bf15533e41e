// Compaction and the rebuild command: refused while any connection is open
// (and always on PostgreSQL), the backup keeps the old rows, a compaction
// that runs out of room keeps the previous backup and says why, the
// rebuild's questions, outcome boxes and audit row.
#include "SchemaTest.h"

#include "database/AdminShell.h"
#include "database/DatabaseCompaction.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

#include <csignal>
#include <sys/resource.h>

namespace {

class AnsweringShell : public AdminShell {
public:
    QStringList answers;  // "Yes"/"No" in turn; No when they run out
    QStringList seen;     // what was shown, in order
    std::function<void()> onAsk;
    void ShowWait(const QString& m) override { seen << QStringLiteral("wait:") + m; }
    void HideWait() override { seen << QStringLiteral("hide"); }
    void logchange(const QString& o, const QString& c) override { seen << QStringLiteral("audit:") + o + "/" + c; }
    bool AskYesNo(const QString& text, const QString& title) override
    {
        seen << QStringLiteral("ask:") + title;
        if (onAsk)
            onAsk();
        return !answers.isEmpty() && answers.takeFirst() == QLatin1String("Yes");
    }
    void ShowMessage(const QString& text, const QString& title) override { seen << title + ":" + text; }
};

class CompactionTest : public SchemaTest {
protected:
    void SetUp() override
    {
        SchemaTest::SetUp();
        ctx().pauseHook = [](double) {};
        SetAdminShell(&shell);
        auto db = created();
        db->Execute(QStringLiteral("INSERT INTO [users] ([user]) VALUES ('kept')"));
        db->CloseDb();
    }
    void TearDown() override
    {
        SetAdminShell(nullptr);
        SchemaTest::TearDown();
    }
    QString file(const char* name) const { return dbDir() + QLatin1String(name); }
    AnsweringShell shell;
};

TEST_P(CompactionTest, RunsOnlyWhenNoConnectionIsOpen)
{
    if (pg()) {
        EXPECT_FALSE(mdlDatabase::CompactDatabase());
        return;
    }
    {
        DBObject other;
        other.OpenDb(1, false);
        const QByteArray before = readFile(file("zephlink.mdb"));
        EXPECT_FALSE(mdlDatabase::CompactDatabase());
        EXPECT_FALSE(QFileInfo::exists(file("zledbbak.mdb")));
        EXPECT_EQ(readFile(file("zephlink.mdb")), before);
    }
    ASSERT_TRUE(mdlDatabase::CompactDatabase());
    DBObject db;
    db.OpenDb(1, false);
    EXPECT_EQ(one(db, "SELECT COUNT(*) FROM [users] WHERE [user] = 'kept'"), "1");
    db.CloseDb();
    // The backup is the database as it was.
    QSqlDatabase bak = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bak"));
    bak.setDatabaseName(file("zledbbak.mdb"));
    ASSERT_TRUE(bak.open());
    QSqlQuery q(bak);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM users WHERE user = 'kept'")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    q.finish();
    bak.close();
    bak = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bak"));
    // A second compaction replaces the backup.
    EXPECT_TRUE(mdlDatabase::CompactDatabase());
}

TEST_P(CompactionTest, ACompactionOutOfRoomKeepsThePreviousBackup)
{
    if (pg())
        GTEST_SKIP() << "the server database keeps its own files";
    ASSERT_TRUE(mdlDatabase::CompactDatabase());
    const QByteArray previous = readFile(file("zledbbak.mdb"));
    ASSERT_GT(previous.size(), 96 * 1024);
    // Files may grow to 96 KB no further, as on a disk that is nearly full:
    // enough for the engine's shared-memory file, not for a copy.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tight = saved;
    tight.rlim_cur = 96 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    QString cause;
    const bool ok = mdlDatabase::CompactDatabase(&cause);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(cause.isEmpty());
    EXPECT_NE(cause, QStringLiteral("database in use"));
    EXPECT_EQ(readFile(file("zledbbak.mdb")), previous);
    EXPECT_EQ(QDir(dbDir()).entryList({QStringLiteral("zledbbak*")}, QDir::Files), QStringList{"zledbbak.mdb"});
    DBObject db;
    db.OpenDb(1, false);
    EXPECT_EQ(one(db, "SELECT COUNT(*) FROM [users] WHERE [user] = 'kept'"), "1");
}

// The lock is taken inside the database folder, never through a link: one
// planted at its name makes no file where it points and locks nothing there,
// and the compaction says why instead of running unlocked.
TEST_P(CompactionTest, ALinkAtTheLocksNameIsRefusedWithItsLine)
{
    if (pg())
        GTEST_SKIP() << "the server database keeps its own files";
    const QString target = path(QStringLiteral("elsewhere.ldb"));
    QFile::remove(file("zephlink.ldb"));
    ASSERT_TRUE(QFile::link(target, file("zephlink.ldb")));
    const QByteArray before = readFile(file("zephlink.mdb"));
    QString cause;
    EXPECT_FALSE(mdlDatabase::CompactDatabase(&cause));
    EXPECT_TRUE(cause.startsWith(QStringLiteral("File is a link - passed over: ") + file("zephlink.ldb")))
        << cause.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(file("zledbbak.mdb")));
    EXPECT_EQ(readFile(file("zephlink.mdb")), before);
}

TEST_P(CompactionTest, NoDatabaseFileNoCompaction)
{
    QFile::remove(file("zephlink.mdb"));  // on PostgreSQL there is none anyway
    EXPECT_FALSE(mdlDatabase::CompactDatabase());
}

TEST_P(CompactionTest, RebuildAsksAgainWhileAModuleRunsThenCompacts)
{
    DBObject db;
    db.OpenDb(1, false);
    db.Execute(QStringLiteral("UPDATE [control] SET [sched_state] = True"));
    int asked = 0;
    // The scheduler stops while the second question is open: the row is
    // read afresh after that Yes.
    shell.onAsk = [&] {
        if (++asked == 2) {
            DBObject other;
            other.OpenDb(1, false);
            other.Execute(QStringLiteral("UPDATE [control] SET [sched_state] = False"));
            other.CloseDb();
        }
    };
    shell.answers = {"Yes", "Yes"};
    rebuild_database(db);
    const QString outcome = pg() ? "Rebuild:Rebuild Not Successful" : "Rebuild:Rebuild Successful";
    EXPECT_EQ(shell.seen, QStringList({"ask:WARNING", "ask:WARNING", "wait:Rebuilding Database", outcome,
                                       "audit:Database/Rebuilt", "hide"}));
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(one(db, "SELECT COUNT(*) FROM [users]"), "1");
    EXPECT_EQ(QFileInfo::exists(file("zledbbak.mdb")), !pg());
}

TEST_P(CompactionTest, RebuildAnsweredNoChangesNothing)
{
    DBObject db;
    db.OpenDb(1, false);
    db.Execute(QStringLiteral("UPDATE [control] SET [sched_state] = True"));
    shell.answers = {"Yes", "No"};
    rebuild_database(db);
    EXPECT_EQ(shell.seen, QStringList({"ask:WARNING", "ask:WARNING"}));
    EXPECT_TRUE(db.IsOpen());
    EXPECT_FALSE(QFileInfo::exists(file("zledbbak.mdb")));
}

TEST_P(CompactionTest, AFailedRebuildStillWritesTheAuditRow)
{
    DBObject db;
    db.OpenDb(1, false);
    DBObject other;  // another program holds the database
    other.OpenDb(1, false);
    shell.answers = {"Yes"};
    rebuild_database(db);
    EXPECT_TRUE(shell.seen.contains("Rebuild:Rebuild Not Successful"));
    EXPECT_TRUE(shell.seen.contains("audit:Database/Rebuilt"));
    EXPECT_TRUE(db.IsOpen());
}

// The engine is handed the file by a URI: a "#", "?" or "%" in the
// database folder's name is part of the path, never the URI's fragment,
// query or escape. The compaction and the rebuild copy the database itself
// into its own folder, and nothing is made where the name would be cut.
TEST_P(CompactionTest, AFolderNamedWithUriCharactersCompactsItsOwnDatabase)
{
    const QStringList before = QDir(home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QString current = QStringLiteral("Database");
    const auto backupHoldsTheRows = [&] {
        QSqlDatabase bak = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bak"));
        bak.setDatabaseName(ctx().DB_Dir + QStringLiteral("zledbbak.mdb"));
        bak.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        int kept = -1;
        if (bak.open()) {
            QSqlQuery q(bak);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM users WHERE user = 'kept'")) && q.next())
                kept = q.value(0).toInt();
            q.finish();
            bak.close();
        }
        bak = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("bak"));
        return kept == 1;
    };
    for (const char* name : {"Data#1", "Data?1", "Data%41", "Data#1?x%2F%"}) {
        closeRaw();
        ASSERT_TRUE(QDir(home()).rename(current, QLatin1String(name))) << name;
        current = QLatin1String(name);
        ctx().DB_Dir = path(current) + QLatin1Char('/');
        QFile::remove(ctx().DB_Dir + QStringLiteral("zledbbak.mdb"));
        QString cause;
        EXPECT_EQ(mdlDatabase::CompactDatabase(&cause), !pg()) << name << ": " << cause.toStdString();
        if (!pg()) {
            EXPECT_TRUE(backupHoldsTheRows()) << name;
        }

        // zladmin's rebuild: closes its connection, compacts, opens it again.
        QFile::remove(ctx().DB_Dir + QStringLiteral("zledbbak.mdb"));
        shell.seen.clear();
        shell.answers = {"Yes"};
        {
            DBObject db;
            db.OpenDb(1, false);
            rebuild_database(db);
            EXPECT_TRUE(db.IsOpen()) << name;
            EXPECT_EQ(one(db, "SELECT COUNT(*) FROM [users] WHERE [user] = 'kept'"), "1") << name;
            // A report's stream opens the same file, read-only.
            QStringList users;
            db.ReadForward(QStringLiteral("SELECT [user] FROM [users]"),
                           [&](const StreamRow& row) { users << row.Value(QStringLiteral("user")).toString(); });
            EXPECT_EQ(users, QStringList{"kept"}) << name;
            db.CloseDb();
        }
        EXPECT_TRUE(shell.seen.contains(pg() ? "Rebuild:Rebuild Not Successful" : "Rebuild:Rebuild Successful"))
            << name << ": " << shell.seen.join(QLatin1Char('|')).toStdString();
        if (!pg()) {
            EXPECT_TRUE(backupHoldsTheRows()) << name;
        }

        QStringList now = QDir(home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        now.replace(now.indexOf(current), QStringLiteral("Database"));
        now.sort();
        QStringList expected = before;
        expected.sort();
        EXPECT_EQ(now.join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString()) << name;
    }
    ASSERT_TRUE(QDir(home()).rename(current, QStringLiteral("Database")));
    ctx().DB_Dir = dbDir();
}

// A database file that holds no tables gives no backup: its empty copy
// would replace the one that holds them while the compaction said it was
// done.
TEST_P(CompactionTest, AnEmptyDatabaseNeverReplacesTheBackup)
{
    if (pg())
        GTEST_SKIP() << "the server database keeps its own files";
    ASSERT_TRUE(mdlDatabase::CompactDatabase());
    const QByteArray previous = readFile(file("zledbbak.mdb"));
    closeRaw();
    for (const char* f : {"zephlink.mdb", "zephlink.mdb-wal", "zephlink.mdb-shm"})
        QFile::remove(file(f));
    writeFile(file("zephlink.mdb"), QByteArray());
    QString cause;
    EXPECT_FALSE(mdlDatabase::CompactDatabase(&cause));
    EXPECT_EQ(cause, QStringLiteral("the database holds no tables: ") + file("zephlink.mdb"));
    EXPECT_EQ(readFile(file("zledbbak.mdb")), previous);
    EXPECT_EQ(QDir(dbDir()).entryList({QStringLiteral("zledbbak*")}, QDir::Files), QStringList{"zledbbak.mdb"});
}

ZL_DB_ENGINES(CompactionTest);

}  // namespace
