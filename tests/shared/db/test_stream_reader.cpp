// The streaming forward reader on both engines: rows and value kinds as a
// record set gives them, bound values, statements on the same object while
// the stream is open, a read-only second connection, errors before and after
// the first row, and memory that stays flat over many rows.
#include "support/DbTest.h"
#include "support/ErrorOf.h"
#include "support/ProcMemory.h"

#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/process/ProcessContext.h"


namespace {

class StreamReaderTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ctx().pauseHook = [](double) {};
    }
    void fill(DBObject& db, int n)
    {
        db.Transaction([&] {
            for (int i = 0; i < n; ++i)
                db.Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"carrier\", \"message\", \"sent\", "
                                          "\"dialer\", \"date_time_requested\") VALUES (?, ?, ?, ?, ?, ?)"),
                           -1,
                           {QStringLiteral("u%1").arg(i % 7), i % 3 ? QVariant(QStringLiteral("fil")) : QVariant(),
                            QStringLiteral("text %1 'q'").arg(i), i % 2 == 0, i % 16,
                            QDateTime(QDate(2026, 3, 8), QTime(0, 0)).addSecs(i * 61)});
        });
    }
};

TEST_P(StreamReaderTest, RowsAsTheRecordSetGivesThem)
{
    auto db = openDb();
    fill(*db, 40);
    const QString qry = QStringLiteral("SELECT \"message_id\", \"user\", \"carrier\", \"message\", \"sent\", \"dialer\", "
                                       "\"date_time_requested\" FROM \"messages\" WHERE \"user\" = ? "
                                       "ORDER BY \"message_id\"");
    auto rs = db->OpenRecordset(qry, 8, true, true, -1, {QStringLiteral("U3")});
    QStringList expected, streamed;
    auto line = [](auto&& get) {
        QStringList cells;
        for (const char* f : {"message_id", "USER", "carrier", "message", "sent", "dialer", "date_time_requested"}) {
            const VbValue v = get(QString::fromLatin1(f));
            cells << QString::number(v.type()) + QLatin1Char('=') + v.toText();
        }
        return cells.join(QLatin1Char('|'));
    };
    for (; !rs->Eof(); rs->MoveNext())
        expected << line([&](const QString& f) { return rs->Fields(f); });
    const qint64 n = db->ReadForward(qry, [&](const StreamRow& row) {
        streamed << line([&](const QString& f) { return row.Fields(f); });
    }, {QStringLiteral("U3")});
    EXPECT_EQ(n, 6);
    EXPECT_EQ(streamed, expected);
    ASSERT_FALSE(streamed.isEmpty());
    // Null carrier, a yes/no value and a date, as the record set has them.
    EXPECT_TRUE(streamed[0].contains(QStringLiteral("|1=|")));
    EXPECT_EQ(ErrorOf([&] {
                  db->ReadForward(qry, [](const StreamRow& row) { row.Fields(QStringLiteral("nope")); },
                                  {QStringLiteral("u3")});
              }),
              3265);
}

TEST_P(StreamReaderTest, OtherStatementsRunWhileStreamingAndTheStreamCannotWrite)
{
    auto db = openDb();
    fill(*db, 300);
    qint64 lookups = 0;
    const qint64 n = db->ReadForward(QStringLiteral("SELECT \"message_id\", \"user\" FROM \"messages\" ORDER BY \"message_id\""),
                                     [&](const StreamRow& row) {
                                         // A per-row lookup on the object's own connection (a full name map's miss).
                                         auto rs = db->OpenRecordset(QStringLiteral("SELECT count(*) AS n FROM \"messages\" WHERE \"user\" = ") +
                                                                     mdlDatabase::SqlText(row.Fields(QStringLiteral("user")).toText()));
                                         lookups += rs->Fields(QStringLiteral("n")).toCLng().value_or(0);
                                     });
    EXPECT_EQ(n, 300);
    EXPECT_GT(lookups, 300 * 40);
    // The stream's connection is read-only: a write through it fails and
    // changes nothing.
    EXPECT_NE(ErrorOf([&] { db->ReadForward(QStringLiteral("DELETE FROM \"messages\""), [](const StreamRow&) {}); }), 0);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT count(*) FROM \"messages\"")), QStringLiteral("300"));
}

TEST_P(StreamReaderTest, FailuresBeforeAndAfterTheFirstRow)
{
    auto db = openDb();
    fill(*db, 5);
    ctx().ErrorCount = ctx().ErrorStage = 0;
    // A statement the engine refuses is repeated and then raised as the
    // record set's would be, counters spent.
    EXPECT_EQ(ErrorOf([&] { db->ReadForward(QStringLiteral("SELECT \"nosuch\" FROM \"messages\""), [](const StreamRow&) {}); }),
              ErrorOf([&] { db->OpenRecordset(QStringLiteral("SELECT \"nosuch\" FROM \"messages\"")); }));
    EXPECT_EQ(ctx().ErrorCount, 100);
    // A failure inside the callback passes out unchanged, once: the rows are
    // not read again.
    int calls = 0;
    EXPECT_EQ(ErrorOf([&] {
                  db->ReadForward(QStringLiteral("SELECT \"message_id\" FROM \"messages\""), [&](const StreamRow&) {
                      if (++calls == 3)
                          throw ZlError(13, QStringLiteral("Type mismatch"), QString());
                  });
              }),
              13);
    EXPECT_EQ(calls, 3);
    // The object streams again afterwards, and after its connection was closed.
    EXPECT_EQ(db->ReadForward(QStringLiteral("SELECT \"message_id\" FROM \"messages\""), [](const StreamRow&) {}), 5);
    db->CloseDb();
    EXPECT_EQ(db->ReadForward(QStringLiteral("SELECT \"message_id\" FROM \"messages\""), [](const StreamRow&) {}), 5);
}

// Resident memory in kB, from /proc.
long residentKb() { return long(ProcStatusKiB("VmRSS")); }

TEST_P(StreamReaderTest, MemoryStaysFlatOverManyRows)
{
    auto db = openDb();
    // 60,000 rows of 1 kB each: kept whole they would take 60 MB.
    rawExec(pg() ? QStringLiteral("INSERT INTO \"messages\" (\"message\") SELECT repeat('x', 1000) FROM generate_series(1, 60000)")
                 : QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 60000) "
                                  "INSERT INTO \"messages\" (\"message\") SELECT replace(hex(zeroblob(500)), '0', 'x') FROM s"));
    closeRaw();
    const QString qry = QStringLiteral("SELECT \"message_id\", \"message\" FROM \"messages\"");
    // Warm the connection and the engine's caches first.
    db->ReadForward(qry + QStringLiteral(" WHERE \"message_id\" < 100"), [](const StreamRow&) {});
    const long before = residentKb();
    long peak = before;
    qint64 chars = 0;
    const qint64 n = db->ReadForward(qry, [&](const StreamRow& row) {
        chars += row.Fields(1).toText().size();
        if (row.Fields(0).toCLng().value_or(0) % 1000 == 0)
            peak = std::max(peak, residentKb());
    });
    EXPECT_EQ(n, 60000);
    EXPECT_EQ(chars, 60000LL * 1000);
    EXPECT_LT(peak - before, 20 * 1024) << "before " << before << " kB, peak " << peak << " kB";
}

ZL_DB_ENGINES(StreamReaderTest);

}  // namespace
