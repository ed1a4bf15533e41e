// The statistics reports through their dialog on both engines: the worked
// example of four messages to the byte (file) and its preview cells, the
// figures of an empty scope, Good/Bad narrowing, the spans of a month, a
// period over a daylight-saving change giving the same file under two time
// zones, a withdrawn row (zero send time) counting a delay of 0, and the
// refusals before anything is written.
#include "admin/reports/ReportFixture.h"

#include "admin/reports/StatisticsReports.h"
#include "admin/reports/frmSentMsgReport.h"
#include "admin/reports/frmStatisticsReport.h"
#include "support/ZoneScope.h"

namespace {

using zladmin::frmStatisticsReport;

// Adds two helpers to the shared report fixture: row() stores a message and openStatistics() opens
// the dialog with its period filled in. Each test stores its data, calls start(), and only then
// opens a report and compares the text it produces.
class StatisticsReports : public ReportFixture {
protected:
    // Stores one message to ann with the sent flag always TRUE; only error separates a failed
    // message from a good one. The times go in as text exactly as given, so the expected delay is
    // simply the difference between the two strings.
    void row(int station, const char* requested, const char* sent, bool error, const char* frm = "ops",
             const char* carrier = "alpha", int dialer = 1)
    {
        // The bound values follow the order of the placeholders, not that of the parameters: the
        // literals 'ann' and TRUE take no value, and requested comes before sent. A new column
        // must be added at the same place in both lists.
        bound(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"carrier\", \"frm\", \"sent\", \"error\", \"station\", "
                             "\"dialer\", \"date_time_requested\", \"date_time_sent\") VALUES ('ann', ?, ?, TRUE, ?, ?, ?, ?, ?)"),
              {carrier, frm, error, station, dialer, requested, sent});
    }
    frmStatisticsReport* openStatistics(const char* leaf, const char* start, const char* startTime, const char* end,
                                        const char* endTime)
    {
        auto* d = open<frmStatisticsReport>(QStringLiteral("Reports\\Statistics\\") + QLatin1String(leaf));
        // A dialog that did not open is returned as null for the caller to check, because the
        // fatal ASSERT macros of GoogleTest cannot be used in a function that returns a value.
        if (d) {
            d->fStartDate.setText(QLatin1String(start));
            d->fStartTime.setText(QLatin1String(startTime));
            d->fEndDate.setText(QLatin1String(end));
            d->fEndTime.setText(QLatin1String(endTime));
        }
        return d;
    }
};

TEST_P(StatisticsReports, WorkedExampleToTheByte)
{
    user(QStringLiteral("ann"), 'r');
    // The four rows that count have delays of 10, 20, 30 and 100 seconds: 160 / 4 gives the
    // average of 40, the longest is 1 min 40, and one failure in four is 25%. Over one day that is
    // 4.00 per day, 4 / 24 = 0.17 per hour, and 4 / 1440 per minute, which rounds to 0.00.
    row(0, "2026-05-04 08:00:00", "2026-05-04 08:00:10", false);
    row(2, "2026-05-04 09:00:00", "2026-05-04 09:00:20", false);
    row(0, "2026-05-04 10:00:00", "2026-05-04 10:00:30", true);
    row(2, "2026-05-04 11:00:00", "2026-05-04 11:01:40", false);
    row(7, "2026-05-04 12:00:00", "2026-05-04 12:00:01", false);  // a reply: no interface
    row(0, "2026-05-05 00:00:01", "2026-05-05 00:00:02", false);  // a second after the end
    start();
    auto* d = openStatistics("Interface", "2026-05-04", "12:00 AM", "2026-05-05", "12:00 AM");
    ASSERT_NE(d, nullptr);
    screenshot(d, QStringLiteral("frmStatisticsReport_interface"));
    // Box 3 is checked before box 0, yet the scope line must read "Admin, RovErid": the names
    // follow the boxes, not the order of checking. Together these two boxes take in the rows of
    // stations 0 and 2.
    d->chkInterface[3].setChecked(true);
    d->chkInterface[0].setChecked(true);
    EXPECT_EQ(toFile(*d),
              lines({"\"Interface Statistics Report - 2026-05-04 12:00 AM to 2026-05-05 12:00 AM\"", "\"\"",
                     "\"Report for interfaces: Admin, RovErid\"", "\"\"", "\"Throughput\"",
                     "\"Messages per day:\",\"4.00\"", "\"Messages per hour:\",\"0.17\"",
                     "\"Messages per minute:\",\"0.00\"", "\"Messages per second:\",\"0.00\"", "\"\"", "\"Timing\"",
                     "\"Longest Delivery Time:\",\" 1(min)  40(sec)\"", "\"Shortest Delivery Time:\",\" 0(min)  10(sec)\"",
                     "\"Average Delivery Time:\",\" 0(min)  40(sec)\"", "\"\"", "\"Delivery Results\"",
                     "\"Total messages:\",\" 4\"", "\"Successful:\",\" 3\"", "\"Failed:\",\" 1\"",
                     "\"Failure Rate:\",\" 25%\""}));
    // The answer to the printer window has to be registered before the print click that brings the
    // window up.
    prompt->onWindow(QStringLiteral("comdial_printer"), PdfPrinter::Accept(path(QStringLiteral("s.pdf"))));
    d->optPrint.click();
    d->btnPrint.click();
    auto* w = zladmin::frmPrintPreview::Current();
    ASSERT_NE(w, nullptr);
    const QStringList cells = bodyCells(w->SGP, true);
    // The preview words the same figures differently from the file. The average has two decimals
    // and a single space (40.00), and the failure rate reads 25.00% instead of 25%, so the strings
    // expected above cannot be reused here.
    EXPECT_TRUE(cells.contains(QStringLiteral("Longest Delivery Time: 1(min)  40(sec)")));
    EXPECT_TRUE(cells.contains(QStringLiteral("Average Delivery Time: 0(min) 40.00(sec)")));
    EXPECT_TRUE(cells.contains(QStringLiteral("Failure Rate:25.00%")));
    EXPECT_TRUE(cells.contains(QStringLiteral("Throughput [b]")));
    w->Unload();
    // Good messages only: three rows, no Successful/Failed/Failure Rate rows.
    d->optGood.click();
    // Splitting at CRLF lets contains() compare whole lines, so quotes, padding and punctuation
    // must all match. A part of a line would not be found.
    const QStringList good = QString::fromUtf8(toFile(*d)).split(QStringLiteral("\r\n"));
    EXPECT_TRUE(good.contains(QStringLiteral("\"Total messages:\",\" 3\"")));
    // The lines are joined first so that the word is searched for as a substring anywhere in the
    // report, not as a complete line.
    EXPECT_FALSE(good.join(QString()).contains(QStringLiteral("Successful")));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(StatisticsReports, EmptyScopeWithdrawnRowAndRefusals)
{
    user(QStringLiteral("ann"), 'r');
    // Alpha gets no message at all and beta gets only the withdrawn one, so one period serves both
    // the empty scope and the zero send time.
    carrier(QStringLiteral("alpha"), QStringLiteral("tap"));
    carrier(QStringLiteral("beta"), QStringLiteral("tap"));
    // Sent but never delivered: the send time is the zero date.
    row(0, "2026-01-10 10:00:00", "1899-12-30 00:00:00", true, "ops", "beta");
    start();
    auto* d = openStatistics("Carrier", "2026-01-01", "12:00 AM", "2026-01-31", "11:59 PM");
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->chkFullNames.isVisible());
    select(*d, {QStringLiteral("alpha")});
    const QStringList empty = QString::fromUtf8(toFile(*d)).split(QStringLiteral("\r\n"));
    EXPECT_TRUE(empty.contains(QStringLiteral("\"Longest Delivery Time:\",\" 0(min)  0(sec)\"")));
    // With no messages the wording changes, and it is matched letter for letter: the average is
    // one quoted cell instead of a label and a value, and the failure rate is a bare 0 with
    // neither leading space nor percent sign.
    EXPECT_TRUE(empty.contains(QStringLiteral("\"Average Delliver Time: 0(min) 0(sec)\"")));
    // This label has no colon in the carrier, sender and station reports, while the interface,
    // connector and recipient reports print "Total messages:".
    EXPECT_TRUE(empty.contains(QStringLiteral("\"Total messages\",\" 0\"")));
    EXPECT_TRUE(empty.contains(QStringLiteral("\"Failure Rate:\",\"0\"")));
    select(*d, {QStringLiteral("beta")});
    const QStringList withdrawn = QString::fromUtf8(toFile(*d)).split(QStringLiteral("\r\n"));
    // Subtracting the request time from a send time in 1899 would give a huge negative delay. The
    // row counts as 0 seconds instead, but still as a message and, having its error flag set, as a
    // failure: 1 of 1 is 100%.
    EXPECT_TRUE(withdrawn.contains(QStringLiteral("\"Longest Delivery Time:\",\" 0(min)  0(sec)\"")));
    EXPECT_TRUE(withdrawn.contains(QStringLiteral("\"Messages per day:\",\"0.03\"")));  // 1 over 30 days
    EXPECT_TRUE(withdrawn.contains(QStringLiteral("\"Failure Rate:\",\" 100%\"")));
    // Refusals: nothing selected, then an end time that reads as none.
    const QString file = path(QStringLiteral("refused.txt"));
    // Both refused runs below use this same path, so the single check at the end that no file
    // exists covers the two of them.
    d->txtSaveTo.setText(file);
    select(*d, {});
    // Queued before the click, since the message box is raised while the click is being handled.
    prompt->answer(QStringLiteral("Can't Generate Report"), ZlAnswer::OK);
    d->btnPrint.click();
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("No Carriers were selected"));
    // Selecting everything again removes the first reason for refusal, so the end time is the only
    // thing left to object to.
    select(*d, {QStringLiteral("(ALL)")});
    d->fEndTime.setText(QStringLiteral("25:99"));
    prompt->answer(QStringLiteral("Can't Generate Report"), ZlAnswer::OK);
    d->btnPrint.click();
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("The end date or time is not valid"));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(StatisticsReports, SameFileUnderEveryTimeZone)
{
    user(QStringLiteral("ann"), 'r');
    // Across the spring change in New York: 01:30 to 03:30 on the wall clock.
    row(0, "2026-03-08 01:30:00", "2026-03-08 03:30:00", false);
    row(0, "2026-03-08 02:30:00", "2026-03-08 02:31:00", false);  // inside New York's gap
    // On this date New York sets its clocks back and 01:30 occurs twice. The delay must still be
    // the plain 10 minutes between the stored texts.
    row(0, "2026-11-01 01:30:00", "2026-11-01 01:40:00", false);
    start();
    QByteArray files[2], lists[2];
    const char* zones[] = {"America/New_York", "UTC"};
    for (int i = 0; i < 2; ++i) {
        // Declared before the dialogs are opened, so that opening them, reading their times and
        // writing both files all happen in this zone. The object lives for one pass of the loop.
        ZoneScope zone(zones[i]);
        auto* d = openStatistics("Sender", "2026-03-08", "12:00 AM", "2026-11-01", "11:59 PM");
        ASSERT_NE(d, nullptr);
        // Each pass writes under its own name, so the second result cannot be a leftover of the
        // first.
        files[i] = toFile(*d, QStringLiteral("tz%1.txt").arg(i));
        // The sent list in Details shows every time as stored, the one in
        // New York's gap too.
        auto* l = open<zladmin::frmSentMsgReport>(QStringLiteral("Reports\\Sent Messages\\List"));
        ASSERT_NE(l, nullptr);
        l->fStartDate.setText(QStringLiteral("2026-03-08"));
        l->fStartTime.setText(QStringLiteral("12:00 AM"));
        l->fEndDate.setText(QStringLiteral("2026-11-01"));
        l->fEndTime.setText(QStringLiteral("11:59 PM"));
        l->optDetail.click();
        lists[i] = toFile(*l, QStringLiteral("list%1.txt").arg(i));
        l->Unload();
        // Carries out pending deleteLater() deletions at once, as no event loop is running here to
        // do it. Otherwise a form from this pass could live on into the next zone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Two empty files would also be equal, so the comparison below means something only after this
    // check.
    EXPECT_FALSE(files[0].isEmpty());
    EXPECT_EQ(files[0], files[1]);
    EXPECT_EQ(lists[0], lists[1]);
    EXPECT_TRUE(lists[0].contains("\"2026-03-08 02:30:00\",\"2026-03-08 02:31:00\""));
    // From 01:30 to 03:30 is 120 minutes by the stored texts, although only 60 minutes really pass
    // in New York that night.
    EXPECT_TRUE(files[1].contains("\"Longest Delivery Time:\",\" 120(min)  0(sec)\""));
    EXPECT_TRUE(files[1].contains("\"Report for sender: all senders\""));
    // The spans of one month (the day span is 30, not 31).
    const QString s = QStringLiteral("2026-01-01 00:00:00"), e = QStringLiteral("2026-01-31 23:59:00");
    // Units 0, 1 and 2 are days, hours and minutes, and only whole units count. The period lasts
    // 30 days, 23 hours and 59 minutes: 30 days, 30 * 24 + 23 = 743 hours, 743 * 60 + 59 = 44639
    // minutes.
    EXPECT_EQ(zladmin::reports::UnitSpan(s, e, 0), 30);
    EXPECT_EQ(zladmin::reports::UnitSpan(s, e, 1), 743);
    EXPECT_EQ(zladmin::reports::UnitSpan(s, e, 2), 44639);
    // A period that runs backwards gives a span of 1, not zero or a negative number.
    EXPECT_EQ(zladmin::reports::UnitSpan(e, s, 0), 1);
    // -90 seconds splits into -1 minute and -30 seconds: the division goes towards zero and both
    // parts carry the sign. The minus stands where a positive figure has its leading space.
    EXPECT_EQ(zladmin::reports::ClockText(-90), QStringLiteral("-1(min) -30(sec)"));
}

// The connectors checked are pooled in box order, whatever order they were
// clicked in; a row of connector 0 or of an unchecked connector counts
// nowhere.
TEST_P(StatisticsReports, ConnectorsPoolTheCheckedBoxesInBoxOrder)
{
    user(QStringLiteral("ann"), 'r');
    row(0, "2026-05-04 08:00:00", "2026-05-04 08:00:10", false, "ops", "alpha", 1);
    row(0, "2026-05-04 08:10:00", "2026-05-04 08:10:20", false, "ops", "alpha", 1);
    row(0, "2026-05-04 08:20:00", "2026-05-04 08:20:30", false, "ops", "alpha", 1);
    row(0, "2026-05-04 08:30:00", "2026-05-04 08:31:40", true, "ops", "alpha", 2);
    // This row's delay of 5 seconds would be the shortest of all. The case with all sixteen boxes
    // expects 7 seconds and 5 messages, which fails if connector 0 is ever counted.
    row(0, "2026-05-04 08:40:00", "2026-05-04 08:40:05", false, "ops", "alpha", 0);
    row(0, "2026-05-04 08:50:00", "2026-05-04 08:50:07", false, "ops", "alpha", 12);
    start();
    QStringList all;
    for (int n = 1; n <= 16; ++n)
        all << QStringLiteral("Connector%1").arg(n);
    struct Case {
        // Box indexes start at 0 and connector numbers at 1, so box 11 is Connector12.
        QList<int> clicked;
        QString scope;
        QStringList figures;
    };
    // Boxes 1 and 0 pool delays of 10, 20, 30 and 100 seconds, giving an average of 40 and one
    // failure in four. Boxes 11, 2 and 0 find 1 + 0 + 3 = 4 messages, all sixteen find 3 + 1 + 1 =
    // 5, and Connector5 has none.
    const Case cases[] = {
        {{1, 0},
         QStringLiteral("Connector1, Connector2"),
         {"\"Longest Delivery Time:\",\" 1(min)  40(sec)\"", "\"Shortest Delivery Time:\",\" 0(min)  10(sec)\"",
          "\"Average Delivery Time:\",\" 0(min)  40(sec)\"", "\"Total messages:\",\" 4\"", "\"Successful:\",\" 3\"",
          "\"Failure Rate:\",\" 25%\""}},
        {{11, 2, 0},
         QStringLiteral("Connector1, Connector3, Connector12"),
         {"\"Shortest Delivery Time:\",\" 0(min)  7(sec)\"", "\"Total messages:\",\" 4\""}},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, all.join(QStringLiteral(", ")),
         {"\"Total messages:\",\" 5\"", "\"Shortest Delivery Time:\",\" 0(min)  7(sec)\""}},
        {{4},
         QStringLiteral("Connector5"),
         {"\"Longest Delivery Time:\",\" 0(min)  0(sec)\"", "\"Average Delliver Time: 0(min) 0(sec)\"",
          "\"Total messages:\",\" 0\"", "\"Failure Rate:\",\"0\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scope.toStdString());
        auto* d = openStatistics("Connector", "2026-05-04", "12:00 AM", "2026-05-05", "12:00 AM");
        ASSERT_NE(d, nullptr);
        // The dialog keeps its boxes from the last report.
        for (QCheckBox& box : d->chkDialer)
            box.setChecked(false);
        // A click toggles the box, so it checks it only because all boxes were cleared just
        // before.
        for (int box : c.clicked)
            d->chkDialer[box].click();
        const QStringList lines = QString::fromUtf8(toFile(*d)).split(QStringLiteral("\r\n"));
        // Stops the test before the fixed indexes below could read past the end of a short report.
        ASSERT_GT(lines.size(), 3);
        EXPECT_EQ(lines[0], QStringLiteral("\"Connector Statistics Report - 2026-05-04 12:00 AM to 2026-05-05 12:00 AM\""));
        EXPECT_EQ(lines[2], QStringLiteral("\"Report for connectors: ") + c.scope + QLatin1Char('"'));
        for (const QString& figure : c.figures)
            EXPECT_TRUE(lines.contains(figure)) << figure.toStdString();
    }
    screenshot(zladmin::MainWindow(), QStringLiteral("frmStatisticsReport_connector"));
    EXPECT_TRUE(prompt->drained());
}

// The recipients chosen in the list: "(ALL)" takes every row the list holds
// (groups only once Full Names has filled it), a chosen row's prefix comes
// off before the key is matched, a full name is looked up (an apostrophe
// inside it too), and a group counts only the messages to its own key.
TEST_P(StatisticsReports, RecipientsByKeyAndByFullName)
{
    user(QStringLiteral("ann"), 'r', QStringLiteral("Ann Lee"));
    user(QStringLiteral("pat"), 'r', QStringLiteral("Pat O'Neil"));
    user(QStringLiteral("team"), 'g', QStringLiteral("The Team"));
    // The ad_hoc flag is what puts "(A)" before pat in the list; the group gets "(G)".
    rawExec(QStringLiteral("UPDATE \"users\" SET \"ad_hoc\" = TRUE WHERE \"user\" = 'pat'"));
    // A separate insert is needed because row() always addresses ann. The request time is fixed at
    // 08:00:00, so only the send time varies.
    const auto sentTo = [&](const char* recipient, const char* sent, bool error) {
        bound(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"frm\", \"sent\", \"error\", \"date_time_requested\", "
                             "\"date_time_sent\") VALUES (?, 'ops', TRUE, ?, '2026-05-04 08:00:00', ?)"),
              {QLatin1String(recipient), error, QLatin1String(sent)});
    };
    sentTo("ann", "2026-05-04 08:00:10", false);
    sentTo("ann", "2026-05-04 08:00:20", true);
    sentTo("pat", "2026-05-04 08:00:30", false);
    sentTo("team", "2026-05-04 08:01:00", false);
    start();
    struct Case {
        bool fullNames;
        QStringList chosen;
        const char* scope;
        const char* total;
    };
    // Ann has two messages, pat and team one each. Without full names "(ALL)" gives 2 + 1 = 3, and
    // choosing ann beside it does not count her twice; with full names the group brings it to 4.
    // The scope text follows the list, so ann and pat come out as "(A)pat, ann".
    const Case cases[] = {
        {false, {"(ALL)", "ann"}, "all recipients", " 3"},
        {false, {"(A)pat"}, "(A)pat", " 1"},
        {false, {"ann", "(A)pat"}, "(A)pat, ann", " 3"},
        {true, {"(ALL)"}, "all recipients", " 4"},
        {true, {"(A)Pat O'Neil", "(G)The Team"}, "(A)Pat O'Neil, (G)The Team", " 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scope);
        auto* d = openStatistics("Recipient", "2026-05-04", "12:00 AM", "2026-05-05", "12:00 AM");
        ASSERT_NE(d, nullptr);
        // The dialog keeps its controls from the last report.
        if (d->chkFullNames.isChecked() != c.fullNames)
            d->chkFullNames.click();
        // Selecting comes after the Full Names click, because that click changes which rows the
        // list holds and how they read.
        select(*d, c.chosen);
        const QStringList lines = QString::fromUtf8(toFile(*d)).split(QStringLiteral("\r\n"));
        ASSERT_GT(lines.size(), 3);
        EXPECT_EQ(lines[0], QStringLiteral("\"Recipient Statistics Report - 2026-05-04 12:00 AM to 2026-05-05 12:00 AM\""));
        EXPECT_EQ(lines[2], QStringLiteral("\"Report for recipients: %1\"").arg(QLatin1String(c.scope)));
        EXPECT_TRUE(lines.contains(QStringLiteral("\"Total messages:\",\"%1\"").arg(QLatin1String(c.total))));
    }
    EXPECT_TRUE(prompt->drained());
}

// One station or all of them: "(All)" gives the sender report's figures
// for every sender, a number only that station's messages.
TEST_P(StatisticsReports, StationsAllOrOne)
{
    user(QStringLiteral("ann"), 'r');
    row(0, "2026-05-04 08:00:00", "2026-05-04 08:00:10", false, "ops");
    row(7, "2026-05-04 09:00:00", "2026-05-04 09:00:20", true, "reply");
    row(7, "2026-05-04 10:00:00", "2026-05-04 10:00:40", false, "reply");
    row(12, "2026-05-04 11:00:00", "2026-05-04 11:01:00", false, "desk");
    start();
    // Returns an empty list if the dialog does not open, so the caller's own checks then fail
    // instead of a null pointer being used.
    const auto report = [&](const char* leaf, const char* scope) {
        auto* d = openStatistics(leaf, "2026-05-04", "12:00 AM", "2026-05-05", "12:00 AM");
        EXPECT_NE(d, nullptr);
        if (!d)
            return QStringList();
        // The station is typed into the same field that holds the sender in the sender report.
        d->txtSender.setText(QLatin1String(scope));
        return QString::fromUtf8(toFile(*d)).split(QStringLiteral("\r\n"));
    };
    const QStringList allStations = report("Station", "(All)");
    const QStringList allSenders = report("Sender", "(All)");
    ASSERT_GT(allStations.size(), 4);
    EXPECT_EQ(allStations[0], QStringLiteral("\"Station Statistics Report - 2026-05-04 12:00 AM to 2026-05-05 12:00 AM\""));
    EXPECT_EQ(allStations[2], QStringLiteral("\"Report for station: all stations\""));
    // The first four lines hold the title and the scope, which differ between the two reports;
    // everything from the fifth line on must be identical.
    EXPECT_EQ(allStations.mid(4), allSenders.mid(4));
    EXPECT_TRUE(allStations.contains(QStringLiteral("\"Total messages\",\" 4\"")));
    struct Case {
        const char* scope;
        QStringList figures;
    };
    // Station 7 has delays of 20 and 40 seconds with one failure in two, hence 50%. Station 0 is a
    // real number and does not mean all stations, and 99 shows that an unused number gives an
    // empty report, not a refusal.
    const Case cases[] = {
        {"7",
         {"\"Report for station: 7\"", "\"Total messages\",\" 2\"", "\"Longest Delivery Time:\",\" 0(min)  40(sec)\"",
          "\"Failure Rate:\",\" 50%\""}},
        {"0", {"\"Report for station: 0\"", "\"Total messages\",\" 1\""}},
        {"99", {"\"Report for station: 99\"", "\"Total messages\",\" 0\"", "\"Failure Rate:\",\"0\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scope);
        const QStringList lines = report("Station", c.scope);
        for (const QString& figure : c.figures)
            EXPECT_TRUE(lines.contains(figure)) << figure.toStdString();
    }
    // A text that is no station number is refused before any file is written.
    auto* d = openStatistics("Station", "2026-05-04", "12:00 AM", "2026-05-05", "12:00 AM");
    ASSERT_NE(d, nullptr);
    // Only the spelling "(All)" stands for every station; in capitals the text is taken as a
    // station number and refused.
    d->txtSender.setText(QStringLiteral("(ALL)"));
    d->optSave.click();
    d->txtSaveTo.setText(path(QStringLiteral("refused.txt")));
    prompt->answer(QStringLiteral("Can't Generate Report"), ZlAnswer::OK);
    d->btnPrint.click();
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("The station must be a whole number"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("refused.txt"))));
    EXPECT_TRUE(prompt->drained());
}

// TEST_P only defines the test bodies; they run for the parameters supplied by an instantiation
// such as this one.
ZL_DB_ENGINES(StatisticsReports);

}  // namespace
