// The log call: level filter, destinations, cleaning, masking, the queued
// disk lines and their flush, and the monitor datagrams on loopback catchers.
#include "support/FixtureModes.h"
#include "support/ZlTest.h"
#include "support/UdpCatcher.h"
#include "support/Wait.h"

#include "shared/process/ProcessContext.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QDir>
#include <QTimer>
#include <QRegularExpression>

#include <memory>

using namespace mdlZLErrorLogging;

namespace {

// Holds one capture group, the optional time, so a group that a caller adds behind it is number 2.
// It has no anchors; each pattern that uses it brings its own.
const QString kDt = QStringLiteral(R"(\d{4}-\d\d-\d\d( \d\d:\d\d:\d\d)?)");

// LogEvent puts disk lines into two queues, one for the module's own log and one for the message
// log, and sends monitor datagrams itself. Files change only when FlushLogQueues or a timer tick
// empties the queues, so a test must flush before it reads a file. The direct WriteLogLine is the
// exception and needs no flush.
class LogCallTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        ResetModuleState();
        form = std::make_unique<ZlMainForm>(QStringLiteral("frmDial"));
        form->tmrLog.stop();  // the tests flush by hand
        ctx().ModuleName = QStringLiteral("ZLSched");
        ctx().log_to_disk = true;
        ctx().Log_Dir = home() + QStringLiteral("/Logs/");
        // Datagrams need a valid main form index: NoMainWindowStillQueues sets a wrong one and
        // nothing is sent.
        ctx().MainFormIndex = FormIndex(QStringLiteral("frmDial"));
        InitLogQueues();
    }
    void TearDown() override
    {
        form.reset();
        ResetModuleState();
        ZlTest::TearDown();
    }
    // Covers the local target only; an extra target also needs its ZLM_IP entry and its enabled
    // flag. The port is kept as text, which is why MonitorOffOrBadPortSendsNothing can set one
    // that is no number.
    void enableMonitor(quint16 port)
    {
        ctx().ZLM_Enabled = true;
        ctx().ZLM_Port = QString::number(port);
    }
    QByteArray log(const QString& name) { return readFile(path(QStringLiteral("Logs/") + name)); }

    std::unique_ptr<ZlMainForm> form;
};

// Printable ASCII up to "~" (126) stays, except the bar; anything else becomes its Windows-1252
// code in angle brackets. So the euro sign gives <128>, not its Unicode number, and a character
// that the code page lacks gives <63>, the code of "?". The emoji is two UTF-16 units but must
// give one <63>.
TEST_F(LogCallTest, CleaningTable)
{
    struct Row {
        QString in;
        QString out;
    } rows[] = {
        {QStringLiteral("plain text ~!"), QStringLiteral("plain text ~!")},
        {QStringLiteral("a|b\r\n"), QStringLiteral("a<124>b<13><10>")},
        {QStringLiteral("\t"), QStringLiteral("<9>")},
        {QString(QChar(0)), QStringLiteral("<0>")},
        {QStringLiteral("\x7f"), QStringLiteral("<127>")},
        {QString::fromUtf8("é"), QStringLiteral("<233>")},
        {QString::fromUtf8("€"), QStringLiteral("<128>")},
        {QString::fromUtf8("Ω"), QStringLiteral("<63>")},
        {QString::fromUtf8("😀x"), QStringLiteral("<63>x")},  // one character outside the BMP
        {QString(), QString()},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CleanText(r.in), r.out) << r.in.toStdString();
}

// Keeps n characters at each end and puts one dot for each character between: "abcdefg" with 2 has
// 7 - 4 = 3 dots. A text of 2n characters or fewer comes back empty, as nothing would be left to
// mask; zero or a negative n turns masking off.
TEST_F(LogCallTest, MaskTable)
{
    struct Row {
        int n;
        QString in;
        QString out;
    } rows[] = {
        {0, QStringLiteral("secret"), QStringLiteral("secret")},
        {-1, QStringLiteral("secret"), QStringLiteral("secret")},
        {2, QStringLiteral("abcdefg"), QStringLiteral("ab...fg")},
        {2, QStringLiteral("abcde"), QStringLiteral("ab.de")},
        {2, QStringLiteral("abcd"), QString()},
        {2, QStringLiteral("a"), QString()},
        {1, QStringLiteral("abc"), QStringLiteral("a.c")},
        // An emoji is one character; a letter keeps its mark on either side.
        {2, QString::fromUtf8("a\xf0\x9f\x93\x9f" "bcd\xf0\x9f\x93\x9f" "e"),
         QString::fromUtf8("a\xf0\x9f\x93\x9f" "...\xf0\x9f\x93\x9f" "e")},
        {2, QString::fromUtf8("ae\xcc\x81xyze\xcc\x81"), QString::fromUtf8("a.....e\xcc\x81")},
        {1, QString::fromUtf8("abcxe\xcc\x81"), QStringLiteral("a.....")},
    };
    // An end never splits a letter from its combining mark. In the row with n = 2 and marks, the
    // first end would take "a" and a bare "e", so the "e" is masked with its mark: 8 characters
    // give "a", five dots, and "e" with its mark. In the last row the end would hold the mark
    // alone, so it is masked as well.
    for (const Row& r : rows) {
        ctx().Obfuscate_Msg_Chars = r.n;
        EXPECT_EQ(MaskMessage(r.in), r.out) << r.n << " " << r.in.toStdString();
    }
}

// "general" passes at level 0, "detail" from 2 and "debug" from 3, with case ignored in levels and
// destinations. A misspelt level passes nowhere, even at 9, and a misspelt destination is skipped
// without an error.
TEST_F(LogCallTest, LevelsAndDestinations)
{
    struct Row {
        const char* level;
        int logLevel;
        const char* dest;
        // Whether a line is due in the module's own queue; `message` says the same of the message
        // queue.
        bool own;
        bool message;
    } rows[] = {
        {"general", 0, "disk", true, false},
        {"GENERAL", 0, "monitor/disk/message", true, true},
        {"detail", 1, "disk/message", false, false},
        {"DETAIL", 2, "disk", true, false},
        {"debug", 2, "disk", false, false},
        {"Debug", 3, "Disk/Message", true, true},
        {"generl", 9, "disk", false, false},
        {"", 9, "disk", false, false},
        {"general", 0, "dsk/mesage", false, false},
        {"general", 0, "monitor", false, false},
        {"general", 0, "message", false, true},
    };
    for (const Row& r : rows) {
        // Empties both queues, so their sizes below count this row's line alone.
        InitLogQueues();
        ctx().log_level = r.logLevel;
        // Nonzero values, so that the reset checked below can be seen.
        ctx().ErrorCount = 7;
        ctx().ErrorStage = 3;
        LogEvent(QString::fromLatin1(r.level), QString::fromLatin1(r.dest), QStringLiteral("general"),
                 QStringLiteral("x"));
        const std::string what = std::string(r.level) + " " + std::to_string(r.logLevel) + " " + r.dest;
        EXPECT_EQ(OwnLogQueue().size(), r.own ? 1 : 0) << what;
        EXPECT_EQ(MessageLogQueue().size(), r.message ? 1 : 0) << what;
        // Every call resets the handler's counters, filtered out or not.
        EXPECT_EQ(ctx().ErrorCount, 0) << what;
        EXPECT_EQ(ctx().ErrorStage, 0) << what;
    }
}

TEST_F(LogCallTest, LogToDiskOffQueuesNothingButStillSends)
{
    UdpCatcher local;
    ASSERT_TRUE(local.ok());
    enableMonitor(local.port());
    ctx().log_to_disk = false;
    LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk/message"), QStringLiteral("general"),
             QStringLiteral("x"));
    EXPECT_TRUE(OwnLogQueue().isEmpty());
    EXPECT_TRUE(MessageLogQueue().isEmpty());
    // One call gives two datagrams, one for the monitor's own line and one for the message,
    // although neither is queued for disk.
    EXPECT_EQ(local.take(2).size(), 2);
}

TEST_F(LogCallTest, DatagramsToLocalAndExtraTargetInOrder)
{
    UdpCatcher local;
    ASSERT_TRUE(local.ok());
    // Both targets share ZLM_Port, so the catchers differ by loopback address, not by port.
    UdpCatcher extra(QStringLiteral("127.0.0.2"), local.port());
    ASSERT_TRUE(extra.ok());
    enableMonitor(local.port());
    ctx().ZLM_IP[1] = QStringLiteral("127.0.0.2");
    ctx().MonitorTargetEnabled[1] = true;

    // The type is given in capitals and must arrive in small letters.
    LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk/message"), QStringLiteral("GENERAL"),
             QStringLiteral("a|b\r\n"));
    const QRegularExpression own(QStringLiteral("^ZLSched\\|%1\\|general\\|a<124>b<13><10>\\r$").arg(kDt));
    // The message datagram names Zephlink as its module even though ZLSched made the call; that is
    // how it differs from the own line sent before it.
    const QRegularExpression msg(QStringLiteral("^Zephlink\\|%1\\|general\\|a<124>b<13><10>\\r$").arg(kDt));
    for (UdpCatcher* c : {&local, &extra}) {
        const QList<QByteArray> got = c->take(2);
        ASSERT_EQ(got.size(), 2);
        EXPECT_TRUE(own.match(QString::fromLatin1(got[0])).hasMatch()) << got[0].toStdString();
        EXPECT_TRUE(msg.match(QString::fromLatin1(got[1])).hasMatch()) << got[1].toStdString();
    }
    EXPECT_EQ(MonitorTargetAddress(1), QStringLiteral("127.0.0.2"));
}

TEST_F(LogCallTest, HeartbeatAndTargetSelection)
{
    UdpCatcher local;
    UdpCatcher two(QStringLiteral("127.0.0.3"), local.port());
    UdpCatcher one(QStringLiteral("127.0.0.2"), local.port());
    ASSERT_TRUE(local.ok() && two.ok() && one.ok());
    enableMonitor(local.port());
    // Target 1 empty, target 2 a dotted address: local and target 2 only.
    ctx().ZLM_IP[2] = QStringLiteral("127.0.0.3");
    ctx().MonitorTargetEnabled[2] = true;
    // An empty text still leaves its field: the datagram ends in a bar and CR.
    LogEvent(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("running"), QString());
    const QRegularExpression beat(QStringLiteral("^ZLSched\\|%1\\|running\\|\\r$").arg(kDt));
    ASSERT_EQ(local.take(1).size(), 1);
    EXPECT_TRUE(beat.match(QString::fromLatin1(local.received()[0])).hasMatch());
    ASSERT_EQ(two.take(1).size(), 1);
    // Looked at last, when the other two already have their datagram, so a wrong send to this
    // address has had time to arrive. The wait is short because nothing is expected.
    EXPECT_TRUE(one.take(1, 200).isEmpty());
}

TEST_F(LogCallTest, MonitorOffOrBadPortSendsNothing)
{
    UdpCatcher local;
    ASSERT_TRUE(local.ok());
    ctx().ZLM_Enabled = false;
    ctx().ZLM_Port = QString::number(local.port());
    LogEvent(QStringLiteral("general"), QStringLiteral("monitor/message"), QStringLiteral("general"),
             QStringLiteral("x"));
    // A port that is no number fails to set; a fresh socket has none at all.
    ctx().ZLM_Enabled = true;
    // This step must come before a good port is used with the monitor on: a port once set stays,
    // and the bad one would then go unnoticed.
    ctx().ZLM_Port = QStringLiteral("ten");
    LogEvent(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("general"), QStringLiteral("x"));
    EXPECT_TRUE(local.take(1, 200).isEmpty());
    // The port last set stays when a later one is bad.
    ctx().ZLM_Port = QString::number(local.port());
    LogEvent(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("general"), QStringLiteral("1"));
    // The empty port fails to set, so "2" goes to the port that "1" used, and both arrive.
    ctx().ZLM_Port = QStringLiteral("");
    LogEvent(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("general"), QStringLiteral("2"));
    EXPECT_EQ(local.take(2).size(), 2);
}

TEST_F(LogCallTest, NoMainWindowStillQueues)
{
    UdpCatcher local;
    enableMonitor(local.port());
    // The fixture builds a single form, so index 5 names none. The disk line must not depend on
    // it; only the datagram does.
    ctx().MainFormIndex = 5;
    LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
             QStringLiteral("x"));
    EXPECT_EQ(OwnLogQueue().size(), 1);
    EXPECT_TRUE(local.take(1, 200).isEmpty());
}

TEST_F(LogCallTest, FlushWritesLinesInOrderAndEmptiesQueues)
{
    for (int i = 1; i <= 25; ++i)
        LogEvent(QStringLiteral("general"), QStringLiteral("disk/message"), QStringLiteral("general"),
                 QStringLiteral("line %1").arg(i));
    FlushLogQueues();
    EXPECT_TRUE(OwnLogQueue().isEmpty());
    EXPECT_TRUE(MessageLogQueue().isEmpty());
    // Splitting at LF leaves the CR on each line, which the pattern below expects.
    const QList<QByteArray> own = log(QStringLiteral("ZLSched.log")).split('\n');
    ASSERT_EQ(own.size(), 26);  // 25 lines and the empty rest after the last LF
    const QRegularExpression line(QStringLiteral("^%1  line (\\d+)\\r$").arg(kDt));
    for (int i = 0; i < 25; ++i) {
        const auto m = line.match(QString::fromLatin1(own[i]));
        ASSERT_TRUE(m.hasMatch()) << own[i].toStdString();
        // Group 2 is the line number, as group 1 belongs to the time in kDt. Comparing it with i +
        // 1 proves the order as well as the count.
        EXPECT_EQ(m.captured(2).toInt(), i + 1);
    }
    // Lines in the message log carry the module's name before the text. Only the start of the file
    // is matched.
    const QRegularExpression msg(QStringLiteral("^%1  ZLSched line 1\\r\\n").arg(kDt));
    EXPECT_TRUE(msg.match(QString::fromLatin1(log(QStringLiteral("Zephlink.log")))).hasMatch());
}

TEST_F(LogCallTest, ServiceProgramWritesBothFormsIntoZephlinkLog)
{
    // The module's own log is named after it, so under this name it is the same file as the
    // message log.
    ctx().ModuleName = QStringLiteral("Zephlink");
    LogEvent(QStringLiteral("general"), QStringLiteral("disk/message"), QStringLiteral("general"),
             QStringLiteral("hello"));
    FlushLogQueues();
    // The own line comes first and the message line, with the module's name, second: the order in
    // which the flush writes the queues. arg() fills both places of %1.
    const QRegularExpression both(
        QStringLiteral("^%1  hello\\r\\n%1  Zephlink hello\\r\\n$").arg(kDt));
    EXPECT_TRUE(both.match(QString::fromLatin1(log(QStringLiteral("Zephlink.log")))).hasMatch())
        << log(QStringLiteral("Zephlink.log")).toStdString();
}

TEST_F(LogCallTest, MissingFolderDropsLinesThenRecovers)
{
    ctx().Log_Dir = home() + QStringLiteral("/nolog/");
    LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("lost"));
    FlushLogQueues();
    // Lines that cannot be written are dropped, not kept for the next flush, so a missing folder
    // does not let the queue grow.
    EXPECT_TRUE(OwnLogQueue().isEmpty());
    FixtureModes::Folder(home() + QStringLiteral("/nolog"));
    LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("kept"));
    // The folder's appearance is enough; no new setup is needed before lines are written again.
    FlushLogQueues();
    const QByteArray text = readFile(home() + QStringLiteral("/nolog/ZLSched.log"));
    EXPECT_TRUE(text.contains("kept"));
    EXPECT_FALSE(text.contains("lost"));
}

TEST_F(LogCallTest, HoldKeepsQueuedLinesUntilRelease)
{
    LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("one"));
    HoldDiskLog();  // flushes "one"
    EXPECT_TRUE(DiskLogHeld());
    LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("two"));
    FlushLogQueues();
    // A flush under the hold returns with the queue untouched, so "two" is delayed, not lost.
    EXPECT_EQ(OwnLogQueue().size(), 1);
    ReleaseDiskLog();
    // Queued behind "two", which must still reach the file first after the release.
    LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("three"));
    FlushLogQueues();
    const QByteArray text = log(QStringLiteral("ZLSched.log"));
    EXPECT_LT(text.indexOf("one"), text.indexOf("two"));
    EXPECT_LT(text.indexOf("two"), text.indexOf("three"));
}

TEST_F(LogCallTest, DirectLineIsNotCleanedAndReleasesTheHold)
{
    // Goes straight to the file: it is read below without a flush.
    WriteLogLine(QStringLiteral("Another instance of ZLSched is already running... exiting"));
    EXPECT_FALSE(DiskLogHeld());
    const QRegularExpression line(
        QStringLiteral("^%1  Another instance of ZLSched is already running\\.\\.\\. exiting\\r\\n$").arg(kDt));
    EXPECT_TRUE(line.match(QString::fromLatin1(log(QStringLiteral("ZLSched.log")))).hasMatch());

    // A file that cannot be opened loses the line and still releases.
    ctx().Log_Dir = home() + QStringLiteral("/missing/");
    WriteLogLine(QStringLiteral("lost"));
    EXPECT_FALSE(DiskLogHeld());
}

TEST_F(LogCallTest, EmptyLogDirUsesTheHomeLogFolder)
{
    ctx().Log_Dir.clear();
    // With no folder set, LogFolder falls back to Logs under the home folder; the direct line and
    // the queued one must both end up there.
    EXPECT_EQ(LogFolder(), home() + QStringLiteral("/Logs/"));
    WriteLogLine(QStringLiteral("direct"));
    LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("queued"));
    FlushLogQueues();
    const QByteArray text = log(QStringLiteral("ZLSched.log"));
    EXPECT_TRUE(text.contains("direct"));
    EXPECT_TRUE(text.contains("queued"));
}

// A pass that its timer starts may run for hours: one that falls due while
// a flush runs starts after it, so the ticks during the pass still write the
// log; what else came meanwhile is still handled inside the flush.
TEST_F(LogCallTest, APassWhoseTimerFallsDueDuringAFlushRunsAfterIt)
{
    LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("before"));
    bool ran = false;
    bool ranInsideAFlush = false;
    QByteArray onDiskDuringThePass;
    QTimer pass;
    pass.setSingleShot(true);
    QObject::connect(&pass, &QTimer::timeout, [&] {
        ran = true;
        // Recorded inside the callback, because after it LogFlushing would no longer tell whether
        // the pass had started within a flush.
        ranInsideAFlush = LogFlushing();
        LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"),
                 QStringLiteral("during the pass"));
        // Writes the line only if no flush is under way; were the pass running inside one, "during
        // the pass" would stay in the queue.
        form->tmrLog_Timer();  // a tick while the pass waits on its line
        onDiskDuringThePass = log(QStringLiteral("ZLSched.log"));
    });
    bool postedRanInsideTheFlush = false;
    // The counterpart to the timer: a posted call, waiting when the flush starts, which must be
    // handled within it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { postedRanInsideTheFlush = LogFlushing(); }, Qt::QueuedConnection);
    // Due at once, so the timer is already waiting when the flush below handles events.
    pass.start(0);
    FlushLogQueues();
    // The flush handles posted events but holds timers back, so the pass has not run yet.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(postedRanInsideTheFlush);
    // waitFor lets events through again, and the timer that was held back fires now, outside the
    // flush.
    ASSERT_TRUE(waitFor([&] { return ran; }, 5000));
    EXPECT_FALSE(ranInsideAFlush);
    EXPECT_TRUE(onDiskDuringThePass.contains("before"));
    EXPECT_TRUE(onDiskDuringThePass.contains("during the pass"));
}

TEST_F(LogCallTest, TimerTickFlushes)
{
    LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("tick"));
    form->tmrLog_Timer();
    // SetUp stopped this timer, so it is the tick itself that starts it again, at one second.
    EXPECT_TRUE(form->tmrLog.isActive());
    EXPECT_EQ(form->tmrLog.interval(), 1000);
    EXPECT_TRUE(log(QStringLiteral("ZLSched.log")).contains("tick"));
}

}  // namespace
