// The parts every reply reader shares: the cutting of a modem's listing into
// replies (a forged header line in a text, an index that is no number, the
// entry the size limit cut, an entry without its commas), the split of a
// filter's result, and the station-7 reply row with its 28 columns on both
// engines.
#include "support/SchemaDb.h"
#include "support/ZlTest.h"

#include "connector/core/ReplyRow.h"
#include "connector/replies/GsmListing.h"
#include "connector/replies/ReplyFilter.h"
#include "shared/db/mdlDatabase.h"
#include "shared/process/ProcessContext.h"

#include <QFileInfo>

namespace {

QString entry(int index, const QString& sender, const QString& text)
{
    return QStringLiteral("+CMGL: %1,\"REC UNREAD\",\"%2\",,\"26/12/19,10:00:00+00\"\r\n%3\r\n")
        .arg(index)
        .arg(sender, text);
}

TEST(GsmListingTest, EntriesIndexesAndCompleteness)
{
    struct Row {
        QString listing;
        bool cut;
        QStringList expect;  // index|deletable|sender|text
        bool complete;
    } rows[] = {
        {"\r\nOK\r\n", false, {}, true},
        {"\r\n" + entry(3, "+123", "Hello") + "\r\nOK\r\n", false, {"3|1|+123|Hello"}, true},
        {"\r\n" + entry(1, "+1", "two\r\nlines") + entry(2, "+2", "b") + "\r\nOK\r\n", false,
         {"1|1|+1|two\r\nlines", "2|1|+2|b"}, true},
        // A text line that looks like a header is an entry of its own, and
        // its index (no number) never goes back to the modem.
        {"\r\n" + entry(1, "+1", "a") + entry(2, "+2", "x\r\n+CMGL: 9;D+1900,x,y,z") + "\r\nOK\r\n", false,
         {"1|1|+1|a", "2|1|+2|x", "9;D+1900|0|y|"}, true},
        {"\r\n" + entry(-1, "+1", "neg") + "\r\nOK\r\n", false, {"-1|0|+1|neg"}, true},
        // The size limit cut the last entry: it stays for the next poll.
        {"\r\n" + entry(1, "+1", "a") + "+CMGL: 2,\"REC UNREAD\",\"+2\",,\"26/1", true, {"1|1|+1|a"}, false},
        // Past the limit but read to the final OK: nothing is cut.
        {"\r\n" + entry(1, "+1", "a") + entry(2, "+2", "b") + "\r\nOK\r\n", true, {"1|1|+1|a", "2|1|+2|b"}, false},
        // An entry without its commas ends the work.
        {"\r\n+CMGL: 1\r\nbroken\r\n" + entry(2, "+2", "b") + "\r\nOK\r\n", false, {}, false},
        // No final OK: read, not complete.
        {"\r\n" + entry(1, "+1", "a"), false, {"1|1|+1|a"}, false},
    };
    for (const Row& r : rows) {
        const GsmListing l = GsmListingReader::Parse(r.listing, r.cut);
        QStringList got;
        for (const GsmListedSms& s : l.Entries)
            got << s.Index + "|" + (s.Deletable ? "1" : "0") + "|" + s.Sender + "|" + s.Text;
        EXPECT_EQ(got, r.expect) << r.listing.toStdString();
        EXPECT_EQ(l.Complete, r.complete) << r.listing.toStdString();
    }
}

TEST(ReplyFilterTest, SplitOfTheResult)
{
    struct Row {
        const char* result;
        const char* recipient;
        const char* sender;
        const char* text;
    } rows[] = {
        {"desk\r\n+1\r\nHello", "desk", "+1", "Hello"},
        {"desk", "desk", "", ""},
        {"desk\r\n+1", "desk", "+1", ""},
        {"desk\r\n+1\r\nHello\r\n", "desk", "+1", "Hello\r\n"},
        {"a\r\nb\r\nc\r\nd", "a", "b", "c\r\nd"},
    };
    for (const Row& r : rows) {
        const FilteredReply f = ReplyFilter::Split(QString::fromLatin1(r.result));
        EXPECT_EQ(f.Recipient, QString::fromLatin1(r.recipient));
        EXPECT_EQ(f.Sender, QString::fromLatin1(r.sender));
        EXPECT_EQ(f.Text, QString::fromLatin1(r.text));
    }
}

// Without the home's exchange folder (a file stands at its name) the filter
// library is never handed a relative name to write in the working folder:
// the filter fails and the reply goes on as it came.
class ReplyFilterLibraryTest : public ZlTest {};

TEST_F(ReplyFilterLibraryTest, NoExchangeFolderFailsTheLibraryFilter)
{
    ctx().Prog_Dir = binDir() + QStringLiteral("/");
    writeFile(path(QStringLiteral("tmp")), "");
    writeFile(path(QStringLiteral("echo.flt")), "x");
    TemplateSettings ts;
    ts.ReplyFilter = {true, path(QStringLiteral("echo.flt"))};
    ts.ReplyFilterDebugFile = {true, path(QStringLiteral("echo.txt"))};
    ts.UseFilterDll = {true, true};
    FilteredReply reply{QStringLiteral("desk"), QStringLiteral("+1"), QStringLiteral("Hello")};
    EXPECT_TRUE(ReplyFilter::Apply(reply, ts, QStringLiteral("desk")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("echo.txt")))) << readFile(path(QStringLiteral("echo.txt"))).toStdString();
    EXPECT_EQ(reply.Recipient, QStringLiteral("desk"));
    EXPECT_EQ(reply.Text, QStringLiteral("Hello"));
}

class ReplyRowTest : public SchemaDb {};
ZL_DB_ENGINES(ReplyRowTest);

TEST_P(ReplyRowTest, TheStationSevenRow)
{
    DialReplyRow::Insert(*db, {"desk", "+15550001", "it's fine", "GSM1", "GsmReply", QString(50, u'm')}, 10);
    DialReplyRow::Insert(*db, {"desk", "+15550002", "second", "GSM1", "GsmReply", "host"}, 10);
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM \"messages\" ORDER BY \"message_id\""));
    ASSERT_FALSE(rs->Eof());
    const auto f = [&](const char* c) { return rs->Fields(QLatin1String(c)).toText(); };
    const auto b = [&](const char* c) { return rs->Fields(QLatin1String(c)).toCBool().value_or(true); };
    EXPECT_EQ(f("user"), "desk");
    EXPECT_EQ(f("pin"), "");
    EXPECT_EQ(f("message"), "it's fine");
    EXPECT_EQ(f("carrier"), "GSM1");
    EXPECT_EQ(f("frm"), "+15550001");
    EXPECT_EQ(f("station"), "7");
    EXPECT_EQ(f("priority"), "0");
    EXPECT_EQ(f("dialer"), "0");
    EXPECT_EQ(f("retries"), "0");
    EXPECT_EQ(f("creator_name"), "GsmReply");
    EXPECT_EQ(f("creator_machine"), QString(40, u'm'));
    EXPECT_EQ(f("original_recipient"), "desk");
    EXPECT_EQ(f("last_recipient"), "desk");
    EXPECT_FALSE(b("scheduled"));
    EXPECT_FALSE(b("sent"));
    EXPECT_FALSE(b("lock"));
    EXPECT_FALSE(b("error"));
    EXPECT_FALSE(b("archived"));
    const QDateTime requested = rs->Fields(QStringLiteral("date_time_requested")).toCDate().value_or(QDateTime());
    const QDateTime lastTry = rs->Fields(QStringLiteral("last_try")).toCDate().value_or(QDateTime());
    EXPECT_NEAR(double(lastTry.secsTo(requested)), 11.0, 1.0);
    const QString first = f("transaction");
    rs->MoveNext();
    ASSERT_FALSE(rs->Eof());
    EXPECT_NE(f("transaction"), first);
}

}  // namespace
