// Acceptance of drop files on both engines: the recipient forms (unknown,
// twice, separators, display group, group, multi-page, ad-hoc with PINs and
// local recipients, no ascii service, look-alikes of keys, 1,005 words, long
// sender and text, incomplete file), the 28-column queue row, log lines,
// notices and copies.
#include "AsciiTest.h"
#include "support/FixtureModes.h"

#include <QRegularExpression>

namespace {

// Adds nothing to the fixture; the suite needs a type of its own so that its tests can be
// instantiated per engine under its own name.
class AcceptanceTest : public AsciiTest {};

// One drop file with the rows and notices it must lead to. The two notice lists run in parallel:
// the reason and the recipient at the same index belong to one notice.
struct FormCase {
    const char* name;
    // Line one holds the recipients, line two the sender, the rest the text. Letters outside ASCII
    // are given as escaped UTF-8 bytes, and the literal is broken where an A or a follows, since a
    // hex escape would take that letter as a further digit.
    QByteArray file;
    QStringList users;       // rows' user, in order
    QStringList pins;        // rows' pin (empty list: all empty)
    QStringList carriers;    // rows' carrier (empty list: all empty)
    QStringList noticeReasons;
    // Usually the rejected word, but the whole recipient line when the file as a whole fails
    // ("multi multi"), and empty when the file is incomplete.
    QStringList noticeRecipients;
};

TEST_P(AcceptanceTest, RecipientForms)
{
    addCast();
    // Keys one by case folding but two in lower case, as the engines keep them.
    addUser({QStringLiteral("sam")});
    // Capital sigma lowers to σ, so ΣAM finds this key. Final ς folds to σ too but is already
    // lower case, so ςam must stay unknown, just as ſam must not find sam.
    addUser({QString::fromUtf8("σam")});
    // A key a restore or an import keeps with capitals outside A-Z.
    addUser({QString::fromUtf8("ÆON")});
    // A word is queued under the key its users row stores, so that the
    // routing finds it on either engine.
    const QList<FormCase> cases = {
        {"list with unknown word", "JOHN,mary;pager9\r\nops\r\nServer down\r\n", {"john", "mary"}, {}, {},
         {"Recipient not found"}, {"pager9"}},
        {"keys in another case", "\xc3\x86on \xce\xa3" "AM John\r\nops\r\nx", {"ÆON", "σam", "john"}, {}, {}, {}, {}},
        {"ad-hoc and its PINs in another case", "ADHOC 77 JOHN\r\nops\r\nx", {"adhoc", "john"}, {"77", ""}, {}, {}, {}},
        {"name twice", "john john\r\nops\r\nx", {"john", "john"}, {}, {}, {}, {}},
        {"separators only", ";;, ,\r\nops\r\nx", {}, {}, {}, {"Not a valid Zephlink recipient"}, {";;, ,"}},
        {"display group first", "folder john\r\nops\r\nx", {}, {}, {}, {"Not a valid Zephlink recipient"}, {"folder john"}},
        {"group", "grp\r\nops\r\nx", {"grp"}, {}, {}, {}, {}},
        {"multi-page alone", "multi\r\nops\r\nx", {}, {}, {}, {"No valid Recipients in message"}, {"multi"}},
        {"multi-page with words", "multi\tjohn  mary\r\nops\r\nx", {"john", "mary"}, {}, {}, {}, {}},
        {"multi-page names a multi-page", "multi multi\r\nops\r\nx", {}, {}, {},
         {"Not a valid recipient", "No valid Recipients in message"}, {"multi", "multi multi"}},
        {"ad-hoc with PIN, recipient, local", "adhoc 12345,john;loc\r\nops\r\nx", {"adhoc", "john", "loc"},
         {"12345", "", ""}, {"", "", "cadhoc"}, {}, {}},
        {"ad-hoc alone", "adhoc\r\nops\r\nx", {}, {}, {}, {"No valid ad-hoc pin numbers in message"}, {"adhoc"}},
        {"ad-hoc names a recipient without service", "adhoc ops-off\r\nops\r\nx", {}, {}, {},
         {"Ad-hoc PIN/ID is a recipient with the ascii service disabled: ops-off", "No valid ad-hoc pin numbers in message"},
         {"ops-off", "adhoc"}},
        {"no ascii service", "ops-off john\r\nops\r\nx", {}, {}, {}, {"Ascii Service not enabled for Recipient"}, {"ops-off"}},
        {"look-alikes of keys", "john \xc5\xbf" "am \xcf\x82" "am SAM\r\nops\r\nx", {"john", "sam"}, {}, {},
         {"Recipient not found", "Recipient not found"},
         {QString::fromUtf8("ſam"), QString::fromUtf8("ςam")}},
        {"incomplete", "john\r\nops", {}, {}, {}, {"Incomplete data file"}, {""}},
        {"no line break", "john", {}, {}, {}, {"Incomplete data file"}, {""}},
    };
    // The cases share one database and one folder, so the notices and the queue are emptied before
    // each; the users stay.
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        writeDrop(QStringLiteral("in.asc"), c.file);
        // True means that a file was taken up, not that a row was queued: the cases whose file is
        // rejected whole expect it as well.
        EXPECT_TRUE(RizEdavi::check_for_messages(*state));
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("P/in.asc"))));
        // Compares order and number, so "john john" must give two rows and a rejected file none.
        EXPECT_EQ(column(QStringLiteral("user")), c.users);
        // An empty list skips the comparison, so pins are compared only in the cases that list
        // them.
        if (!c.pins.isEmpty()) {
            EXPECT_EQ(column(QStringLiteral("pin")), c.pins);
        }
        // In the case with john and loc only the local recipient's row bears the ad-hoc user's
        // carrier, cadhoc; the PIN's row and john's have none.
        if (!c.carriers.isEmpty()) {
            EXPECT_EQ(column(QStringLiteral("carrier")), c.carriers);
        }
        QStringList reasons, recipients;
        for (const Notice& n : notices) {
            reasons << n.reason;
            recipients << n.recipient;
        }
        EXPECT_EQ(reasons, c.noticeReasons);
        EXPECT_EQ(recipients, c.noticeRecipients);
        const QStringList transactions = column(QStringLiteral("transaction"));
        if (!transactions.isEmpty()) {
            // The set drops duplicates, so a size of 1 means that all rows from one file share one
            // transaction.
            EXPECT_EQ(QSet<QString>(transactions.begin(), transactions.end()).size(), 1);
        }
    }
}

TEST_P(AcceptanceTest, QueueRowLogLinesAndCopies)
{
    addCast();
    state->retry_interval = 30;
    state->creator_machine = QStringLiteral("host1");
    writeDrop(QStringLiteral("in.asc"), "JOHN,mary;pager9\r\nops\r\nServer down\r\n");
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    const QList<Row> r = rows();
    ASSERT_EQ(r.size(), 2);
    const QString source = r[0].value(QStringLiteral("ascii_file"));
    // The extension gives way to a running number of one to three digits, which the test cannot
    // know beforehand; the name is therefore matched by form and reused below to find the copies.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^in\\.\\d{1,3}$")).match(source).hasMatch()) << source.toStdString();
    const Row& row = r[0];
    EXPECT_EQ(row.value("frm"), "ops");
    // The line break after the text stays part of the message.
    EXPECT_EQ(row.value("message"), "Server down\r\n");
    EXPECT_EQ(row.value("station"), "1");
    EXPECT_EQ(row.value("creator_name"), "RizEdavi");
    EXPECT_EQ(row.value("creator_machine"), "host1");
    // The row carries the stored key; the log line the word as written.
    EXPECT_EQ(row.value("user"), "john");
    EXPECT_EQ(row.value("original_recipient"), "john");
    EXPECT_EQ(row.value("last_recipient"), "john");
    EXPECT_EQ(row.value("priority"), "0");
    EXPECT_EQ(row.value("dialer"), "0");
    // A boolean column may come back in different spellings, so each form of false is accepted.
    for (const char* flag : {"scheduled", "sent", "error", "lock", "archived"})
        EXPECT_TRUE(row.value(flag) == "False" || row.value(flag) == "0" || row.value(flag) == "false") << flag;
    const QDateTime requested = QDateTime::fromString(row.value("date_time_requested"), Qt::ISODate);
    const QDateTime lastTry = QDateTime::fromString(row.value("last_try"), Qt::ISODate);
    if (requested.isValid() && lastTry.isValid()) {
        // last_try is set back by the retry interval and one second more, 30 + 1 = 31, so the wait
        // between tries has already run out for a new row.
        EXPECT_EQ(lastTry.secsTo(requested), 31);
    }
    EXPECT_EQ(r[1].value("transaction"), row.value("transaction"));
    // A file accepted in part is copied to both folders: process/ for john and mary, bad/ for
    // pager9.
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("P/process/") + source)));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("P/bad/") + source)));
    const QString l = log();
    EXPECT_TRUE(l.contains(QStringLiteral("Message accepted. Recipient: JOHN Sender: ops")));
    EXPECT_TRUE(l.contains(QStringLiteral("Message accepted. Recipient: mary Sender: ops")));
    EXPECT_TRUE(l.contains(QStringLiteral("Message rejected. Recipient: pager9 Sender: ops Source: ") + source));
    EXPECT_TRUE(l.contains(QStringLiteral("Recipient not found")));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].sender, "ops");
}

TEST_P(AcceptanceTest, IncompleteFileGoesToBadOnly)
{
    addCast();
    // Only the recipient line is ended here. A file needs a second line break, after the sender,
    // to count as complete.
    writeDrop(QStringLiteral("x.asc"), "john\r\n");
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    EXPECT_TRUE(rows().isEmpty());
    const QStringList bad = filesIn(QStringLiteral("P/bad"));
    // Stops the test before bad[0] is read from an empty list.
    ASSERT_EQ(bad.size(), 1);
    EXPECT_TRUE(filesIn(QStringLiteral("P/process")).isEmpty());
    EXPECT_TRUE(log().contains(QStringLiteral("Message rejected. Source: ") + bad[0]));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].sender.isEmpty());
}

TEST_P(AcceptanceTest, ThousandAndFiveWordsAndLongFields)
{
    addCast();
    QStringList words{QStringLiteral("john")};
    // With john as word 1, word n has i = n - 2, so word 1001 is zz9 (i = 999) and word 1005 is
    // zz3 (i = 1003).
    for (int i = 0; i < 1004; ++i)
        words << QStringLiteral("zz%1").arg(i % 10);
    const QString sender(100, QLatin1Char('s'));
    const QString text(20000, QLatin1Char('t'));
    writeDrop(QStringLiteral("w.asc"), (words.join(' ') + "\r\n" + sender + "\r\n" + text).toUtf8());
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    const QList<Row> r = rows();
    ASSERT_EQ(r.size(), 1);
    // The sender is cut from 100 characters to 80 and the text from 20,000 to 16,000; neither
    // length makes the file fail.
    EXPECT_EQ(r[0].value("frm"), QString(80, QLatin1Char('s')));
    EXPECT_EQ(r[0].value("message").size(), 16000);
    // 999 single unknown words plus one remainder holding words 1001..1005.
    ASSERT_EQ(notices.size(), 1000);
    EXPECT_EQ(notices.last().recipient, QStringLiteral("zz9 zz0 zz1 zz2 zz3"));
}

TEST_P(AcceptanceTest, AdHocOriginalRecipientFitsItsColumn)
{
    addCast();
    const QString pin(80, QLatin1Char('9'));
    writeDrop(QStringLiteral("a.asc"), ("adhoc " + pin + "\r\nops\r\nx").toUtf8());
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    const QList<Row> r = rows();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].value("pin"), pin);
    // "adhoc-" takes 6 of the 40 characters, which leaves room for 34 of the 80 nines; the pin
    // column above keeps them all.
    EXPECT_EQ(r[0].value("original_recipient"), (QStringLiteral("adhoc-") + pin).left(40));
}

TEST_P(AcceptanceTest, QuotesAndInjectionTravelAsText)
{
    addUser({QStringLiteral("o'brien")});
    writeDrop(QStringLiteral("q.asc"), "o'brien\r\nx'); DROP TABLE \"users\"; --\r\nit's down");
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    const QList<Row> r = rows();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].value("user"), "o'brien");
    // Quotes must come back exactly as written. Pasted into the statement's text, the apostrophe
    // would end the literal early.
    EXPECT_EQ(r[0].value("frm"), "x'); DROP TABLE \"users\"; --");
    EXPECT_EQ(r[0].value("message"), "it's down");
}

ZL_DB_ENGINES(AcceptanceTest);

}  // namespace

namespace {

class NoticeWriterTest : public AsciiTest {};

TEST_P(NoticeWriterTest, FailureNoticeMailForARejectedWord)
{
    addCast();
    const QString prog = path("prog/");
    FixtureModes::Folder(prog);
    writeFile(prog + "failurenotifylist.txt", "admin@example.test\r\n");
    writeFile(prog + "failure.mtp", "Subject: Page failed\r\n\r\nRecipient %Recipient%: %ErrorMessage%\r\n");
    ctx().Prog_Dir = prog;
    // SetUp installed a hook that only records notices; with it cleared, the notice goes out as a
    // mail file, and the notices list stays empty.
    state->SendNotifications = nullptr;  // the default writer
    state->domain = "example.test";
    writeDrop("in.asc", "john pager9\r\nops\r\nServer down");
    state->roverid_enabled = false;
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    // The same word is rejected in both passes, but with roverid_enabled off no mail is written.
    // The empty folder also shows that the one mail counted later comes from the second pass.
    EXPECT_TRUE(filesIn("Database/MailOut").isEmpty());
    state->roverid_enabled = true;
    // Dropped again because the first pass took the file away.
    writeDrop("in.asc", "john pager9\r\nops\r\nServer down");
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    const QStringList mails = filesIn("Database/MailOut");
    ASSERT_EQ(mails.size(), 1);
    EXPECT_TRUE(mails[0].endsWith(".msg"));
    const QByteArray mail = readFile(path("Database/MailOut/") + mails[0]);
    EXPECT_TRUE(mail.contains("X-TSTo: admin@example.test")) << mail.toStdString();
    // Both placeholders of failure.mtp must be filled, with the rejected word and the reason.
    EXPECT_TRUE(mail.contains("Recipient pager9: Recipient not found")) << mail.toStdString();
}

ZL_DB_ENGINES(NoticeWriterTest);

}  // namespace
