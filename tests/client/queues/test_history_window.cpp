// The history window on both engines: the station's rows (or all of them),
// the outcome and text of a row, the twelve sorts through the shared last
// sort, the clipboard text, Print to a PDF through the client's printer,
// Resend, and a large table filled in batches with events running between.
#include "QueueFixture.h"

#include "client/queues/log_form.h"
#include "client/send/send_form.h"
#include "shared/widgets/ZlCommonDialog.h"
#include "support/PdfPrinter.h"

#include <QFile>
#include <QTimer>

namespace {

class HistoryWindow : public QueueFixture {
protected:
    zlc::log_form* openHistory()
    {
        auto* log = open<zlc::log_form>(QStringLiteral("log_form"));
        EXPECT_NE(log, nullptr);
        return log;
    }
};

TEST_P(HistoryWindow, ListsTheStationsRowsWithTheirOutcomeOrEveryRowWithAllHistory)
{
    struct Case {
        const char* user;
        const char* pin;
        bool sent, error;
        qint32 station;
        const char* message;
        const char* status;
        const char* sentTo;
        const char* shown;
    };
    const Case cases[] = {
        {"alice", "   ", false, true, 10, "a\\013\\010b", "Pending", "alice", "a  b"},
        {"bob", " 7", true, true, 10, "x\ty", "Failed", "bob: 7", "x    y"},
        {"carol", "", true, false, 10, "done", "Successful", "carol", "done"},
        {"dave", "", true, false, 12, "elsewhere", "Successful", "dave", "elsewhere"},
    };
    int minute = 0;
    for (const Case& c : cases) {
        Row r;
        r.user = QLatin1String(c.user);
        r.pin = QLatin1String(c.pin);
        r.sent = c.sent;
        r.error = c.error;
        r.station = c.station;
        r.message = QLatin1String(c.message);
        r.requested = QStringLiteral("2024-05-08 12:%1:00").arg(minute++, 2, 10, QLatin1Char('0'));
        r.sentAt = c.sent ? QStringLiteral("2024-05-08 13:00:00") : QString();
        addRow(r);
    }
    for (bool all : {false, true}) {
        QCNet::Settings.AllHistory = all;
        zlc::log_form* log = openHistory();
        ASSERT_NE(log, nullptr);
        ZlList& list = log->log_box;
        ASSERT_EQ(list.ListCount(), all ? 4 : 3);
        for (int i = 0; i < list.ListCount(); ++i) {
            const Case& c = cases[i];
            EXPECT_EQ(list.Cell(i, 3), QLatin1String(c.status)) << c.user;
            EXPECT_EQ(list.Cell(i, 4), QLatin1String(c.sentTo)) << c.user;
            EXPECT_EQ(list.Cell(i, 5), QStringLiteral("desk"));
            EXPECT_EQ(list.Cell(i, 6), QLatin1String(c.shown)) << c.user;
            EXPECT_EQ(list.Cell(i, 8), c.sent ? QStringLiteral("45420.5416666667") : QStringLiteral("0")) << c.user;
        }
        for (int hidden : {0, 7, 8})
            EXPECT_TRUE(list.isColumnHidden(hidden));
        EXPECT_EQ(list.ListIndex(), list.ListCount() - 1);
        if (all)
            screenshot(log, QStringLiteral("log_form"));
        log->QWidget::close();
        EXPECT_TRUE(send->isEnabled());
    }
}

TEST_P(HistoryWindow, HeaderClicksAlternateAndFollowTheLastSortOfAnyWindow)
{
    Row r;
    for (auto [user, sent, text] : {std::tuple{"bob", true, "m2"}, {"alice", false, "m3"}, {"carol", true, "m1"}}) {
        r.user = QLatin1String(user);
        r.sent = sent;
        r.message = QLatin1String(text);
        addRow(r);
    }
    QCNet::CurrentSort = QStringLiteral("SortByRequestedAscending");  // as the pending window left it
    zlc::log_form* log = openHistory();
    ASSERT_NE(log, nullptr);
    ZlList& list = log->log_box;
    struct Click {
        int column;
        const char* sort;
        const char* users;
    };
    const Click clicks[] = {
        {1, "SortByRequestedDescending", nullptr},
        {3, "SortByStatusAscending", "alice,bob,carol"},
        {3, "SortByStatusDescending", "carol,bob,alice"},  // every key descending
        {6, "SortByMessageAscending", "carol,bob,alice"},
        {4, "SortByToAscending", "alice,bob,carol"},
        {5, "SortByFromAscending", "alice,bob,carol"},
    };
    for (const Click& c : clicks) {
        clickHeader(list, c.column);
        EXPECT_EQ(QCNet::CurrentSort, QLatin1String(c.sort));
        if (c.users) {
            EXPECT_EQ(column(list, 4).join(QLatin1Char(',')), QLatin1String(c.users)) << c.sort;
        }
    }
    // Print and Clipboard follow the sorted order.
    log->SortByMessageAscending();
    const QStringList lines = log->ClipboardText().split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("2024-05-08 12:00:00  ")));
    EXPECT_TRUE(lines.at(2).endsWith(QStringLiteral("m1")));
    log->QWidget::close();
}

TEST_P(HistoryWindow, TheClipboardTextHasFixedFieldsAndTheWholeMessage)
{
    Row r;
    r.user = QStringLiteral("u2345678901234567890123456789012345678901234");  // 45 characters
    r.sent = true;
    r.sentAt = QStringLiteral("2024-05-08 13:00:00");
    r.message = QStringLiteral("a long message that is never cut in the clipboard text at all, whatever it holds");
    addRow(r);
    zlc::log_form* log = openHistory();
    ASSERT_NE(log, nullptr);
    QTest::mouseClick(&log->Command3, Qt::LeftButton);
    const QStringList lines = prompt->clipboard.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.at(0), QStringLiteral("Requested            Sent                 Status     Sent To                  "
                                          "                Sent From                                Message"));
    EXPECT_EQ(lines.at(1), QStringLiteral("---------            ----                 ------     -------                  "
                                          "                ---------                                -------"));
    EXPECT_EQ(lines.at(0).size(), 142);
    EXPECT_EQ(lines.at(1).size(), 142);
    EXPECT_EQ(lines.at(2), QStringLiteral("2024-05-08 12:00:00  2024-05-08 13:00:00  Successful ") + r.user.left(40) +
                               QStringLiteral(" ") + QStringLiteral("desk").leftJustified(40) + QStringLiteral(" ") +
                               r.message);
    EXPECT_EQ(lines.at(3), QString());
    log->QWidget::close();
}

// The fixed fields cut between whole characters and pad by characters: a
// flag or a letter with its mark across a field's end leaves the field, an
// emoji inside it counts one, and the columns after it stay in line.
TEST_P(HistoryWindow, TheClipboardFieldsCutAndPadByWholeCharacters)
{
    const QString flag = QString::fromUtf8("\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa");
    const QString fire = QString::fromUtf8("\xf0\x9f\x94\xa5");
    const QString marked = QString::fromUtf8("e\xcc\x81");
    struct Case {
        QString user, frm, sentTo, sentFrom;  // the two fields as the clipboard holds them
    };
    const Case cases[] = {
        {QString(39, 'u') + flag, QString(39, 'f') + marked, QString(39, 'u') + " ", QString(39, 'f') + " "},
        {"u" + fire + "v", fire + fire, ("u" + fire + "v").leftJustified(41), (fire + fire).leftJustified(42)},
    };
    int minute = 0;
    for (const Case& c : cases) {
        Row r;
        r.requested = QStringLiteral("2024-05-08 12:0%1:00").arg(minute++);
        r.user = c.user;
        r.frm = c.frm;
        r.sent = true;
        r.sentAt = QStringLiteral("2024-05-08 13:00:00");
        r.message = c.user;
        addRow(r);
    }
    zlc::log_form* log = openHistory();
    ASSERT_NE(log, nullptr);
    QTest::mouseClick(&log->Command3, Qt::LeftButton);
    const QStringList lines = prompt->clipboard.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2 + std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines.at(2 + i), QStringLiteral("2024-05-08 12:0%1:00  2024-05-08 13:00:00  Successful ").arg(i) +
                                       cases[i].sentTo + " " + cases[i].sentFrom + " " + cases[i].user);
    log->QWidget::close();
}

TEST_P(HistoryWindow, PrintLaysTheListOutOnTheChosenPrinterWithBothHeadsOnEveryPage)
{
    rawExec(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"message\", \"station\", \"date_time_requested\", "
                           "\"sent\", \"error\") WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i "
                           "< 90) SELECT 'user' || i, 'text ' || i, 10, '2024-05-08 12:00:00', FALSE, FALSE FROM n"));
    zlc::log_form* log = openHistory();
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(log->log_box.ListCount(), 90);
    // The send window's dialog object served a report's "Save Report To"
    // before: the printer dialog still has its own title. A cancelled
    // dialog prints nothing and says nothing.
    ASSERT_NE(QCNet::SendForm, nullptr);
    prompt->file(path(QStringLiteral("saved")));
    EXPECT_EQ(ChooseReportFile(QCNet::SendForm->comdial, path(QString())), path(QStringLiteral("saved.txt")));
    QString title;
    prompt->onWindow(QStringLiteral("comdial_printer"), [&](QWidget& w) {
        title = w.windowTitle();
        static_cast<QDialog&>(w).reject();
    });
    QTest::mouseClick(&log->Command1, Qt::LeftButton);
    EXPECT_EQ(title, QStringLiteral("Print"));
    EXPECT_TRUE(log->isEnabled());
    const QString pdf = path(QStringLiteral("history.pdf"));
    prompt->onWindow(QStringLiteral("comdial_printer"), PdfPrinter::Accept(pdf));
    QTest::mouseClick(&log->Command1, Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(pdf));
    const int pages = PdfPrinter::Pages(pdf);
    EXPECT_GE(pages, 2);
    EXPECT_EQ(pages, log->SGP.Pages());
    for (int page = 1; page <= pages; ++page) {
        const QString text = PdfPrinter::Text(pdf, {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page)});
        EXPECT_TRUE(text.contains(QStringLiteral("Requested")) && text.contains(QStringLiteral("Sent From")) &&
                    text.contains(QStringLiteral("Message")))
            << page;
    }
    EXPECT_TRUE(PdfPrinter::Text(pdf, {QStringLiteral("-f"), QString::number(pages)}).contains(QStringLiteral("text 90")));
    EXPECT_TRUE(log->isEnabled());
    EXPECT_TRUE(prompt->drained());
    log->QWidget::close();
}

TEST_P(HistoryWindow, ResendQueuesAnotherStationsRowAsThisClientsAndShowsBoth)
{
    QCNet::Settings.AllHistory = true;
    Row r;
    r.station = 12;
    r.sent = true;
    addRow(r);
    zlc::log_form* log = openHistory();
    ASSERT_NE(log, nullptr);
    select(log->log_box, {0});
    QTest::mouseClick(&log->btnRequeue, Qt::LeftButton);
    ASSERT_EQ(log->log_box.ListCount(), 2);
    EXPECT_EQ(log->log_box.Cell(1, 3), QStringLiteral("Pending"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"station\" FROM \"messages\" ORDER BY \"message_id\" DESC LIMIT 1")),
              QStringLiteral("10"));
    EXPECT_EQ(QCNet::OpenTransactions.Count(), 1);
    log->QWidget::close();
}

TEST_P(HistoryWindow, ALargeTableFillsInBatchesASecondRefreshReturnsAndCloseStopsIt)
{
    QCNet::Settings.AllHistory = true;
    rawExec(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"message\", \"station\", \"date_time_requested\") WITH "
                           "RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) SELECT 'u' || i, "
                           "'row ' || i, 10, '2024-05-08 12:00:00' FROM n"));
    const auto history = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            // A closed window may wait for its deletion beside the new one.
            if (auto* log = qobject_cast<zlc::log_form*>(w); log && !log->Unloaded())
                return log;
        return static_cast<zlc::log_form*>(nullptr);
    };
    // Events run while the rows come in; a refresh asked for meanwhile
    // returns at once, leaving the fill as it was. The probe asks once the
    // first batch is in and before the last: on a loaded machine its first
    // tick may come before the window exists or before its fill begins.
    int ticks = 0;
    int rowsAtSecond = -1, rowsAfterSecond = -2;
    QTimer probe;
    probe.setInterval(20);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        zlc::log_form* open = history();
        if (!open || rowsAtSecond >= 0)
            return;
        const int rows = open->log_box.ListCount();
        if (rows == 0 || rows == 20000)
            return;
        ++ticks;
        rowsAtSecond = rows;
        open->RefreshList();
        rowsAfterSecond = open->log_box.ListCount();
    });
    probe.start();
    zlc::log_form* log = openHistory();
    probe.stop();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->log_box.ListCount(), 20000);
    EXPECT_GE(ticks, 1);
    EXPECT_EQ(rowsAtSecond, rowsAfterSecond);
    log->QWidget::close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Close while the rows come in: the window goes and is never shown.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (zlc::log_form* open = history())
            open->Command2.click();
    });
    probe.start();
    zlc::log_form* closed = nullptr;
    prompt->onWindow(QStringLiteral("log_form"), [&](QWidget& w) { closed = qobject_cast<zlc::log_form*>(&w); });
    QCNet::DisableSendForm();
    QCNet::OpenWindow(QStringLiteral("log_form"));
    probe.stop();
    EXPECT_EQ(closed, nullptr);
    EXPECT_TRUE(send->isEnabled());
    prompt.reset();  // the window handler queued for it was never used
}

TEST_P(HistoryWindow, AWindowClosedWhileItsLoadLetsEventsRunGoesWithoutTouchingItAgain)
{
    addRow(Row{});
    // The close comes from the first pass of events the load lets run, before
    // the rows are read; the window is deleted as that pass ends.
    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        bool clicked = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* log = qobject_cast<zlc::log_form*>(w); log && !log->Unloaded() && !clicked) {
                log->Command2.click();
                clicked = true;
            }
        if (clicked)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    closer.start();
    zlc::log_form* shown = nullptr;
    prompt->onWindow(QStringLiteral("log_form"), [&](QWidget& w) { shown = qobject_cast<zlc::log_form*>(&w); });
    QCNet::OpenWindow(QStringLiteral("log_form"));
    closer.stop();
    EXPECT_EQ(shown, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<zlc::log_form*>(w), nullptr);
    prompt.reset();  // the window handler queued for it was never used
}

ZL_DB_ENGINES(HistoryWindow);

}  // namespace
