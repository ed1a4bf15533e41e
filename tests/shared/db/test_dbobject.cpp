// The connection object on both engines: engine errors as DAO numbers (each
// provoked for real), the repeat frame, injection through the quoting helper,
// record sets, transaction numbers, the claim and the lock file.
#include "support/DbTest.h"
#include "support/FixtureModes.h"
#include "support/ErrorOf.h"
#include "support/Plantings.h"
#include "support/Wait.h"

#include "shared/process/ProcessContext.h"
#include "shared/db/QueryObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QSqlDriver>

#include <postgresql/libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <future>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace {

class DbObjectTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ctx().pauseHook = [](double) {};  // the frame's pauses pass at once
        ctx().log_level = 2;
        ctx().log_to_disk = true;
        mdlZLErrorLogging::OwnLogQueue().clear();
    }
    QStringList log() const { return mdlZLErrorLogging::OwnLogQueue(); }
    int logCount(const QString& part) const
    {
        int n = 0;
        for (const QString& l : log())
            n += l.contains(part) ? 1 : 0;
        return n;
    }
};

TEST_P(DbObjectTest, EngineErrorsBecomeDaoNumbers)
{
    auto db = openDb();
    struct Row {
        const char* sql;
        int number;
    } rows[] = {
        {"SELEC 1", 3075},
        {"SELECT * FROM [nosuch]", 3078},
        {"SELECT [nosuch] FROM [probe]", 3061},
        {"INSERT INTO [probe] ([code]) VALUES ('x')", 3314},
        {"INSERT INTO [probe] ([name]) VALUES ('toolong')", 3163},
        {"INSERT INTO [probe] ([name], [kind]) VALUES ('n', 5)", 3317},
        {"INSERT INTO [probe] ([id], [name]) VALUES ('abc', 'n')", 3464},
        {"SELECT 1; SELECT 2", 3142},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ErrorOf([&] { db->ExecuteOnce(QString::fromUtf8(r.sql)); }), r.number) << r.sql;

    db->ExecuteOnce(QStringLiteral("INSERT INTO [probe] ([code], [name]) VALUES ('a', 'n')"));
    EXPECT_EQ(ErrorOf([&] { db->ExecuteOnce(QStringLiteral("INSERT INTO [probe] ([code], [name]) VALUES ('A', 'n')")); }),
              pg() ? 3022 : 3022);
}

TEST_P(DbObjectTest, LockedRowIs3260)
{
    auto db = openDb();
    QSqlQuery hold(raw());
    if (pg()) {
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(hold.exec(QStringLiteral("SELECT * FROM \"counters\" FOR UPDATE")));
    } else {
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
    }
    EXPECT_EQ(ErrorOf([&] { db->ExecuteOnce(QStringLiteral("UPDATE [counters] SET [unique_id] = 5")); }), 3260);
    // A claim that meets the lock is a race lost, not a failure.
    if (!pg()) {
        EXPECT_FALSE(mdlDatabase::ClaimMessage(*db, 1, 1));
    }
    hold.exec(QStringLiteral("ROLLBACK"));
}

// A writer that meets another's lock goes on once the lock is let go,
// within the busy time-out, instead of failing busy at once.
TEST_P(DbObjectTest, AWriterMeetingAnothersLockGoesOnWhenItIsLetGo)
{
    mdlDatabase::SetEngineOptions(10, 500);  // five seconds
    auto db = openDb();
    QSqlDatabase holder = raw();
    QSqlQuery hold(holder);
    if (pg()) {
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(hold.exec(QStringLiteral("SELECT * FROM \"counters\" FOR UPDATE")));
    } else {
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
        ASSERT_TRUE(hold.exec(QStringLiteral("UPDATE \"counters\" SET \"unique_id\" = \"unique_id\"")));
    }
    hold.finish();
    // The holder's connection ends its transaction from a thread of its own
    // while this one waits inside the statement.
    const QVariant handle = holder.driver()->handle();
    const bool sqlite = qstrcmp(handle.typeName(), "sqlite3*") == 0;
    ASSERT_TRUE(sqlite || qstrcmp(handle.typeName(), "pg_conn*") == 0) << handle.typeName();
    const int holdMs = 150;
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        if (sqlite)
            sqlite3_exec(*static_cast<sqlite3* const*>(handle.constData()), "ROLLBACK", nullptr, nullptr, nullptr);
        else
            PQclear(PQexec(*static_cast<PGconn* const*>(handle.constData()), "ROLLBACK"));
    });
    QElapsedTimer waited;
    waited.start();
    const int error = ErrorOf([&] { db->Transaction([&] { db->Execute(QStringLiteral("UPDATE [counters] SET [unique_id] = 7")); }); });
    const qint64 ms = waited.elapsed();
    letGo.join();
    EXPECT_EQ(error, 0);
    EXPECT_GE(ms, holdMs - 20);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"unique_id\" FROM \"counters\"")), QStringLiteral("7"));
    mdlDatabase::SetEngineOptions(10, 50);
}

// Transactions of either kind leave SQLite's connection syncing its
// single statements: a setting left at NORMAL would make them lose their
// durability without a sign.
TEST_P(DbObjectTest, TransactionsLeaveSingleStatementsDurable)
{
    if (pg())
        GTEST_SKIP() << "PostgreSQL sets synchronous_commit per transaction";
    auto db = openDb();
    auto level = [&] { return db->OpenRecordset(QStringLiteral("PRAGMA synchronous"))->Fields(0).toText(); };
    EXPECT_EQ(level(), QStringLiteral("2"));
    for (DBObject::Commit commit : {DBObject::Commit::Durable, DBObject::Commit::Lazy}) {
        db->Transaction([&] { db->Execute(QStringLiteral("UPDATE [counters] SET [unique_id] = [unique_id] + 1")); }, -1,
                        commit);
        EXPECT_EQ(level(), QStringLiteral("2"));
    }
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"unique_id\" FROM \"counters\"")).toInt() > 0, true);
}

// A lazy statement on PostgreSQL turns the sync off for its own commit
// alone: the session stays durable after it, and inside a transaction of the
// caller's the transaction's commit keeps its durability.
TEST_P(DbObjectTest, LazyStatementLeavesOtherCommitsDurable)
{
    if (!pg())
        GTEST_SKIP() << "SQLite's setting is tested above";
    auto db = openDb();
    auto level = [&] {
        return db->OpenRecordset(QStringLiteral("SELECT current_setting('synchronous_commit')"))->Fields(0).toText();
    };
    const QString claim = QStringLiteral("UPDATE \"counters\" SET \"unique_id\" = \"unique_id\" + 1 RETURNING \"unique_id\"");
    auto rs = db->OpenOnce(claim, {}, DBObject::Commit::Lazy);
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Fields(QStringLiteral("unique_id")).toCLng(), std::optional<qint32>(1));
    rs.reset();
    EXPECT_EQ(level(), QStringLiteral("on"));
    db->Transaction([&] {
        db->OpenOnce(claim, {}, DBObject::Commit::Lazy);
        EXPECT_EQ(level(), QStringLiteral("on"));
    });
    EXPECT_EQ(rawValue(QStringLiteral("SELECT unique_id FROM counters")).toInt(), 2);
}

// Statement time-outs and lost connections are the server's alone.
class DbServerTest : public DbObjectTest {};

TEST_P(DbServerTest, TimeOutAndLostConnection)
{
    auto db = openDb();
    EXPECT_EQ(ErrorOf([&] { db->ExecuteOnce(QStringLiteral("SELECT pg_sleep(3)"), {}, 1); }), 3146);

    // A lost connection is 3151; the frame opens afresh and goes on.
    const QString pid = [&] {
        auto rs = db->OpenRecordset(QStringLiteral("SELECT pg_backend_pid() AS p"));
        return rs->Fields(QStringLiteral("p")).toText();
    }();
    rawExec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    // The server only signals the backend: the connection is lost once it is gone.
    waitFor([&] { return rawValue(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)) == "0"; },
            20000);
    db->Execute(QStringLiteral("UPDATE [counters] SET [unique_id] = 7"));
    EXPECT_EQ(logCount(QStringLiteral("Warning - DbObject.Execute: 3151 ")), 1);
    EXPECT_EQ(logCount(QStringLiteral("DB execute retry succeeded")), 1);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT unique_id FROM counters")), QStringLiteral("7"));
}

// Both locks another program may hold on the counters row on the server,
// with the session's own wait far longer than a tenth of a second: the row
// (FOR UPDATE) and the whole table (LOCK TABLE, as VACUUM FULL or ALTER
// TABLE take it). One attempt fails within about a tenth of a second, so
// that the 101 attempts of a number end in about ten, not in 101 of the
// session's waits. (SQLite's one lock is the database's: the test above.)
TEST_P(DbServerTest, EachAttemptAtAHeldCounterWaitsATenthOfASecondAtMost)
{
    mdlDatabase::SetEngineOptions(10, 300);  // the session's wait: 3 s
    struct Hold {
        const char* name;
        QStringList statements;
    };
    const Hold holds[] = {{"row", {"BEGIN", "SELECT * FROM \"counters\" FOR UPDATE"}},
                          {"table", {"BEGIN", "LOCK TABLE \"counters\" IN ACCESS EXCLUSIVE MODE"}}};
    auto db = openDb();
    rawExec(QStringLiteral("UPDATE counters SET unique_id = 41"));
    QSqlDatabase holder = raw();
    for (const Hold& h : holds) {
        SCOPED_TRACE(h.name);
        QSqlQuery hold(holder);
        for (const QString& st : h.statements)
            ASSERT_TRUE(hold.exec(st)) << hold.lastError().text().toStdString();
        hold.finish();
        mdlZLErrorLogging::OwnLogQueue().clear();
        QElapsedTimer took;
        took.start();
        ASSERT_EQ(mdlDatabase::Get_Unique2(*db), -1);
        ASSERT_LT(took.elapsed(), 1000) << "waited the session's lock wait";
        EXPECT_EQ(logCount(QStringLiteral("Get_Unique2 warning: 3260 ")), 1);
        took.restart();
        const qint32 n = mdlDatabase::GetUniqueId(*db);
        EXPECT_LT(took.elapsed(), 20000);
        EXPECT_GE(n, 1000000000);
        EXPECT_EQ(logCount(QStringLiteral("Get_Unique2 warning: 3260 ")), 102);
        ASSERT_TRUE(hold.exec(QStringLiteral("ROLLBACK")));
        // The session's own wait is back for every other statement.
        EXPECT_EQ(db->OpenRecordset(QStringLiteral("SHOW lock_timeout"))->Fields(0).toText(), QStringLiteral("3s"));
    }
    EXPECT_EQ(mdlDatabase::GetUniqueId(*db), 42);
    mdlDatabase::SetEngineOptions(10, 50);
}

// A connection the server dropped (a restart, a terminated backend): the
// first attempt at a number opens afresh, as every statement's repeats do,
// and counts; it does not fail 101 times on the dead connection and take
// the fallback.
TEST_P(DbServerTest, ANumberDrawnAfterALostConnectionCounts)
{
    auto db = openDb();
    rawExec(QStringLiteral("UPDATE counters SET unique_id = 41"));
    EXPECT_EQ(mdlDatabase::GetUniqueId(*db), 42);
    const QString pid = db->OpenRecordset(QStringLiteral("SELECT pg_backend_pid() AS p"))->Fields(0).toText();
    rawExec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    waitFor([&] { return rawValue(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)) == "0"; },
            20000);
    mdlZLErrorLogging::OwnLogQueue().clear();
    EXPECT_EQ(mdlDatabase::GetUniqueId(*db), 43);
    EXPECT_EQ(logCount(QStringLiteral("Get_Unique2 warning:")), 0) << log().join('\n').toStdString();
    EXPECT_EQ(logCount(QStringLiteral("Warning - DbObject.OpenRecordset: 3151 ")), 1) << log().join('\n').toStdString();
    // The lines every repeat of the data layer writes.
    const QStringList l = log();
    const qsizetype lost = l.indexOf(QRegularExpression(QStringLiteral(".*Warning - DbObject\\.OpenRecordset: 3151 .* - Retrying\\.\\.\\.$")));
    ASSERT_GE(lost, 0) << l.join('\n').toStdString();
    EXPECT_TRUE(l.value(lost + 1).contains(QStringLiteral("DAO: "))) << l.join('\n').toStdString();
    EXPECT_TRUE(l.value(lost + 2).contains(QStringLiteral("SQL: UPDATE \"counters\""))) << l.join('\n').toStdString();
    EXPECT_TRUE(l.value(lost + 3).contains(QStringLiteral("DB open recordset retry succeeded"))) << l.join('\n').toStdString();
    EXPECT_NE(db->OpenRecordset(QStringLiteral("SELECT pg_backend_pid() AS p"))->Fields(0).toText(), pid);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT unique_id FROM counters")), QStringLiteral("43"));
}

// A loss met by a single attempt (ExecuteOnce raises it as it is) leaves the
// driver's connection closed: the next statement that is not run through
// the frame's own check (the number's lock wait is set first) is a lost
// connection too, opened afresh, not an error without a text that draws
// the number 101 times in vain and takes the fallback.
TEST_P(DbServerTest, AConnectionTheDriverClosedAfterALossIsOpenedAfresh)
{
    auto db = openDb();
    rawExec(QStringLiteral("UPDATE counters SET unique_id = 41"));
    const QString pid = db->OpenRecordset(QStringLiteral("SELECT pg_backend_pid() AS p"))->Fields(0).toText();
    rawExec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    waitFor([&] { return rawValue(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)) == "0"; },
            20000);
    EXPECT_EQ(ErrorOf([&] { db->ExecuteOnce(QStringLiteral("SELECT 1")); }), 3151);
    mdlZLErrorLogging::OwnLogQueue().clear();
    EXPECT_EQ(mdlDatabase::GetUniqueId(*db), 42) << log().join('\n').toStdString();
    EXPECT_EQ(logCount(QStringLiteral("Get_Unique2 warning:")), 0) << log().join('\n').toStdString();
    EXPECT_EQ(logCount(QStringLiteral("Warning - DbObject.OpenRecordset: 3151 ")), 1) << log().join('\n').toStdString();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT unique_id FROM counters")), QStringLiteral("42"));
}

TEST_P(DbObjectTest, OpeningFailures)
{
    if (pg()) {
        struct Row {
            QString text;
            int number;
            const char* description;
        } rows[] = {
            {QStringLiteral("host=127.0.0.1 port"), 3001, "Invalid argument in connection string"},
            {QStringLiteral("nosuchoption=1"), 3001, "Invalid argument in connection string"},
            {QString(connectionText()).replace(QRegularExpression(QStringLiteral("password=\\S+")),
                                               QStringLiteral("password=wrong")),
             3031, nullptr},
        };
        for (const Row& r : rows) {
            writeFile(dbDir() + QStringLiteral("SqlServerConnectionString.txt"), r.text.toUtf8());
            mdlZLErrorLogging::OwnLogQueue().clear();
            ctx().ErrorCount = ctx().ErrorStage = 0;
            DBObject db;
            try {
                db.OpenDb(3, false);
                ADD_FAILURE() << r.text.toStdString();
            } catch (const ZlError& e) {
                EXPECT_EQ(e.number, r.number);
                if (r.description) {
                    EXPECT_EQ(e.description, QString::fromUtf8(r.description));
                }
            }
            EXPECT_EQ(logCount(QStringLiteral("Warning - DbObject.OpenDb:")), 0) << "never repeated";
            EXPECT_EQ(ctx().ErrorCount, 100);
            EXPECT_EQ(ctx().ErrorStage, 100);
            EXPECT_FALSE(db.IsOpen());
        }
        // The file's text with line breaks reads as one line.
        writeFile(dbDir() + QStringLiteral("SqlServerConnectionString.txt"),
                  QString(connectionText()).replace(QLatin1Char(' '), QStringLiteral("\r\n")).toUtf8() + "\r\n");
        DBObject db;
        EXPECT_TRUE(db.OpenDb(1, true));
        EXPECT_TRUE(ctx().SqlServerMode);
        EXPECT_TRUE(ctx().PassThroughMode);
    } else {
        closeRaw();
        for (const char* f : {"zephlink.mdb", "zephlink.mdb-wal", "zephlink.mdb-shm"})
            QFile::remove(dbDir() + QLatin1String(f));
        DBObject db;
        EXPECT_EQ(ErrorOf([&] { db.OpenDb(1, false); }), 3024);
        EXPECT_EQ(logCount(QStringLiteral("Warning - DbObject.OpenDb: 3024 ")), 1);
        EXPECT_FALSE(QFile::exists(dbDir() + QStringLiteral("zephlink.mdb"))) << "opening never creates";
        writeFile(dbDir() + QStringLiteral("zephlink.mdb"), QByteArray(4096, 'x'));
        EXPECT_EQ(ErrorOf([&] { db.OpenDb(0, false); }), 3049);
        EXPECT_FALSE(ctx().SqlServerMode);
    }
}

TEST_P(DbObjectTest, RepeatFrameGivesUpAfterFourWarnings)
{
    auto db = openDb();
    ctx().DB_Retries = 3;
    EXPECT_EQ(ErrorOf([&] { db->Execute(QStringLiteral("UPDATE [nosuch] SET [password] = 'secret'")); }), 3078);
    EXPECT_EQ(logCount(QStringLiteral("Warning - DbObject.Execute: 3078 ")), 4);
    EXPECT_EQ(logCount(QStringLiteral("DAO: ")), 4) << log().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(logCount(QStringLiteral("SQL: UPDATE [nosuch] SET [password] = '***'")), 4);
    EXPECT_EQ(logCount(QStringLiteral("secret")), 0);
    EXPECT_EQ(ctx().ErrorCount, 100);
    EXPECT_EQ(ctx().ErrorStage, 100);

    mdlZLErrorLogging::OwnLogQueue().clear();
    EXPECT_EQ(ErrorOf([&] { db->OpenRecordset(QStringLiteral("SELECT * FROM [nosuch]")); }), 3078);
    EXPECT_EQ(logCount(QStringLiteral("Warning - DbObject.OpenRecordset: 3078 ")), 4);
    EXPECT_EQ(ErrorOf([&] { db->ExecuteRA(QStringLiteral("DELETE FROM [nosuch]")); }), 3078);
    EXPECT_EQ(logCount(QStringLiteral("Warning - DbObject.ExecuteRA: 3078 ")), 4);
    // FailOnFirstError: no warning at all.
    EXPECT_EQ(ErrorOf([&] { db->BulkExecute({QStringLiteral("DELETE FROM [nosuch]")}, true, 30); }), 3078);
    EXPECT_EQ(logCount(QStringLiteral("Warning - DbObject.BulkExecute:")), 0);
    // Blank statements run nothing and open nothing.
    DBObject closed;
    closed.Execute(QStringLiteral(" \t\r\n"));
    EXPECT_EQ(closed.ExecuteRA(QStringLiteral("  ")), 0);
    EXPECT_FALSE(closed.IsOpen());
}

TEST_P(DbObjectTest, QuotedTextCannotBreakOut)
{
    auto db = openDb();
    const QString nasty[] = {
        QStringLiteral("O'Brien'); DROP TABLE \"users\"; --"),
        QStringLiteral("back\\slash\\"),
        QStringLiteral("\\'; DELETE FROM users; --"),
        QStringLiteral("50%_off"),
        QStringLiteral("500 off"),
        QStringLiteral("nul") + QChar(0) + QStringLiteral("here"),
        QStringLiteral("Zo\u00eb \u2603 ''"),
    };
    for (const QString& v : nasty) {
        db->Execute(QStringLiteral("INSERT INTO [users] ([user], [full_name]) VALUES (") + mdlDatabase::SqlText(v) +
                    QStringLiteral(",") + mdlDatabase::SqlText(v) + QStringLiteral(")"));
        QString expected = v;
        expected.remove(QChar(0));
        auto rs = db->OpenRecordset(QStringLiteral("SELECT [full_name] FROM [users] WHERE [user] = ?"), 8, true, true,
                                    -1, {expected});
        ASSERT_FALSE(rs->Eof()) << v.toStdString();
        EXPECT_EQ(rs->Fields(QStringLiteral("full_name")).toText(), expected);
    }
    EXPECT_TRUE(db->Tables().contains(QStringLiteral("users")));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM users")), QStringLiteral("7"));
    auto like = db->OpenRecordset(QStringLiteral("SELECT [user] FROM [users] WHERE [user] LIKE") +
                                  mdlDatabase::SqlLike(QStringLiteral("50%_off")));
    ASSERT_EQ(like->RecordCount(), 1);
    EXPECT_EQ(like->Fields(QStringLiteral("USER")).toText(), QStringLiteral("50%_off"));
    auto wild = db->OpenRecordset(QStringLiteral("SELECT [user] FROM [users] WHERE [user] LIKE '50?off'"));
    EXPECT_EQ(wild->RecordCount(), 0);
    wild = db->OpenRecordset(QStringLiteral("SELECT [user] FROM [users] WHERE [user] LIKE '50*off'"));
    EXPECT_EQ(wild->RecordCount(), 2);
    auto caseBlind = db->OpenRecordset(QStringLiteral("SELECT [user] FROM [users] WHERE [user] LIKE") +
                                       mdlDatabase::SqlLike(QStringLiteral("o'brien*")));
    EXPECT_EQ(caseBlind->RecordCount(), 1);
}

TEST_P(DbObjectTest, QueryObjectRowsReadBackExactly)
{
    auto db = openDb();
    const QString carrier = QStringLiteral("O'Brien'); DROP TABLE \"users\"; --");
    for (const QString& pin : {QStringLiteral("50%_off"), QStringLiteral("500 off")}) {
        QueryObject q;
        db->Execute(q.Build(1, QStringLiteral("messages"),
                            {VbValue(QStringLiteral("carrier")), VbValue(carrier), VbValue(QStringLiteral("pin")),
                             VbValue(pin), VbValue(QStringLiteral("sent")), VbValue(false),
                             VbValue(QStringLiteral("date_time_requested")),
                             VbValue(QDateTime(QDate(1899, 12, 30), QTime(0, 0)))}));
    }
    EXPECT_TRUE(db->Tables().contains(QStringLiteral("users")));
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM [messages] WHERE [pin] LIKE") +
                                mdlDatabase::SqlLike(QStringLiteral("50%_off")));
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Fields(QStringLiteral("carrier")).toText(), carrier);
    EXPECT_EQ(rs->Fields(QStringLiteral("sent")).type(), VbValue::vbBoolean);
    EXPECT_EQ(rs->Fields(QStringLiteral("date_time_requested")).type(), VbValue::vbDate);
    EXPECT_EQ(rs->Fields(QStringLiteral("date_time_requested")).toCDate()->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
              QStringLiteral("1899-12-30 00:00:00"));
    EXPECT_TRUE(rs->Fields(QStringLiteral("user")).isNull());
    EXPECT_EQ(rs->Fields(QStringLiteral("priority")).toCLng(), 100);
}

// A row written with its values bound reads back as the one written with
// literals, and a bound key finds the row a hostile key names.
TEST_P(DbObjectTest, BoundAndLiteralStatementsWriteTheSameRow)
{
    auto db = openDb();
    const QString carrier = QStringLiteral("O'Brien'); DROP TABLE \"users\"; --");
    const auto fill = [&](QueryObject& q, const QString& pin) {
        q.Clear();
        q.QueryType = 1;
        q.TableName = QStringLiteral("messages");
        q.Add(QStringLiteral("pin"), VbValue(pin));
        q.Add(QStringLiteral("carrier"), VbValue(carrier));
        q.Add(QStringLiteral("message"), VbValue(QString()));
        q.Add(QStringLiteral("sent"), VbValue(true));
        q.Add(QStringLiteral("lock"), VbValue::Null(), 11);
        q.Add(QStringLiteral("priority"), VbValue(qint32(7)));
        q.Add(QStringLiteral("date_time_requested"), VbValue(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))));
    };
    QueryObject literal, bound;
    fill(literal, QStringLiteral("lit"));
    db->Execute(literal.Build());
    fill(bound, QStringLiteral("it's"));
    QVariantList params;
    const QString sql = bound.BuildBound(params);
    EXPECT_EQ(params.size(), 7);
    EXPECT_FALSE(sql.contains(QStringLiteral("O'Brien")));
    db->Execute(sql, -1, params);
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM [messages] ORDER BY [pin]"));
    ASSERT_EQ(rs->RecordCount(), 2);
    QList<VbValue> first;
    for (int i = 0; i < rs->FieldCount(); ++i)
        first << rs->Fields(i);
    rs->MoveNext();
    for (int i = 0; i < rs->FieldCount(); ++i) {
        const QString name = rs->FieldName(i);
        if (name == QLatin1String("pin") || name == QLatin1String("message_id"))
            continue;
        EXPECT_EQ(rs->Fields(i).type(), first[i].type()) << name.toStdString();
        EXPECT_EQ(rs->Fields(i).toText(), first[i].toText()) << name.toStdString();
    }
    QueryObject update;
    update.Clear();
    update.QueryType = 0;
    update.TableName = QStringLiteral("messages");
    update.Add(QStringLiteral("priority"), VbValue(qint32(3)));
    update.Where = QStringLiteral("[pin] = ?");
    const QString updateSql = update.BuildBound(params, {QStringLiteral("it's")});
    EXPECT_EQ(params, QVariantList({qint64(3), QStringLiteral("it's")}));
    EXPECT_EQ(db->ExecuteRA(updateSql, -1, params), 1);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT priority FROM messages WHERE pin = 'lit'")), QStringLiteral("7"));
    EXPECT_TRUE(db->Tables().contains(QStringLiteral("users")));
}

TEST_P(DbObjectTest, UpdatableRecordSetWritesItsRow)
{
    auto db = openDb();
    db->Execute(QStringLiteral("INSERT INTO [probe] ([code], [name], [flag]) VALUES ('a', 'one', FALSE)"));
    db->Execute(QStringLiteral("INSERT INTO [probe] ([code], [name], [flag]) VALUES ('b', 'two', FALSE)"));
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM [probe] WHERE [code] = 'b'"), 2, false, false);
    ASSERT_TRUE(rs->Updatable());
    EXPECT_FALSE(rs->HasField(QStringLiteral("zl_row_identity")));
    rs->Edit();
    rs->SetField(QStringLiteral("Name"), VbValue(QStringLiteral("deux")));
    rs->SetField(QStringLiteral("flag"), VbValue(true));
    rs->SetField(QStringLiteral("stamp"), VbValue(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))));
    rs->Update();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT name FROM probe WHERE code = 'b'")), QStringLiteral("deux"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT name FROM probe WHERE code = 'a'")), QStringLiteral("one"));
    EXPECT_TRUE(rawValue(QStringLiteral("SELECT stamp FROM probe WHERE code = 'b'")).startsWith(QStringLiteral("2024-03-05")));
    // A second update of the same row still finds it (PostgreSQL moves it).
    rs->Edit();
    rs->SetField(QStringLiteral("name"), VbValue(QStringLiteral("drei")));
    rs->Update();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT name FROM probe WHERE code = 'b'")), QStringLiteral("drei"));
    // A row gone meanwhile is a lost update.
    rawExec(QStringLiteral("DELETE FROM probe WHERE code = 'b'"));
    rs->Edit();
    rs->SetField(QStringLiteral("name"), VbValue(QStringLiteral("x")));
    EXPECT_EQ(ErrorOf([&] { rs->Update(); }), 3197);
    // Read-only and joined sets cannot be edited.
    auto ro = db->OpenRecordset(QStringLiteral("SELECT * FROM [probe]"), 8);
    EXPECT_FALSE(ro->Updatable());
    std::unique_ptr<RecordSet> open = db->OpenRecordset(QStringLiteral("SELECT * FROM [probe]"));
    EXPECT_TRUE(db->RsIsOpen(open.get()));
    mdlDatabase::CloseRecordset(db.get(), open);
    EXPECT_EQ(open, nullptr);
    EXPECT_EQ(ErrorOf([&] { ro->MoveNext(); ro->Fields(QStringLiteral("name")); }), 3021);
}

TEST_P(DbObjectTest, TransactionNumbers)
{
    auto db = openDb();
    struct Row {
        int start;
        QList<int> draws;
        int stored;
    } rows[] = {
        {0, {1, 2}, 2},
        {1999999999, {2000000000, 1}, 1},
        {-5, {1}, 1},
    };
    // A lazy count (no sync of its own) counts the same way.
    for (const DBObject::Commit commit : {DBObject::Commit::Durable, DBObject::Commit::Lazy}) {
        SCOPED_TRACE(commit == DBObject::Commit::Lazy ? "lazy" : "durable");
        for (const Row& r : rows) {
            rawExec(QStringLiteral("UPDATE counters SET unique_id = %1").arg(r.start));
            QList<int> got;
            for (int i = 0; i < r.draws.size(); ++i)
                got << mdlDatabase::GetUniqueId(*db, commit);
            EXPECT_EQ(got, r.draws) << r.start;
            EXPECT_EQ(rawValue(QStringLiteral("SELECT unique_id FROM counters")).toInt(), r.stored);
        }
    }
    // No row: every attempt fails, the number comes from the upper half.
    rawExec(QStringLiteral("DELETE FROM counters"));
    for (const DBObject::Commit commit : {DBObject::Commit::Durable, DBObject::Commit::Lazy}) {
        const qint32 n = mdlDatabase::GetUniqueId(*db, commit);
        EXPECT_GE(n, 1000000000);
        EXPECT_LT(n, 2000000000);
    }
    EXPECT_EQ(logCount(QStringLiteral("Get_Unique2 warning: 3021 ")), 202);
}

// A counters row another program holds through every attempt: each attempt
// fails within the engine's wait of one statement (one warning line each, no
// repeats), the number is the random fallback, and the row is untouched
// until the holder lets go.
TEST_P(DbObjectTest, AHeldCounterFailsEachAttemptWithoutRepeats)
{
    mdlDatabase::SetEngineOptions(10, 2);  // a busy time-out of 20 ms
    auto db = openDb();
    rawExec(QStringLiteral("UPDATE counters SET unique_id = 41"));
    QSqlDatabase holder = raw();
    QSqlQuery hold(holder);
    if (pg()) {
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(hold.exec(QStringLiteral("SELECT * FROM \"counters\" FOR UPDATE")));
    } else {
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
        ASSERT_TRUE(hold.exec(QStringLiteral("UPDATE \"counters\" SET \"unique_id\" = \"unique_id\"")));
    }
    hold.finish();
    // The holder lets go when the draws are done, or at the latest after a
    // while, so that draws that wait for the lock end (with a counted number).
    const QVariant handle = holder.driver()->handle();
    const bool sqlite = qstrcmp(handle.typeName(), "sqlite3*") == 0;
    std::promise<void> drawn;
    std::thread letGo([&, done = drawn.get_future()] {
        done.wait_for(std::chrono::seconds(20));
        if (sqlite)
            sqlite3_exec(*static_cast<sqlite3* const*>(handle.constData()), "ROLLBACK", nullptr, nullptr, nullptr);
        else
            PQclear(PQexec(*static_cast<PGconn* const*>(handle.constData()), "ROLLBACK"));
    });
    QList<qint32> got;
    QElapsedTimer took;
    took.start();
    for (const DBObject::Commit commit : {DBObject::Commit::Durable, DBObject::Commit::Lazy})
        got << mdlDatabase::GetUniqueId(*db, commit);
    const qint64 ms = took.elapsed();
    drawn.set_value();
    letGo.join();
    for (const qint32 n : got) {
        EXPECT_GE(n, 1000000000);
        EXPECT_LT(n, 2000000000);
    }
    // 202 single statements: the repeats would make them five times as many.
    EXPECT_LT(ms, 12000);
    EXPECT_EQ(logCount(QStringLiteral("Get_Unique2 warning: 3260 ")), 202);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT unique_id FROM counters")), QStringLiteral("41"));
    EXPECT_EQ(mdlDatabase::GetUniqueId(*db), 42);
    mdlDatabase::SetEngineOptions(10, 50);
}

TEST_P(DbObjectTest, ClaimIsWonOnce)
{
    auto db = openDb();
    rawExec(QStringLiteral("INSERT INTO messages (carrier) VALUES ('c1')"));
    const qint32 id = rawValue(QStringLiteral("SELECT message_id FROM messages")).toInt();
    DBObject other;
    other.OpenDb(1, false);
    EXPECT_TRUE(mdlDatabase::ClaimMessage(*db, id, 3));
    EXPECT_FALSE(mdlDatabase::ClaimMessage(other, id, 4));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT dialer FROM messages")), QStringLiteral("3"));
    EXPECT_FALSE(mdlDatabase::ClaimMessage(*db, id + 1000, 3));
}

TEST_P(DbObjectTest, TransactionRunsWholeAgain)
{
    auto db = openDb();
    int runs = 0;
    db->Transaction([&] {
        ++runs;
        db->Execute(QStringLiteral("INSERT INTO [probe] ([code], [name]) VALUES ('t', 'n')"));
        if (runs == 1)
            db->Execute(QStringLiteral("INSERT INTO [nosuch] VALUES (1)"));
    });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM probe")), QStringLiteral("1"));
    EXPECT_EQ(logCount(QStringLiteral("DB execute retry succeeded")), 1);
}

TEST_P(DbObjectTest, LockFileAndSchemaReader)
{
    auto db = openDb();
    if (!pg()) {
        EXPECT_FALSE(mdlDatabase::LockFileGone());
        db->CloseDb();
        EXPECT_TRUE(mdlDatabase::LockFileGone());
        // Made again under a loose umask, it is still owner and group only.
        const QByteArray lockFile = QFile::encodeName(ctx().DB_Dir + QStringLiteral("zephlink.ldb"));
        ASSERT_EQ(::unlink(lockFile.constData()), 0);
        const mode_t before = ::umask(022);
        db->OpenDb(1, false);
        ::umask(before);
        struct stat st {};
        ASSERT_EQ(::stat(lockFile.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << std::oct << (st.st_mode & 07777);
        EXPECT_FALSE(mdlDatabase::LockFileGone());
    }
    const auto cols = db->Columns(QStringLiteral("probe"));
    ASSERT_GE(cols.size(), 3);
    EXPECT_EQ(cols[0].name, QStringLiteral("id"));
    EXPECT_TRUE(cols[0].primaryKey);
    EXPECT_EQ(cols[2].name, QStringLiteral("name"));
    EXPECT_EQ(cols[2].size, 5);
    EXPECT_TRUE(cols[2].notNull);
    bool unique = false;
    for (const auto& ix : db->Indexes(QStringLiteral("probe")))
        unique |= ix.unique && ix.columns == QStringList{QStringLiteral("code")};
    EXPECT_TRUE(unique);
    EXPECT_EQ(ErrorOf([&] { db->UpdateDbPassword(QStringLiteral("x")); }), 3251);
    mdlDatabase::TakeStartOffset(*db);
    EXPECT_LT(std::abs(ctx().ServerTimeOffset), 5.0 / 86400);
}

// The engine's lock file is opened inside the database folder as opened and
// only as the lock itself: a link at its name (one that leads nowhere would
// have its target made), a FIFO (the open would wait for a writer) or a
// second name of another file (a flock would hold that file) opens no
// database, with the file's line, makes nothing where a link leads, and is
// not taken for a free lock. A missing one is made afresh, 0640.
TEST_P(DbObjectTest, TheEngineLockIsOnlyALockFileOfItsOwn)
{
    if (pg())
        GTEST_SKIP() << "the lock file is SQLite's";
    auto db = openDb();
    db->CloseDb();
    const QString lock = ctx().DB_Dir + QStringLiteral("zephlink.ldb");
    const QByteArray native = QFile::encodeName(lock);
    const QString target = path(QStringLiteral("elsewhere/made"));
    ASSERT_TRUE(FixtureModes::Folder(path(QStringLiteral("elsewhere"))));
    writeFile(path(QStringLiteral("elsewhere/other")), "another file");
    struct Case {
        const char* what;
        std::function<bool()> plant;
        const char* why;
    } cases[] = {
        {"a link that leads nowhere", [&] { return ::symlink(QFile::encodeName(target).constData(), native.constData()) == 0; },
         "is a link"},
        {"a link to another file",
         [&] { return ::symlink(QFile::encodeName(path(QStringLiteral("elsewhere/other"))).constData(), native.constData()) == 0; },
         "is a link"},
        {"a FIFO", [&] { return ::mkfifo(native.constData(), 0640) == 0; }, "is no regular file"},
        {"a second name of another file",
         [&] { return ::link(QFile::encodeName(path(QStringLiteral("elsewhere/other"))).constData(), native.constData()) == 0; },
         "has more than one name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::unlink(native.constData()), 0);
        ASSERT_TRUE(c.plant());
        auto opened = std::async(std::launch::async, [&] {
            DBObject other;
            try {
                other.OpenDb(0, false);
                return QString();
            } catch (const ZlError& e) {
                return e.description;
            }
        });
        if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // A writer lets a reader held on the FIFO go, so the test ends.
            const int release = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
            opened.wait();
            ::close(release);
            FAIL() << "the open waited on the lock file";
        }
        const QString refusal = opened.get();
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("File %1 - passed over: %2 (").arg(QLatin1String(c.why), lock)))
            << refusal.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_FALSE(mdlDatabase::LockFileGone());
    }
    ASSERT_EQ(::unlink(native.constData()), 0);
    EXPECT_TRUE(mdlDatabase::LockFileGone());
    const mode_t before = ::umask(002);
    EXPECT_TRUE(db->OpenDb(1, false));
    ::umask(before);
    struct stat st {};
    ASSERT_EQ(::lstat(native.constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_FALSE(mdlDatabase::LockFileGone());
}

// The connection file names the server every program logs into: another
// account's words at its name (each planting of the table) are never
// believed, and whoever put a file there asked for a server: no database
// opens, the folder's SQLite file (the SQLite fixture's, there beside it) no
// more than the server. The open fails with 70 and the file's own line, which
// is in the log once however often the program opens. The sound file still
// opens the server.
TEST_P(DbObjectTest, APassedOverConnectionFileOpensNoDatabase)
{
    const QString file = dbDir() + ConnectionFile::Name();
    // Another server for the SQLite folder; the test's own for the server's.
    const QByteArray words = pg() ? connectionText().toUtf8() : (clusterConnInfo() + " dbname=postgres").toUtf8();
    if (!pg()) {
        ASSERT_FALSE(clusterConnInfo().isEmpty());
        ASSERT_TRUE(QFileInfo(dbDir() + QStringLiteral("zephlink.mdb")).isFile());
    }
    for (const Plantings::Planting& p : Plantings::All()) {
        SCOPED_TRACE(p.what);
        ASSERT_TRUE(Plantings::Remove(file));
        ASSERT_TRUE(p.plant(file, words));
        mdlZLErrorLogging::OwnLogQueue().clear();
        for (int open = 0; open < 2; ++open) {
            DBObject db;
            int number = 0;
            QString description;
            QString source;
            bool opened = false;
            try {
                opened = db.OpenDb(0, false);
            } catch (const ZlError& e) {
                number = e.number;
                description = e.description;
                source = e.source;
            }
            EXPECT_FALSE(opened);
            EXPECT_EQ(number, 70);
            EXPECT_TRUE(description.startsWith(Plantings::Line(p, file))) << description.toStdString();
            EXPECT_TRUE(description.contains(QStringLiteral("; fix: "))) << description.toStdString();
            EXPECT_EQ(source, file);
            EXPECT_TRUE(db.DbFile().isEmpty());
            db.CloseDb();
        }
        EXPECT_FALSE(ConnectionFile::Present(dbDir()));
        EXPECT_FALSE(ConnectionFile::DatabaseIn(dbDir()));
        EXPECT_EQ(logCount(Plantings::Line(p, file)), 1) << log().join(QLatin1Char('\n')).toStdString();
    }
    ASSERT_TRUE(Plantings::Remove(file));
    writeFile(file, words + "\r\n");
    DBObject db;
    EXPECT_TRUE(db.OpenDb(0, false));
    EXPECT_TRUE(ctx().SqlServerMode);
    EXPECT_TRUE(db.DbFile().isEmpty());
    EXPECT_TRUE(ConnectionFile::Present(dbDir()));
}

// A connection file of ours whose text is empty or blanks only names no
// server (the driver's defaults would name one nobody chose): the folder's
// SQLite file is the database, and a line says so, once for the program.
TEST_P(DbObjectTest, ABlankConnectionFileLeavesTheSqliteFile)
{
    if (pg())
        GTEST_SKIP() << "the SQLite file's folder";
    const QString file = dbDir() + ConnectionFile::Name();
    const QString line =
        QStringLiteral("File holds no connection text - the SQLite database of its folder is used: ") + file;
    mdlZLErrorLogging::OwnLogQueue().clear();
    for (const QByteArray& text : {QByteArray(), QByteArray(" \r\n\t\r\n  ")}) {
        SCOPED_TRACE(text.toStdString());
        ASSERT_TRUE(Plantings::Remove(file));
        writeFile(file, text);
        for (int open = 0; open < 2; ++open) {
            DBObject db;
            EXPECT_TRUE(db.OpenDb(0, false));
            EXPECT_FALSE(ctx().SqlServerMode);
            EXPECT_EQ(db.DbFile(), dbDir() + QStringLiteral("zephlink.mdb"));
            db.CloseDb();
        }
        EXPECT_FALSE(ConnectionFile::Present(dbDir()));
        EXPECT_TRUE(ConnectionFile::DatabaseIn(dbDir()));
    }
    EXPECT_EQ(logCount(line), 1) << log().join(QLatin1Char('\n')).toStdString();
}

// A connection file of ours that cannot be read names no server: the open
// fails with the system's error for the file, and no server is logged into
// (the driver's defaults would name one nobody chose). A folder that cannot
// be opened holds no file at all: its open fails for the folder, named with
// its own cause. The same on either engine's folder.
TEST_P(DbObjectTest, AConnectionFileThatCannotBeReadOpensNoServer)
{
    const QString plain = path(QStringLiteral("plain"));
    writeFile(plain, "not a folder");
    const struct {
        const char* what;
        std::function<bool()> make;  // false when the account cannot make it
        int err;
        QString folder;
    } cases[] = {
        // The way to the folder holds a file: the folder cannot be opened.
        {"a file on the way to its folder", [] { return true; }, EPERM, plain + QStringLiteral("/db/")},
        {"a file the service may not read",
         [&] {
             if (::geteuid() == 0)
                 return false;
             writeFile(dbDir() + ConnectionFile::Name(), clusterConnInfo().toUtf8());
             return ::chmod(QFile::encodeName(dbDir() + ConnectionFile::Name()).constData(), 0) == 0;
         },
         EACCES, dbDir()},
    };
    const QString before = ctx().DB_Dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.make())
            continue;  // root reads every file
        ctx().DB_Dir = c.folder;
        DBObject db;
        int number = 0;
        QString source;
        try {
            db.OpenDb(0, false);
        } catch (const ZlError& e) {
            number = e.number;
            source = e.source;
        }
        EXPECT_EQ(number, ZlErrorNumberForErrno(c.err));
        EXPECT_EQ(source, c.err == EPERM ? c.folder : ConnectionFile::PathIn(c.folder));
        EXPECT_TRUE(db.DbFile().isEmpty());
        ctx().DB_Dir = before;
    }
}

ZL_DB_ENGINES(DbObjectTest);
INSTANTIATE_TEST_SUITE_P(Server, DbServerTest, ::testing::Values(SqlEngine::Postgres),
                         [](const auto&) { return std::string("PostgreSQL"); });

}  // namespace
