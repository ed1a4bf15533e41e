// The messages file on both engines: pending rows only or all of them, in
// request order; the import moves the transaction counter past the file's
// numbers, takes an empty date as none, passes over rows of unknown
// recipients, and takes a row of another installation that shares only an
// id for another message.
#include "ExchangeFixture.h"

#include "admin/exchange/MessagesFile.h"
#include "shared/exchange/PeopleColumns.h"

using namespace zladmin;

namespace {

class MessagesFile : public ExchangeFixture {};

TEST_P(MessagesFile, RoundTripCounterAndForeignIds)
{
    rawExec("DELETE FROM messages");
    rawExec("DELETE FROM users");
    rawExec("INSERT INTO users (\"user\") VALUES ('kim')");
    rawExec("INSERT INTO messages (\"user\", message, scheduled, sent, date_time_requested, \"transaction\") VALUES"
            " ('Kim', 'two\r\nlines \"q\"', FALSE, FALSE, '2026-01-02 10:00:00', 5000),"
            " ('kim', 'routed', TRUE, TRUE, '2026-01-01 10:00:00', 5001),"
            " ('gone', 'nobody', FALSE, FALSE, '2026-01-03 10:00:00', 900000)");
    QString f = folder();
    mdlZLAdmin::ExportMessagesOption = 2;
    export_messages(f);
    mdlZLAdmin::ExportMessagesOption = 3;
    const QByteArray pending = readFile(file("messages.csv"));
    EXPECT_EQ(pending.count("\r\n"), 4) << pending.constData();
    EXPECT_TRUE(pending.contains("\"kim\",\"\",\"two\\013\\010lines \\034q\\034\""));
    export_messages(f);
    EXPECT_EQ(ExchangeSummary, "2 Message records exported\r\n3 Message records exported\r\n");

    // Into an empty queue: the known recipient's rows come in, the counter
    // ends past the file's highest number.
    rawExec("DELETE FROM messages");
    rawExec("UPDATE counters SET unique_id = 10");
    mdlZLAdmin::ImportOption = 1;
    import_messages(f);
    EXPECT_EQ(rows("SELECT message FROM messages ORDER BY date_time_requested"),
              (QList<QStringList>{{"routed"}, {"two\r\nlines \"q\""}}));
    EXPECT_GE(rows("SELECT unique_id FROM counters")[0][0].toLongLong(), 900000 + 100);

    // A foreign row that shares only its id with a stored one is another
    // message: both stay. Its empty send time is no date, not an error.
    const QString id = rows("SELECT message_id FROM messages WHERE message = 'routed'")[0][0];
    writeFile(file("messages.csv"),
              pending.left(pending.indexOf("\r\n", 6) + 2) +
                  QStringLiteral("\"kim\",\"\",\"foreign\",\"\",\"2025-05-05 05:05:05\",\"\",\"\",#FALSE#,#FALSE#,"
                                 "\"\",\"\",#FALSE#,0,0,\"\",0,%1,\"\",77,0,\"\",\"\",\"\",\"\",\"\",0\r\n")
                      .arg(id)
                      .toUtf8());
    import_messages(f);
    EXPECT_EQ(rows("SELECT message FROM messages ORDER BY date_time_requested"),
              (QList<QStringList>{{"foreign"}, {"routed"}, {"two\r\nlines \"q\""}}));
}

// The id is the one 64-bit number of the file: one past that range refuses
// the file as any number its column cannot hold, the row named by its
// request time.
TEST_P(MessagesFile, AnIdPastItsColumnRefusesTheFile)
{
    rawExec("DELETE FROM messages");
    rawExec("INSERT INTO users (\"user\") VALUES ('kim')");
    QStringList header;
    for (const QString& h : exchange::MessageColumns().Headers())
        header << "\"" + h + "\"";
    writeFile(file("messages.csv"),
              "1000\r\n" + header.join(',').toUtf8() +
                  "\r\n\"kim\",\"\",\"far\",\"\",\"2025-05-05 05:05:05\",\"\",\"\",#FALSE#,#FALSE#,"
                  "\"\",\"\",#FALSE#,0,0,\"\",0,1e300,\"\",77,0,\"\",\"\",\"\",\"\",\"\",0\r\n");
    prompt->answer("Errors Importing Messages", ZlAnswer::OK);
    mdlZLAdmin::ImportOption = 1;
    QString f = folder();
    import_messages(f);
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(prompt->boxes[0].text,
              "Errors encountered during import. First error occurred near: 2025-05-05 05:05:05\r\nOverflow");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM messages"), (QList<QStringList>{{"0"}}));
}

}  // namespace

ZL_DB_ENGINES(MessagesFile);
