// The sent and pending message reports through their dialog on both
// engines, over one small queue: rows at both edges of the period and just
// outside it, texts of 80 and 81 characters, a quote and a line break, a
// repeat of 93784 seconds, senders "Ops", "ops", "" and "o'ps", servers A,
// B, b and srv'1, a group message with its member's copy. Files are compared
// line by line; the refusals are checked to write nothing; archive mode's
// server chooser narrows a report.
#include "admin/reports/ReportFixture.h"
#include "support/RepairingReporter.h"

#include "admin/reports/frmSentMsgReport.h"
#include "admin/reports/frmServerList.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/log/ErrorGuard.h"
#include "shared/db/mdlDatabase.h"
#include "shared/process/ProcessContext.h"
#include "shared/text/mdlZLCommonRegional.h"

#include <QApplication>
#include <QTest>

#include <functional>

namespace {

using zladmin::frmSentMsgReport;

// Adds to the report fixture a seeded message queue, a scripted server chooser, an opener that
// sets the period, and a splitter for the written file. The tests compare lines by index, so they
// depend on the number of heading lines as well as on the seeded rows.
class SentReports : public ReportFixture {
protected:
    // One row of "messages" in the order in which message() binds it. The last three fields have
    // defaults, so a row without repeat or group may stop after the server.
    struct M {
        const char* user;
        const char* carrier;
        const char* pin;
        const char* frm;
        QString text;
        bool sent, error;
        int station, dialer;
        const char* requested;
        const char* sentAt;
        const char* server;
        int repeat = 0;
        int transaction = 0;
        const char* original = "";
    };
    // The values are bound by position: the fifteen columns, the fifteen question marks and the
    // list of values have to stay in the same order.
    void message(const M& m)
    {
        bound(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"carrier\", \"pin\", \"frm\", \"message\", \"sent\", \"error\", "
                             "\"station\", \"dialer\", \"date_time_requested\", \"date_time_sent\", \"server\", "
                             "\"repeat_interval\", \"transaction\", \"original_recipient\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                             "?, ?, ?, ?, ?, ?)"),
              {m.user, m.carrier, m.pin, m.frm, m.text, m.sent, m.error, m.station, m.dialer, m.requested,
               m.sentAt, m.server, m.repeat, m.transaction, m.original});
    }
    // The server list as a user answers it: the server typed, then Apply.
    // offered, when given, gets the servers the list offered.
    void chooseServer(const QString& server, QStringList* offered = nullptr)
    {
        // The handler runs later, when Print opens the window, so the server is captured by value.
        // The list behind "offered" is only pointed to and must still exist at that time.
        prompt->onWindow(QStringLiteral("frmServerList"), [server, offered](QWidget& w) {
            auto& chooser = static_cast<zladmin::frmServerList&>(w);
            if (offered)
                for (int i = 0; i < chooser.cmbServer.count(); ++i)
                    *offered << chooser.cmbServer.itemText(i);
            // The box is emptied first, or the typed keys would be added to whatever text the
            // chooser proposes.
            chooser.cmbServer.setEditText(QString());
            chooser.activateWindow();
            chooser.cmbServer.setFocus();
            // QApplication::focusWidget() is the server box only while the chooser is the active
            // window, so the keys must not be sent before that.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&chooser));
            QTest::keyClicks(QApplication::focusWidget(), server);
            QTest::mouseClick(&chooser.btnApply, Qt::LeftButton);
        });
    }
    // All periods used with these rows are 2026-03-08 from 00:00 to 23:59. Six of the eight
    // messages are sent and fall inside it; the totals in the tests below are counts of those six.
    void seed()
    {
        carrier(QStringLiteral("alpha"), QStringLiteral("tap"));
        carrier(QStringLiteral("beta"), QStringLiteral("tap"));
        carrier(QStringLiteral("gamma"), QStringLiteral("tap"));
        user(QStringLiteral("ann"), 'r', QStringLiteral("Ann Smith"));
        user(QStringLiteral("bob"), 'r', QStringLiteral("Bob"));
        user(QStringLiteral("team"), 'g', QStringLiteral("The Team"));
        const QString x80 = QString(80, QLatin1Char('z'));
        // The 81st character differs from the rest, so it can be recognised when the preview moves
        // it to the next row.
        const QString x81 = QString(80, QLatin1Char('x')) + QLatin1Char('Y');
        // Requested at the very start of the period, which has to count as inside.
        message({"ann", "alpha", "111", "Ops", "hello", true, false, 0, 2, "2026-03-08 00:00:00", "2026-03-08 00:01:00", "A"});
        // Requested at 23:59:00, the last moment of the period. The repeat of 93784 seconds is
        // 86400 + 7200 + 180 + 4: one day, two hours, three minutes and four seconds, shown as
        // 3.07 minutes. This is also the only row marked as an error.
        message({"ann", "alpha", "111", "ops", x81, true, true, 12, 10, "2026-03-08 23:59:00", "2026-03-08 23:59:30", "B",
                 93784});
        // Covers the empty sender, quotes that must be doubled, and a line break that splits the
        // record over two lines of the file. Server "b" must be kept apart from "B".
        message({"bob", "beta", "222", "", "Disk \"C\" full\r\nnow", true, false, 2, 2, "2026-03-08 10:00:00",
                 "2026-03-08 10:05:00", "b"});
        // The apostrophes in the sender and the server would end a string early in SQL put
        // together by hand. Exactly 80 characters of text must not start a second row.
        message({"bob", "beta", "222", "o'ps", x80, true, false, 7, 3, "2026-03-08 05:00:00", "2026-03-08 05:00:30",
                 "srv'1"});
        // The one message not yet sent, and so the only one in the pending reports. Its sent time
        // is the zero date 1899-12-30, which is written as "00:00:00". Cat has no row in "users".
        message({"cat", "alpha", "333", "Ops", "later", false, false, 5, 0, "2026-03-08 12:00:00", "1899-12-30 00:00:00",
                 "A"});
        // The message to the group itself, without carrier or PIN. It is missing from the report
        // by carrier but counts by sender, station and recipient.
        message({"team", "", "", "Ops", "to team", true, false, 0, 0, "2026-03-08 09:00:00", "2026-03-08 09:00:05", "A", 0,
                 7, "team"});
        // The copy for a member, tied to the group by the original recipient "team". It counts as
        // a message of ann's as well as showing below the group's line.
        message({"ann", "alpha", "111", "Ops", "to team", true, false, 0, 2, "2026-03-08 09:00:00", "2026-03-08 09:00:10",
                 "A", 0, 8, "team"});
        // One minute after the end of the period; "late" must appear in none of the reports on
        // 2026-03-08.
        message({"ann", "alpha", "111", "Ops", "late", true, false, 0, 2, "2026-03-09 00:00:00", "2026-03-09 00:00:10", "A"});
    }
    // Opens a leaf and sets the period to the seeded day. If the dialog did not open, nullptr is
    // handed back and the test's own ASSERT_NE stops it before any use.
    frmSentMsgReport* openReport(const char* leaf)
    {
        auto* d = open<frmSentMsgReport>(QStringLiteral("Reports\\") + QLatin1String(leaf));
        if (d) {
            d->fStartDate.setText(QStringLiteral("2026-03-08"));
            d->fStartTime.setText(QStringLiteral("12:00 AM"));
            d->fEndDate.setText(QStringLiteral("2026-03-08"));
            d->fEndTime.setText(QStringLiteral("11:59 PM"));
        }
        return d;
    }
    // The CR LF at the end of the file would leave an empty last piece, which is removed. Blank
    // report lines are kept, because they consist of two quote characters. A CR LF inside a
    // message splits it here too, so line counts include that extra line.
    static QStringList fileLines(const QByteArray& bytes)
    {
        QStringList l = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        return l;
    }
    const QString period = QStringLiteral("2026-03-08 12:00 AM to 2026-03-08 11:59 PM");
};

TEST_P(SentReports, ByCarrierSummaryTotalsAndPending)
{
    seed();
    start();
    auto* d = openReport("Sent Messages\\Carrier");
    ASSERT_NE(d, nullptr);
    screenshot(d, QStringLiteral("frmSentMsgReport_carrier"));
    const QString x81 = QString(80, QLatin1Char('x')) + QLatin1Char('Y');
    // Within a carrier the rows go by time: 00:00, 09:00, 23:59 for alpha. The file holds all 81
    // characters on one line. Gamma has no messages and is left out while Zero Values is off.
    EXPECT_EQ(fileLines(toFile(*d)),
              (QStringList{"\"Sent Message Report - By Carrier - " + period + "\"", "\"\"",
                           "\"Report for carriers: all carriers\"", "\"\"", "\"Carrier\",\"Recipient\",\"Sender\",\"Message\"",
                           "\"\"", "\"alpha\",\"ann 111\",\"Ops\",\"hello\"", "\"alpha\",\"ann 111\",\"Ops\",\"to team\"",
                           "\"alpha\",\"ann 111\",\"ops\",\"" + x81 + "\"", "\"\"",
                           "\"beta\",\"bob 222\",\"o'ps\",\"" + QString(80, QLatin1Char('z')) + "\"",
                           "\"beta\",\"bob 222\",\"\",\"Disk \"\"C\"\" full", "now\"", "\"\""}));
    // Totals Only with Zero Values: one line per carrier, gamma with 0.
    d->optTotals.click();
    d->chkZero.setChecked(true);
    select(*d, {QStringLiteral("alpha"), QStringLiteral("gamma")});
    // mid(2) drops the title and the blank line below it. Alpha's 3 are "hello", the long text and
    // ann's copy of the group message.
    EXPECT_EQ(fileLines(toFile(*d)).mid(2), (QStringList{"\"Report for carriers: alpha, gamma\"", "\"\"",
                                                         "\"Carrier\",\"Recipient\",\"Sender\",\"Message\"", "\"\"",
                                                         "\"alpha\",\"3\"", "\"gamma\",\"0\""}));
    // Bad messages only, in the preview: the section head, the row, the
    // total and the grand total.
    d->optSummary.click();
    d->optBad.click();
    prompt->onWindow(QStringLiteral("comdial_printer"), PdfPrinter::Accept(path(QStringLiteral("c.pdf"))));
    d->optPrint.click();
    d->btnPrint.click();
    auto* w = zladmin::frmPrintPreview::Current();
    ASSERT_NE(w, nullptr);
    // Only the error row is left for alpha. Gamma still gets its total of 0, because Zero Values
    // stays ticked from the step before. A blank row follows each carrier and the grand total
    // comes last.
    EXPECT_EQ(bodyCells(w->SGP, true), (QStringList{"Report for carriers: alpha, gamma", " ", "Carrier: alpha [b]", "ann 111",
                                  "alpha Total: 1 [b]", " ", "gamma Total: 0 [b]", " ", "Total Messages: 1 [b]"}));
    w->Unload();

    // The pending report: no period, the corrected now in the title, every
    // row "Pending" (never "Successful").
    auto* p = open<frmSentMsgReport>(QStringLiteral("Reports\\Pending Messages\\Carrier"));
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->fStartDate.isVisible());
    EXPECT_TRUE(p->chkRepeating.isVisible());
    EXPECT_EQ(p->chkRepeating.text(), QStringLiteral("Repeating Messages Only"));
    EXPECT_FALSE(p->Frame2.isVisible());
    screenshot(p, QStringLiteral("frmSentMsgReport_pending_carrier"));
    p->optDetail.click();
    const QStringList pending = fileLines(toFile(*p));
    // Six heading lines, cat's row and the closing blank line. The row is therefore at index 6.
    ASSERT_EQ(pending.size(), 8);
    EXPECT_EQ(pending[0], QStringLiteral("\"Pending Message Report - By Carrier - 2026-03-15 10:30:00\""));
    EXPECT_EQ(pending[6], QStringLiteral("\"alpha\",\"cat 333\",\"Ops\",\"later\",\"\",\"\",\"\",\"Pending\","
                                         "\"2026-03-08 12:00:00\",\"00:00:00\",\"VedEzo\",\" 0\",\" 0\",\" 0\",\"00:00:00\",\"A\""));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(SentReports, ByConnectorAndInterfaceDetails)
{
    seed();
    start();
    auto* d = openReport("Sent Messages\\Connector");
    ASSERT_NE(d, nullptr);
    // The boxes count from 0 and the connectors from 1: box 1 is Connector2 and box 9 is
    // Connector10, the connectors of the seeded rows with dialer 2 and 10.
    d->chkDialer[1].setChecked(true);
    d->chkDialer[9].setChecked(true);
    d->optDetail.click();
    const QStringList lines = fileLines(toFile(*d));
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[2], QStringLiteral("\"Report for connectors: Connector2, Connector10\""));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("\"Connector\",\"Recipient\",\"Sender\",\"Message\",\"Login\"")));
    EXPECT_EQ(lines.last(), QStringLiteral("\"\""));
    const QString x81 = QString(80, QLatin1Char('x')) + QLatin1Char('Y');
    // The error flag gives "Failed" and station 12 is written as "Station 12". The repeat follows
    // as days, hours and minutes, where 4 of 60 seconds turn 3 minutes into 3.07.
    EXPECT_TRUE(lines.contains("\"Connector10\",\"ann 111\",\"ops\",\"" + x81 +
                               "\",\"\",\"\",\"\",\"Failed\",\"2026-03-08 23:59:00\",\"2026-03-08 23:59:30\",\"Station 12\","
                               "\" 1\",\" 2\",\" 3.07\",\"00:00:00\",\"B\""))
        << lines.join(QLatin1Char('\n')).toStdString();
    // The detail block in the preview: the 81st character on its own row
    // under the text, the repeat split.
    prompt->onWindow(QStringLiteral("comdial_printer"), PdfPrinter::Accept(path(QStringLiteral("d.pdf"))));
    d->optPrint.click();
    d->btnPrint.click();
    auto* w = zladmin::frmPrintPreview::Current();
    ASSERT_NE(w, nullptr);
    const QStringList cells = bodyCells(w->SGP, false);
    EXPECT_TRUE(cells.contains(QStringLiteral("Message: ") + QString(80, QLatin1Char('x'))));
    // Nine blanks, as many characters as "Message: " has, so the continuation lines up below the
    // text.
    EXPECT_TRUE(cells.contains(QStringLiteral("         Y")));
    EXPECT_TRUE(cells.contains(QStringLiteral("Repeat Interval - Days: 1  Hours: 2  Minutes: 3.07")));
    EXPECT_TRUE(cells.contains(QStringLiteral("Connector: 10")));
    EXPECT_TRUE(cells.contains(QStringLiteral("Connector10 Total: 1")));
    w->Unload();

    auto* i = openReport("Sent Messages\\Interface");
    ASSERT_NE(i, nullptr);
    i->chkInterface[1].setChecked(true);  // Client: stations 10 and up
    i->chkInterface[3].setChecked(true);  // RovErid: station 2
    i->optDetail.click();
    const QStringList il = fileLines(toFile(*i));
    ASSERT_GE(il.size(), 8);
    EXPECT_EQ(il[2], QStringLiteral("\"Report for interfaces: Client, RovErid\""));
    // Counting commas finds the number of heads, since none of them contains a comma itself: 14
    // commas, 15 heads.
    EXPECT_EQ(il[4].count(QLatin1Char(',')), 14);  // fifteen heads, one Interface
    // The box is called Client, but the line names the station: "Station 12".
    EXPECT_TRUE(il[6].startsWith(QStringLiteral("\"Station 12\",\"ann 111\",\"ops\"")));
    // Index 7 is the blank line that closes the first block, so the second interface starts at 8.
    EXPECT_TRUE(il[8].startsWith(QStringLiteral("\"RovErid\",\"bob 222\",\"\",\"Disk")));
    // Nothing ticked is refused before the file check.
    i->chkInterface[1].setChecked(false);
    i->chkInterface[3].setChecked(false);
    // With the file name gone as well, the box that appears shows that the missing selection is
    // found first.
    i->txtSaveTo.clear();
    prompt->answer(QStringLiteral("Can't Generate Report"), ZlAnswer::OK);
    i->btnPrint.click();
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("No Interfaces were selected"));
    EXPECT_TRUE(prompt->drained());
}

// The detail block's 80 characters of a message end on a whole character:
// one a reader sees as one across the 80th opens the continuation row.
TEST_P(SentReports, TheMessageRowsCutBetweenWholeCharacters)
{
    // Does not use seed(): the table holds only the three rows written below, so a cell found in
    // the preview can come from no other message.
    carrier(QStringLiteral("alpha"), QStringLiteral("tap"));
    user(QStringLiteral("ann"), 'r', QStringLiteral("Ann Smith"));
    // The flag is two code points that show as one character, and the marked letter is an "e"
    // followed by a combining accent, also two. The fire sign is a single code point that takes
    // two UTF-16 units.
    const QString flag = QString::fromUtf8("\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa");
    const QString fire = QString::fromUtf8("\xf0\x9f\x94\xa5");
    const QString marked = QString::fromUtf8("e\xcc\x81");
    struct Case {
        QString text, first, rest;
    };
    // Each text has 79 plain letters before the special character. The fire sign is the 80th code
    // point and stays in the first row, although that row then has 81 UTF-16 units. The flag and
    // the marked letter would reach to the 81st code point, so they move down whole and the first
    // row ends after 79.
    const Case cases[] = {
        {QString(79, 'a') + flag + "tail", QString(79, 'a'), flag + "tail"},
        {QString(79, 'b') + fire + "tail", QString(79, 'b') + fire, "tail"},
        {QString(79, 'c') + marked + "tail", QString(79, 'c'), marked + "tail"},
    };
    int minute = 0;
    for (const Case& c : cases) {
        // A minute of its own gives each message a distinct time. The struct keeps only pointers
        // into this array, so the array has to live until message() returns.
        const QByteArray at = "2026-03-08 10:0" + QByteArray::number(minute++) + ":00";
        message({"ann", "alpha", "111", "Ops", c.text, true, false, 0, 2, at.constData(), at.constData(), "A"});
    }
    start();
    auto* d = openReport("Sent Messages\\Connector");
    ASSERT_NE(d, nullptr);
    d->chkDialer[1].setChecked(true);
    d->optDetail.click();
    prompt->onWindow(QStringLiteral("comdial_printer"), PdfPrinter::Accept(path(QStringLiteral("d.pdf"))));
    d->optPrint.click();
    d->btnPrint.click();
    auto* w = zladmin::frmPrintPreview::Current();
    ASSERT_NE(w, nullptr);
    const QStringList cells = bodyCells(w->SGP, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The whole cell must match, so a row that is one character too long or ends in half a
        // character fails.
        EXPECT_TRUE(cells.contains(QStringLiteral("Message: ") + c.first)) << cells.join('\n').toStdString();
        EXPECT_TRUE(cells.contains(QStringLiteral("         ") + c.rest));
    }
    w->Unload();
    EXPECT_TRUE(prompt->drained());
}

TEST_P(SentReports, BySenderBlocksByStationAndTheList)
{
    seed();
    start();
    auto* d = openReport("Sent Messages\\Sender");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->txtSender.text(), QStringLiteral("(All)"));
    d->optTotals.click();
    // Every change of the exact sender text closes a block: "Ops" and "ops"
    // are two senders; the file has one line per block.
    EXPECT_EQ(fileLines(toFile(*d)).mid(2),
              (QStringList{"\"Report for sender: all senders\"", "\"\"", "\"Sender\",\"Recipient\",\"Message\"", "\"\"",
                           "\"\",\"1\"", "\"o'ps\",\"1\"", "\"Ops\",\"3\"", "\"ops\",\"1\"", "\"\""}));
    // A sender with an apostrophe is used as the filter, so the typed text has to reach the query
    // as a value and not as part of the SQL.
    d->txtSender.setText(QStringLiteral("o'ps"));
    d->optSummary.click();
    // Six heading lines are skipped. The message is followed by the sender's total, then one blank
    // line for the block and one for the end of the report.
    EXPECT_EQ(fileLines(toFile(*d)).mid(6), (QStringList{"\"o'ps\",\"bob 222\",\"" + QString(80, QLatin1Char('z')) + "\"",
                                                         "\"o'ps\",\"1\"", "\"\"", "\"\""}));

    auto* s = openReport("Sent Messages\\Station");
    ASSERT_NE(s, nullptr);
    s->optTotals.click();
    const QStringList st = fileLines(toFile(*s));
    // The stations are ordered as numbers: 12 comes last, where sorting as text would put it
    // before 2. Station 0 has 3 because the group message and ann's copy both count. Station 5
    // belongs to the unsent message and is absent.
    EXPECT_EQ(st.mid(4), (QStringList{"\"Station\",\"Recipient\",\"Sender\",\"Message\"", "\"\"", "\"0\",\"3\"",
                                      "\"2\",\"1\"", "\"7\",\"1\"", "\"12\",\"1\"", "\"\""}));
    // A station that is no whole number, and a date that reads as none, are
    // refused at Print: nothing is written.
    const QString file = path(QStringLiteral("refused.txt"));
    s->txtSaveTo.setText(file);
    // The changes are made one after the other on the same dialog. The second puts the station
    // back to "(All)", so that the bad date is the only thing left to refuse.
    for (auto change : {std::function<void()>([&] { s->txtSender.setText(QStringLiteral("abc")); }),
                        std::function<void()>([&] {
                            s->txtSender.setText(QStringLiteral("(All)"));
                            s->fStartDate.setText(QStringLiteral("the 8th"));
                        })}) {
        change();
        prompt->answer(QStringLiteral("Can't Generate Report"), ZlAnswer::OK);
        s->btnPrint.click();
    }
    // Two boxes were shown in the loop, so the first refusal is the last but one.
    EXPECT_EQ(prompt->boxes[prompt->boxes.size() - 2].text, QStringLiteral("The station must be a whole number"));
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("The start date or time is not valid"));
    EXPECT_FALSE(QFile::exists(file));
    // Leaving a date box rewrites what it can read.
    s->fStartDate.setText(QStringLiteral("3/8/26"));
    // The start box is given the focus only so that it can lose it to the end box, which is what
    // triggers the rewriting. "3/8/26" is read as month, day and two-digit year.
    s->fStartDate.setFocus();
    s->fEndDate.setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(s->fStartDate.text(), QStringLiteral("2026-03-08"));

    auto* l = openReport("Sent Messages\\List");
    ASSERT_NE(l, nullptr);
    // A plain list has no groups that could be empty, so the box for zero values has no use here.
    EXPECT_FALSE(l->chkZero.isVisible());
    const QStringList list = fileLines(toFile(*l));
    // Four heading lines, six messages, one more line from the break inside a text, and the
    // closing line. This layout has no "Report for" line, so the heads are already at index 2.
    ASSERT_EQ(list.size(), 12);  // the CR LF inside a text makes two lines
    EXPECT_EQ(list[0], "\"Sent Message Report - " + period + "\"");
    EXPECT_EQ(list[2], QStringLiteral("\"Sender\",\"Recipient\",\"Message\""));
    EXPECT_TRUE(list[4].startsWith(QStringLiteral("\"\",\"bob 222\",\"Disk")));
    EXPECT_EQ(list.last(), QStringLiteral("\"\""));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(SentReports, ByRecipientWithGroupLines)
{
    seed();
    start();
    auto* d = openReport("Sent Messages\\Recipient");
    ASSERT_NE(d, nullptr);
    // Groups are marked "(G)" and come before the recipients. Cat has messages but no user row, so
    // she is not offered.
    EXPECT_EQ(listTexts(*d), (QStringList{"(ALL)", "(G)team", "ann", "bob"}));
    select(*d, {QStringLiteral("(G)team"), QStringLiteral("bob")});
    d->optDetail.click();
    const QStringList lines = fileLines(toFile(*d));
    ASSERT_GE(lines.size(), 10);
    EXPECT_EQ(lines[2], QStringLiteral("\"Report for recipients: (G)team, bob\""));
    // The line is searched for, not addressed by a fixed index. "team " ends in a blank because
    // the label is the key, a blank and the PIN, and a group's PIN is empty.
    const int team = lines.indexOf(QRegularExpression(QStringLiteral("^\"team \",\"Ops\",\"to team\".*")));
    ASSERT_GE(team, 0) << lines.join(QLatin1Char('\n')).toStdString();
    // The member's copy follows the group's line in a short form of four fields, with its own sent
    // time of 09:00:10 and not the group's 09:00:05.
    EXPECT_EQ(lines[team + 1], QStringLiteral("\"ann 111\",\"Successful\",\"2026-03-08 09:00:10\",\"A\""));
    EXPECT_EQ(lines[team + 2], QStringLiteral("\"\""));
    // Every recipient at once: one block per user, the keys as labels.
    select(*d, {QStringLiteral("(ALL)")});
    d->optTotals.click();
    // The labels are the bare keys, so the group is "team" without its mark. Ann's 3 include the
    // copy of the group message, which the group's own 1 does not replace.
    EXPECT_EQ(fileLines(toFile(*d)).mid(2), (QStringList{"\"Report for recipients: all recipients\"", "\"\"",
                                                         "\"Recipient\",\"Sender\",\"Message\"", "\"\"", "\"ann\",\"3\"",
                                                         "\"bob\",\"2\"", "\"team\",\"1\""}));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(SentReports, ArchiveModeAsksForTheServer)
{
    seed();
    start();
    ctx().ArchiveMode = true;
    auto* d = openReport("Sent Messages\\Carrier");
    ASSERT_NE(d, nullptr);
    QStringList offered;
    // Has to be set up before toFile(), because the chooser opens and is answered while Print is
    // still running.
    chooseServer(QStringLiteral("B"), &offered);
    const QStringList lines = fileLines(toFile(*d));
    // Each server appears once although A has several rows. "B" and "b" are separate entries.
    EXPECT_EQ(offered, (QStringList{"(ALL)", "A", "B", "b", "srv'1"}));
    // Six heading lines, one row and the closing line. Had "b" been matched along with "B", bob's
    // message would be here as well.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral("\"alpha\",\"ann 111\",\"ops\"")));
    // A typed name no row holds gives an empty report; the close box covers
    // every server.
    chooseServer(QStringLiteral("(all)"));
    // The typed "(all)" is not the entry "(ALL)": the comparison is exact, so only the six heading
    // lines are left.
    EXPECT_EQ(fileLines(toFile(*d)).size(), 6);
    prompt->onWindow(QStringLiteral("frmServerList"), [](QWidget& w) { w.close(); });
    // 14 is the full report by carrier: six heading lines, alpha's three rows and blank line, then
    // beta's two rows on three lines and a blank line.
    EXPECT_EQ(fileLines(toFile(*d)).size(), 14);
    EXPECT_EQ(zladmin::ReportServer, QStringLiteral("(ALL)"));
    // B narrows a pending and a statistics report as well.
    auto* p = open<frmSentMsgReport>(QStringLiteral("Reports\\Pending Messages\\Carrier"));
    ASSERT_NE(p, nullptr);
    chooseServer(QStringLiteral("A"));
    EXPECT_EQ(fileLines(toFile(*p)).size(), 8);  // cat's row
    chooseServer(QStringLiteral("B"));
    EXPECT_EQ(fileLines(toFile(*p)).size(), 6);
    auto* st = open<zladmin::ReportDialog>(QStringLiteral("Reports\\Statistics\\Sender"));
    ASSERT_NE(st, nullptr);
    auto* sm = static_cast<frmSentMsgReport*>(st);
    sm->fStartDate.setText(QStringLiteral("2026-03-08"));
    sm->fEndDate.setText(QStringLiteral("2026-03-08"));
    sm->fEndTime.setText(QStringLiteral("11:59 PM"));
    chooseServer(QStringLiteral("B"));
    // The number carries its leading blank here as well. Without the server filter it would be
    // higher, as more than one seeded message falls in the period.
    EXPECT_TRUE(fileLines(toFile(*st)).contains(QStringLiteral("\"Total messages\",\" 1\"")));
    // A database without servers asks nothing.
    d = openReport("Sent Messages\\Carrier");
    ASSERT_NE(d, nullptr);
    // No answer for the chooser is queued from here on; with all server names empty, Print has to
    // go straight to the full report of 14 lines.
    rawExec(QStringLiteral("UPDATE \"messages\" SET \"server\" = ''"));
    EXPECT_EQ(fileLines(toFile(*d)).size(), 14);
    EXPECT_TRUE(prompt->drained());
    // The archive flag and the chosen server are kept outside the dialog, so they are put back or
    // they would narrow the reports of later tests.
    ctx().ArchiveMode = false;
    zladmin::ReportServer.clear();
}

// The chooser's query failing in archive mode is Print's failure: it goes to
// the reporter under the dialog's Print, the chooser comes again and the
// report is built for the server then chosen.
TEST_P(SentReports, ArchiveChooserFailureGoesToPrintsHandler)
{
    seed();
    start();
    ctx().ArchiveMode = true;
    // With no retries and a pause hook that returns at once, the broken query reaches the error
    // reporter directly and the test does not have to wait.
    ctx().DB_Retries = 0;
    ctx().pauseHook = [](double) {};
    struct Case {
        const char* leaf;
        const char* procedure;
        const char* figure;
    };
    const Case cases[] = {
        {"Sent Messages\\Carrier", "Procedure: frmSentMsgReport btnPrint", "\"alpha\",\"ann 111\",\"ops\""},
        {"Statistics\\Sender", "Procedure: frmStatisticsReport btnPrint", "\"Total messages\",\" 1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leaf);
        auto* d = openReport(c.leaf);
        ASSERT_NE(d, nullptr);
        const QString file = path(QStringLiteral("chooser.txt"));
        QFile::remove(file);
        // The controls are set by hand because toFile() presses the button itself, while this test
        // needs the reporter in place first and calls the handler directly.
        d->optSave.click();
        d->txtSaveTo.setText(file);
        // Renaming the table makes the chooser's query fail for real on either engine. The rows
        // are kept, so the report can be compared after the table is back.
        rawExec(QStringLiteral("ALTER TABLE \"messages\" RENAME TO \"messages_away\""));
        int shown = 0;
        prompt->onWindow(QStringLiteral("frmServerList"), [&](QWidget& w) {
            ++shown;
            auto& chooser = static_cast<zladmin::frmServerList&>(w);
            chooser.cmbServer.setEditText(QStringLiteral("B"));
            chooser.btnApply.click();
        });
        prompt->answer(QStringLiteral("File Saved"), ZlAnswer::OK);
        // Its action gives the table its name back, so the attempt after the report of the error
        // finds the data. It lives for one turn of the loop, so each case starts with an empty
        // list of procedures.
        RepairingReporter reporter([this] { rawExec(QStringLiteral("ALTER TABLE \"messages_away\" RENAME TO \"messages\"")); });
        EXPECT_NO_THROW(d->btnPrint_Click());
        // Exactly one failure, under the name of the dialog in use: the statistics dialog must not
        // report under that of the message dialog it derives from.
        EXPECT_EQ(reporter.procedures, QStringList{QLatin1String(c.procedure)});
        // The failed query came before the window was shown, so the user sees the chooser once and
        // not twice.
        EXPECT_EQ(shown, 1);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // Found only if the server chosen after the failure was applied: the row of server B for
        // the carrier report, a total of 1 for the statistics.
        EXPECT_TRUE(text.contains(QLatin1String(c.figure))) << text.toStdString();
    }
    EXPECT_TRUE(prompt->drained());
    ctx().ArchiveMode = false;
    zladmin::ReportServer.clear();
}

// The real archive road: zladmin /archive works on the archive database,
// whose servers the chooser offers.
TEST_P(SentReports, ArchiveRoadOffersTheArchivesServers)
{
    user(QStringLiteral("someone"), 'r');
    // The archive run asks whether to create its database, and the question comes up inside
    // runRoad(), so the answer has to be waiting.
    prompt->answer(QStringLiteral("Create Database?"), ZlAnswer::Yes);
    ASSERT_EQ(runRoad({QStringLiteral("/archive")}), -1);
    // start() is not used on this road, so the tree form that the opening helpers work with is set
    // here. The wait below is needed because the tree is filled after the run has returned.
    form = zladmin::MainWindow()->tree();
    ASSERT_TRUE(waitFor([&] { return form->FillMode != 0; }));
    // Server A occurs twice and one server is empty. The chooser must offer A once and leave out
    // the empty name. The rows go in through AdminDb because that is the connection the archive
    // run opened.
    for (const char* server : {"B", "A", "b", "A", "srv'1", ""})
        mdlZLAdmin::AdminDb->Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"sent\", "
                                                    "\"date_time_requested\", \"date_time_sent\", \"server\") VALUES "
                                                    "('ann', 'ops', 'm', TRUE, '2026-03-08 10:00:00', "
                                                    "'2026-03-08 10:00:05', ?)"),
                                     -1, {QLatin1String(server)});
    auto* d = openReport("Sent Messages\\List");
    ASSERT_NE(d, nullptr);
    QStringList offered;
    chooseServer(QStringLiteral("A"), &offered);
    const QStringList lines = fileLines(toFile(*d));
    EXPECT_EQ(offered, (QStringList{"(ALL)", "A", "B", "b", "srv'1"}));
    // The two rows of server A, none of the others.
    EXPECT_EQ(lines.mid(4), (QStringList{"\"ops\",\"ann \",\"m\"", "\"ops\",\"ann \",\"m\"", "\"\""}));
    EXPECT_TRUE(prompt->drained());
    zladmin::ReportServer.clear();
}

// The Full Names refill of the recipient scope reports a failing read under
// the click's own name, and the list is built again once it reads.
TEST_P(SentReports, FullNamesRefillReportsUnderItsOwnName)
{
    seed();
    start();
    // As in the chooser test, the first failing read is to be reported at once, without repeats or
    // pauses.
    ctx().DB_Retries = 0;
    ctx().pauseHook = [](double) {};
    const struct {
        const char* leaf;
        const char* procedure;
    } cases[] = {
        {"Sent Messages\\Recipient", "Procedure: frmSentMsgReport_chkFullNames"},
        {"Statistics\\Recipient", "Procedure: frmStatisticsReport_chkFullNames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf);
        auto* d = openReport(c.leaf);
        ASSERT_NE(d, nullptr);
        // Done after the dialog is open, since the dialog fills its list from this table. Only the
        // refill caused by the click may fail.
        rawExec(QStringLiteral("ALTER TABLE \"users\" RENAME TO \"users_away\""));
        RepairingReporter reporter([this] { rawExec(QStringLiteral("ALTER TABLE \"users_away\" RENAME TO \"users\"")); });
        d->chkFullNames.click();
        EXPECT_EQ(reporter.procedures, QStringList{QLatin1String(c.procedure)});
        // The full name can come only from a second read after the reporter's action has renamed
        // the table back.
        EXPECT_TRUE(listTexts(*d).contains(QStringLiteral("Ann Smith")));
        // The box is set back to keys while the table is readable, so the next case is not
        // affected by this one.
        d->chkFullNames.click();
    }
    EXPECT_TRUE(prompt->drained());
}

// A day and month without a year are that day of the current year once the
// box is left; a text that is no date stays as typed.
TEST_P(SentReports, ADayAndMonthAloneTakeTheCurrentYearWhenTheBoxIsLeft)
{
    seed();
    start();
    // Taken from the corrected database clock and not from the fixed clock of the report titles,
    // so the expected dates hold in whatever year the test runs.
    const int year = mdlDatabase::NowCorrected().date().year();
    for (const char* leaf : {"Sent Messages\\Recipient", "Statistics\\Recipient"}) {
        SCOPED_TRACE(leaf);
        auto* d = openReport(leaf);
        ASSERT_NE(d, nullptr);
        // The expected text is built with the program's own short date format, not written out.
        // Slash and hyphen are both tried, and the last entry replaces a valid date in the same
        // box with a word that must survive.
        const struct {
            QLineEdit* box;
            QString typed, shown;
        } typings[] = {
            {&d->fStartDate, QStringLiteral("6/1"), mdlZLCommon::ShortDateText(QDate(year, 6, 1))},
            {&d->fEndDate, QStringLiteral("12-31"), mdlZLCommon::ShortDateText(QDate(year, 12, 31))},
            {&d->fEndDate, QStringLiteral("soon"), QStringLiteral("soon")},
        };
        for (const auto& t : typings) {
            SCOPED_TRACE(t.typed.toStdString());
            retype(*t.box, t.typed);
            // Tab takes the focus out of the box, and only that starts the rewriting; while
            // typing, the text is left alone.
            pressKey(Qt::Key_Tab);
            EXPECT_EQ(t.box->text(), t.shown);
        }
    }
}

ZL_DB_ENGINES(SentReports);

}  // namespace
