// The client's reports on both engines: the four builders into a report
// document (cells, positions, bold rows) and into report files (bytes), the
// group message's member lines, Zero Values, Totals Only, Good and Bad,
// inclusive range ends, the repeat figures; and the report window: "(ALL)"
// and a display group, the refusals (no recipient, no file, a period that is
// no date), a cancelled printer dialog, a direct print to a landscape PDF
// with the heads on every page, and an unwritable file.
#include "client/queues/QueueFixture.h"

#include "client/reports/ClientReports.h"
#include "client/reports/frmReports.h"
#include "shared/widgets/ZlReportDocument.h"
#include "shared/widgets/ZlReportFile.h"
#include "shared/widgets/ZlReportSink.h"
#include "support/PdfPrinter.h"

#include <QFile>

namespace {

// Feeds one set of messages to the report builders and compares what comes out, row by row for a
// document and character by character for a file. A builder takes a choice, the database and a
// sink, and the sink hides which of the two targets it writes to. choice() supplies a fixed period
// and a fixed present time, so titles and results do not depend on the clock. The last two tests
// reach the builders' settings through the report window, where the report code must be set before
// the window opens.
class ClientReports : public QueueFixture {
protected:
    void SetUp() override
    {
        QueueFixture::SetUp();
        if (HasFatalFailure())
            return;
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"gui_service\", \"group\") VALUES "
                               "('team', 'The Team', TRUE, TRUE)"));
        Row r;
        r.sent = true;
        r.frm = QStringLiteral("desk");
        // The first and third rows lie exactly on the ends of the period used by choice(), and the
        // last one a second beyond it. Three are therefore reported for alice, one of them with an
        // error.
        for (auto [when, error, text] : {std::tuple{"2024-05-08 08:00:00", false, "at the start"},
                                         {"2024-05-08 10:00:00", true, "say \"hi\", then"},
                                         {"2024-05-08 17:00:00", false, "at the end"},
                                         {"2024-05-08 17:00:01", false, "after the end"}}) {
            r.requested = QLatin1String(when);
            r.sentAt = QLatin1String(when);
            r.error = error;
            r.message = QLatin1String(text);
            addRow(r);
        }
        Row pending = r;
        pending.requested = QStringLiteral("2024-05-08 09:00:00");
        pending.sent = false;
        addRow(pending);  // never reported
        Row other = r;
        other.requested = QStringLiteral("2024-05-08 09:00:00");
        other.station = 12;
        addRow(other);  // another station
        // A group message: its kept row and two member rows.
        Row group = r;
        group.user = QStringLiteral("team");
        group.requested = group.sentAt = QStringLiteral("2024-05-08 12:00:00");
        group.error = false;
        // The kept row of the group has transaction 0, while its member rows below carry 9.
        group.transaction = 0;
        group.message = QStringLiteral("to the team");
        addRow(group);
        for (auto [member, sent] : {std::pair{"bob", true}, {"carol", false}}) {
            // The member rows share the group's requested time and name it as original recipient.
            // They have no message text, so bob's line in the report by date ends in an empty
            // field. carol's row has a time of sending although it is not marked as sent.
            rawExec(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"pin\", \"original_recipient\", \"transaction\", "
                                   "\"sent\", \"error\", \"station\", \"date_time_requested\", \"date_time_sent\", "
                                   "\"scheduled\", \"frm\") VALUES ('%1', '', 'team', 9, %2, FALSE, 10, '2024-05-08 "
                                   "12:00:00', '2024-05-08 12:00:05', TRUE, 'desk')")
                        .arg(QLatin1String(member), sent ? QStringLiteral("TRUE") : QStringLiteral("FALSE")));
        }
    }

    // The texts of the two ends are what the titles print, and start and end are the same moments
    // as values. Both pairs have to agree if one is changed. Without keys the list of entries is
    // empty, which is how the reports by date are run.
    zlc::ReportChoice choice(const QStringList& keys = {})
    {
        zlc::ReportChoice c;
        c.startText = QStringLiteral("2024-05-08 8:00 AM");
        c.endText = QStringLiteral("2024-05-08 5:00 PM");
        c.start = QDateTime(QDate(2024, 5, 8), QTime(8, 0));
        c.end = QDateTime(QDate(2024, 5, 8), QTime(17, 0));
        // An entry shows its key as its name, so the totals read "alice" and not "Alice Able". The
        // group shows its "(G)" mark, which stays in the header row but is absent from the total,
        // "The Team Total".
        for (const QString& k : keys)
            c.entries.append({k == QLatin1String("team") ? QStringLiteral("(G)The Team") : k, k});
        c.now = QDateTime(QDate(2024, 5, 9), QTime(9, 30));
        return c;
    }

    // Turns each body row into one string of position and text, such as "0:The Team
    // |3000:desk|6000:to the team", so that layout and content are compared together. With
    // boldOnly a row counts as soon as one of its cells is bold, and then all its cells are given.
    static QStringList bodyTexts(const ZlReportDocument& doc, bool boldOnly = false)
    {
        QStringList out;
        for (const ZlReportDocument::Row& row : doc.BodyRows()) {
            QStringList cells;
            bool bold = false;
            for (const ZlReportDocument::Cell& c : row) {
                cells << QString::number(c.tab) + QLatin1Char(':') + c.text;
                bold = bold || c.bold;
            }
            if (!boldOnly || bold)
                out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
};

TEST_P(ClientReports, SentByRecipientInItsViewsFiltersAndTotals)
{
    // bold lists the total lines in their order, and rows counts the whole body, so lines too many
    // or too few show even when the totals are right.
    struct Case {
        const char* name;
        zlc::ReportChoice::View view;
        zlc::ReportChoice::Filter filter;
        bool zero;
        QStringList bold;  // the bold body rows
        int rows;          // every body row
    };
    // The summary has 5 messages, 4 totals and 3 further rows, which makes 12. Good drops the one
    // failed message and gives 11, and Bad keeps only that one and gives 8. Totals Only has just
    // its 4 lines. Details has 10 rows for the 5 messages, 2 member rows, 4 totals and the same 3
    // further rows, which makes 19.
    const Case cases[] = {
        // bob's one row is his delivered copy of the group message.
        {"summary", zlc::ReportChoice::Summary, zlc::ReportChoice::AllMessages, false,
         {"0:alice Total: 3", "0:bob Total: 1", "0:The Team Total: 1", "0:Total Messages: 5"}, 12},
        {"good", zlc::ReportChoice::Summary, zlc::ReportChoice::GoodMessages, false,
         {"0:alice Total: 2", "0:bob Total: 1", "0:The Team Total: 1", "0:Total Messages: 4"}, 11},
        {"bad, zero values", zlc::ReportChoice::Summary, zlc::ReportChoice::BadMessages, true,
         {"0:alice Total: 1", "0:bob Total: 0", "0:The Team Total: 0", "0:Total Messages: 1"}, 8},
        {"totals only", zlc::ReportChoice::Totals, zlc::ReportChoice::AllMessages, false,
         {"0:alice Total: 3", "0:bob Total: 1", "0:The Team Total: 1", "0:Total Messages: 5"}, 4},
        // Details: two rows a message, the group's two member rows under it.
        {"details", zlc::ReportChoice::Details, zlc::ReportChoice::AllMessages, false,
         {"0:alice Total: 3", "0:bob Total: 1", "0:The Team Total: 1", "0:Total Messages: 5"}, 19},
    };
    for (const Case& c : cases) {
        zlc::ReportChoice ch = choice({QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("team")});
        ch.view = c.view;
        ch.filter = c.filter;
        ch.zero = c.zero;
        ZlReportDocument doc;
        ZlReportSink out(doc);
        zlc::SentByRecipientReport(ch, *QCNet::Db, out);
        EXPECT_EQ(bodyTexts(doc, true), c.bold) << c.name;
        EXPECT_EQ(doc.BodyRows().size(), c.rows) << c.name << "\n" << bodyTexts(doc).join(QLatin1Char('\n')).toStdString();
        // Checked with ASSERT because the following lines index into the header rows.
        ASSERT_GE(doc.HeaderRows().size(), 2);
        EXPECT_EQ(doc.HeaderRows().at(0).at(0).text,
                  QStringLiteral("Sent Message Report - By Recipient - 2024-05-08 8:00 AM to 2024-05-08 5:00 PM"));
        EXPECT_TRUE(doc.HeaderRows().at(0).at(0).bold && doc.HeaderRows().at(0).at(0).centred);
        EXPECT_EQ(doc.HeaderRows().at(1).at(0).text, QStringLiteral("Report for recipients: alice, bob, (G)The Team"));
        // The detail rows carry their own labels, such as "Sender:", and that view has one header
        // row fewer than the others.
        EXPECT_EQ(doc.HeaderRows().size(), c.view == zlc::ReportChoice::Details ? 2 : 3) << c.name;
    }
    // The details of the group message: its own two rows and its members.
    zlc::ReportChoice ch = choice({QStringLiteral("team")});
    ch.view = zlc::ReportChoice::Details;
    ZlReportDocument doc;
    ZlReportSink out(doc);
    zlc::SentByRecipientReport(ch, *QCNet::Db, out);
    const QStringList rows = bodyTexts(doc);
    ASSERT_GE(rows.size(), 4);
    EXPECT_EQ(rows.at(0), QStringLiteral("0:Recipient: The Team |3000:Sender: desk|6000:Message: to the team"));
    EXPECT_EQ(rows.at(1), QStringLiteral("0:Status: Successful|2300:Requested:2024-05-08 12:00:00|6000:Sent: "
                                         "2024-05-08 12:00:00"));
    // Member lines are set in at position 200. carol is Pending because her sent flag is off, and
    // her time of sending is printed all the same.
    EXPECT_TRUE(rows.contains(QStringLiteral("200:Recipient: bob |3000:Status: Successful|6000:Sent: 2024-05-08 12:00:05")));
    EXPECT_TRUE(rows.contains(QStringLiteral("200:Recipient: carol |3000:Status: Pending|6000:Sent: 2024-05-08 12:00:05")));
}

TEST_P(ClientReports, AnEntryWhoseRecipientHasGoneCountsNothing)
{
    rawExec(QStringLiteral("DELETE FROM \"users\" WHERE \"user\" = 'alice'"));
    zlc::ReportChoice ch = choice({QStringLiteral("alice")});
    // With zero values asked for, the entry gets its total line even though nothing is counted.
    ch.zero = true;
    ZlReportDocument doc;
    ZlReportSink out(doc);
    zlc::SentByRecipientReport(ch, *QCNet::Db, out);
    // alice's messages are still in the table and only her user row is gone, so the zero comes
    // from the recipient and not from an empty period.
    EXPECT_EQ(bodyTexts(doc, true), (QStringList{QStringLiteral("0:alice Total: 0"), QStringLiteral("0:Total Messages: 0")}));
}

TEST_P(ClientReports, SentByDateWritesItsFileByteForByte)
{
    // The local variable hides the fixture's path() from its own initializer on, so the call needs
    // this->.
    const QString path = this->path(QStringLiteral("report.txt"));
    ZlReportFile file;
    ASSERT_TRUE(file.Open(path));
    ZlReportSink out(file);
    zlc::SentByDateReport(choice(), *QCNet::Db, out);
    // The file is read back only after Commit() has reported success.
    ASSERT_TRUE(file.Commit());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The rows come in order of time, and carol's pending row, the other station and the message
    // one second late are absent. Every field is quoted and a quote inside is doubled, which also
    // keeps the comma after "hi" within its field. The last line ends with CR LF too, and there is
    // no total line in the file.
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("\"Sent Message Report - By Date/Time - 2024-05-08 8:00 AM to 2024-05-08 5:00 PM\"\r\n"
                             "\"\"\r\n"
                             "\"Recipient\",\"Sender\",\"Message\"\r\n"
                             "\"\"\r\n"
                             "\"Alice Able \",\"desk\",\"at the start\"\r\n"
                             "\"Alice Able \",\"desk\",\"say \"\"hi\"\", then\"\r\n"
                             "\"The Team \",\"desk\",\"to the team\"\r\n"
                             "\"Bob Baker \",\"desk\",\"\"\r\n"
                             "\"Alice Able \",\"desk\",\"at the end\"\r\n"));
}

TEST_P(ClientReports, SentByDateWithADisplayGroupListsOnlyItsMembers)
{
    // A display group is a set of rows in the groups table. It is something other than the
    // recipient team, which is itself a group and here the only member.
    rawExec(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ('front', 'team')"));
    zlc::ReportChoice ch = choice();
    ch.displayGroup = QStringLiteral("front");
    ZlReportDocument doc;
    ZlReportSink out(doc);
    zlc::SentByDateReport(ch, *QCNet::Db, out);
    // bob's copy of the group message is not listed, since he is not a member of front himself.
    // The document ends with a total, which the file leaves out.
    EXPECT_EQ(bodyTexts(doc), (QStringList{QStringLiteral("0:The Team |3000:desk|6000:to the team"),
                                           QStringLiteral("0:Total Messages: 1")}));
    EXPECT_EQ(doc.HeaderRows().size(), 2);
}

TEST_P(ClientReports, ScheduledReportsShowTheRepeatFigures)
{
    struct Figures {
        qint32 seconds;
        double days, hours, minutes;
    };
    // 5400 seconds are 1 hour and 30 minutes. 90061 seconds are one day of 86400, one hour of 3600
    // and 61 seconds, which is 1.0167 minutes and is rounded to 1.02.
    for (const Figures& f : {Figures{5400, 0, 1, 30}, Figures{90061, 1, 1, 1.02}, Figures{0, 0, 0, 0}}) {
        // Starting from -1 makes an output that was never written stand out, above all in the case
        // of 0 seconds.
        double d = -1, h = -1, m = -1;
        zlc::RepeatFigures(f.seconds, d, h, m);
        EXPECT_EQ(d, f.days);
        EXPECT_EQ(h, f.hours);
        EXPECT_DOUBLE_EQ(m, f.minutes) << f.seconds;
    }
    Row r;
    r.user = QStringLiteral("bob");
    r.scheduled = false;
    r.requested = QStringLiteral("2030-01-01 00:00:00");
    r.message = QStringLiteral("later");
    addRow(r);
    // The repeat columns are filled in afterwards, with the message text as the key to this one
    // row.
    rawExec(QStringLiteral("UPDATE \"messages\" SET \"repeat_interval\" = 90061, \"repeat_stop\" = '2030-02-01 "
                           "12:00:00' WHERE \"message\" = 'later'"));
    ZlReportDocument doc;
    ZlReportSink out(doc);
    // The waiting message lies in 2030, far outside the period of choice(), and is reported
    // anyway. alice is chosen too but has nothing waiting, and without zero values she gets no
    // line.
    zlc::ScheduledByRecipientReport(choice({QStringLiteral("alice"), QStringLiteral("bob")}), *QCNet::Db, out);
    EXPECT_EQ(doc.HeaderRows().at(0).at(0).text,
              QStringLiteral("Scheduled Message Report - By Recipient - 2024-05-09 09:30:00"));
    // The requested time is midnight and appears as a date only, while the repeat stop at noon
    // keeps its time.
    EXPECT_EQ(bodyTexts(doc), (QStringList{
                                  QStringLiteral("0:Recipient: bob |3100:Sender: desk|6000:Message: later"),
                                  QStringLiteral("0:Requested: 2030-01-01|3100:Repeat Interval - Days: 1  Hours: 1  "
                                                 "Minutes: 1.02|7900:Repeat Stop: 2030-02-01 12:00:00"),
                                  QStringLiteral("0: "),
                                  QStringLiteral("0:bob Total: 1"),
                                  QStringLiteral("0: "),
                                  QStringLiteral("0:Total Messages: 1"),
                              }));
    const QString path = this->path(QStringLiteral("sched.txt"));
    ZlReportFile file;
    ASSERT_TRUE(file.Open(path));
    ZlReportSink fileOut(file);
    zlc::ScheduledByDateReport(choice(), *QCNet::Db, fileOut);
    ASSERT_TRUE(file.Commit());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    // These are the title, an empty row, the headings, another empty row and one message. The
    // sixth piece is the empty text after the last CR LF.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines.at(2), QStringLiteral("\"Recipient\",\"Sender\",\"Message\",\"Requested\",\"Repeat Days\",\"Repeat "
                                          "Hours\",\"Repeat Minutes\",\"Repeat Stop\""));
    // In the file the repeat figures have a leading space, as in " 1.02", which the document does
    // not have.
    EXPECT_EQ(lines.at(4), QStringLiteral("\"Bob Baker \",\"desk\",\"later\",\"2030-01-01\",\" 1\",\" 1\",\" 1.02\","
                                          "\"2030-02-01 12:00:00\""));
}

TEST_P(ClientReports, TheReportWindowRefusesAndPrintsAndWrites)
{
    // Set before the window opens. With 1 it prints the sent messages by recipient, as the text of
    // the PDF shows below.
    QCNet::ClientReportCode = 1;
    zlc::frmReports* reports = open<zlc::frmReports>(QStringLiteral("frmReports"));
    ASSERT_NE(reports, nullptr);
    EXPECT_FALSE(send->isEnabled());
    ASSERT_GE(reports->lstRecipients.ListCount(), 2);
    EXPECT_EQ(reports->lstRecipients.Cell(0, 0), QStringLiteral("(ALL)"));
    EXPECT_TRUE(reports->lstRecipients.IsSelected(0));
    // The group may stand at the end of the list or anywhere else in it, as either half of the
    // condition is enough.
    EXPECT_TRUE(reports->lstRecipients.RowText(reports->lstRecipients.ListCount() - 1).startsWith(QStringLiteral("(G)The Team")) ||
                column(reports->lstRecipients, 0).contains(QStringLiteral("(G)The Team")));
    screenshot(reports, QStringLiteral("frmReports"));
    // The refusals.
    reports->lstRecipients.clearSelection();
    prompt->answer(QStringLiteral("Can't Generate Report"), ZlAnswer::OK);
    reports->btnPrint.click();
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("No Recipients were selected"));
    reports->lstRecipients.setSelected(0, true);
    reports->fStartDate.setText(QStringLiteral("someday"));
    prompt->answer(QStringLiteral("Can't Generate Report"), ZlAnswer::OK);
    reports->btnPrint.click();
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("The start date or time is not valid"));
    // The invalid date is replaced and all four fields are set, so that the later prints cover the
    // same period as the seeded rows.
    reports->fStartDate.setText(QStringLiteral("2024-05-08"));
    reports->fStartTime.setText(QStringLiteral("8:00 AM"));
    reports->fEndDate.setText(QStringLiteral("2024-05-08"));
    reports->fEndTime.setText(QStringLiteral("5:00 PM"));
    // A cancelled printer dialog: nothing, no box.
    const int boxes = prompt->boxes.size();
    // The number of boxes is noted before and compared after, because cancelling must end the
    // print without a message of its own.
    prompt->onWindow(QStringLiteral("comdial_printer"), [](QWidget& w) { static_cast<QDialog&>(w).reject(); });
    reports->btnPrint.click();
    EXPECT_EQ(prompt->boxes.size(), boxes);
    // A preview, shown in its own window.
    prompt->onWindow(QStringLiteral("comdial_printer"), PdfPrinter::Accept(path(QStringLiteral("unused.pdf"))));
    // Both handlers are registered before the one click that opens first the printer dialog and
    // then the preview. The preview is closed from within its handler, as the click has not
    // returned yet.
    prompt->onWindow(QStringLiteral("frmPP"), [this](QWidget& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Print Preview"));
        screenshot(&w, QStringLiteral("frmPP"));
        w.close();
    });
    reports->btnPrint.click();
    EXPECT_TRUE(reports->isEnabled());
    // A direct print of three pages and more to a landscape PDF, its heads
    // on every page.
    rawExec(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"station\", \"sent\", "
                           "\"date_time_requested\", \"date_time_sent\") WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                           "SELECT i + 1 FROM n WHERE i < 150) SELECT 'bob', 'desk', 'line ' || i, 10, TRUE, "
                           "'2024-05-08 13:00:00', '2024-05-08 13:00:00' FROM n"));
    const QString pdf = path(QStringLiteral("sent.pdf"));
    // Preview was on until now. Without it the print goes straight to the printer chosen in the
    // dialog.
    reports->chkPreview.setChecked(false);
    prompt->onWindow(QStringLiteral("comdial_printer"), PdfPrinter::Accept(pdf, QPageLayout::Landscape));
    prompt->answer(QStringLiteral("Report Printed"), ZlAnswer::OK);
    reports->btnPrint.click();
    ASSERT_TRUE(QFile::exists(pdf));
    const int pages = PdfPrinter::Pages(pdf);
    EXPECT_GE(pages, 3);
    for (int page = 1; page <= pages; ++page) {
        // Both options are given the same page number, so the text is that of one page and a
        // heading on another page cannot make the check pass.
        const QString text = PdfPrinter::Text(pdf, {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                    QString::number(page)});
        EXPECT_TRUE(text.contains(QStringLiteral("Sent Message Report - By Recipient")) &&
                    text.contains(QStringLiteral("Recipient")) && text.contains(QStringLiteral("Sender")))
            << page;
    }
    // 150 added lines and the five messages of the period make 155: three for alice, one for bob
    // and one for the group.
    EXPECT_TRUE(PdfPrinter::Text(pdf).contains(QStringLiteral("Total Messages: 155")));
    // The size is in points, 11 by 8.5 inches, so the landscape choice of the dialog reached the
    // file.
    EXPECT_EQ(PdfPrinter::PageSizeText(pdf), QStringLiteral("792 x 612"));
    EXPECT_TRUE(reports->isEnabled());
    // The file road: a folder that does not exist, then a good path.
    reports->optSave.click();
    // A name made only of spaces counts as no name.
    reports->txtSaveTo.setText(QStringLiteral("   "));
    prompt->answer(QStringLiteral("Can't Generate Report"), ZlAnswer::OK);
    reports->btnPrint.click();
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("No file name was specified"));
    // A path that cannot be opened ends in its own box and leaves the window usable, as the next
    // attempt with a good path shows.
    reports->txtSaveTo.setText(path(QStringLiteral("no/such/folder/report.txt")));
    prompt->answer(QStringLiteral("File Not Saved"), ZlAnswer::OK);
    reports->btnPrint.click();
    reports->txtSaveTo.setText(path(QStringLiteral("report.txt")));
    prompt->answer(QStringLiteral("File Saved"), ZlAnswer::OK);
    reports->btnPrint.click();
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("report.txt"))));
    EXPECT_TRUE(prompt->drained());
    reports->QWidget::close();
    // The send window was disabled while this one was open, and closing must give it back.
    EXPECT_TRUE(send->isEnabled());
}

TEST_P(ClientReports, WithADisplayGroupTheFirstMemberCanBeReported)
{
    rawExec(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ('front', 'alice'), ('front', 'bob')"));
    // The display group and the report code are both read by the window, so they are set before it
    // opens. Code 21 gives the window for scheduled messages.
    QCNet::Settings.DisplayGroup = QStringLiteral("front");
    QCNet::ClientReportCode = 21;
    zlc::frmReports* reports = open<zlc::frmReports>(QStringLiteral("frmReports"));
    ASSERT_NE(reports, nullptr);
    EXPECT_EQ(reports->windowTitle(), QStringLiteral("Scheduled Messages"));
    // With a display group there is no "(ALL)" row, so row 0 is already a member.
    EXPECT_EQ(column(reports->lstRecipients, 0), (QStringList{QStringLiteral("Alice Able"), QStringLiteral("Bob Baker")}));
    reports->lstRecipients.setSelected(0, true);
    zlc::ReportChoice c;
    ASSERT_TRUE(reports->Snapshot(c));
    // Choosing row 0 must therefore not be taken as choosing everyone. The snapshot holds one
    // entry whose key is alice, although the list shows "Alice Able".
    EXPECT_FALSE(c.all);
    ASSERT_EQ(c.entries.size(), 1);
    EXPECT_EQ(c.entries.first().key, QStringLiteral("alice"));
    reports->QWidget::close();
}

ZL_DB_ENGINES(ClientReports);

}  // namespace
