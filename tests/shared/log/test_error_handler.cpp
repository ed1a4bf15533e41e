// The common error handler: its retry-and-halt schedule per class, the shared
// counters, the reports of warning stages and halts, the service modes, the
// restart of the service program, and the warning window (offscreen).
#include "support/OpenFolderFix.h"
#include "support/UdpCatcher.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include "shared/process/ProcessContext.h"
#include "shared/process/ServiceHost.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/HandlerCounts.h"
#include "shared/log/frmWarning.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace mdlZLErrorLogging;

namespace {

// What the exit seam throws: the halt unwinds back into the test.
struct Halted {
    // Exit code that was handed to exitHook; run() copies it out so that the schedule table can
    // check that a halt ends with a nonzero code.
    int code;
};

// Runs HandleError without its real effects: ending the process becomes a thrown Halted, and a
// pause becomes an entry in `pauses`, so a schedule of 55 failures with its waits runs at once and
// can be read back. A test that drives an error to its halt must catch Halted, or the exception
// fails it. What the handler did is then read from the log file, the context's counters and flags,
// and the datagrams.
class ErrorHandlerTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        ResetModuleState();
        form = std::make_unique<ZlMainForm>(QStringLiteral("frmDial"));
        // tmrLog_Timer flushes the log queues, so a running timer could add lines between two
        // readings of the log and upset the line counts.
        form->tmrLog.stop();
        ctx().ModuleName = QStringLiteral("ZLConnector3");
        ctx().log_to_disk = true;
        ctx().Log_Dir = home() + QStringLiteral("/Logs/");
        ctx().Prog_Dir = home() + QStringLiteral("/prog/");
        ctx().Run_Type = QStringLiteral("Application");
        // The index is looked up by name, so the form has to be built under this name first.
        ctx().MainFormIndex = FormIndex(QStringLiteral("frmDial"));
        // The throw leaves through HandleError, so code that follows the exit call there does not
        // run, as after a real exit.
        ctx().exitHook = [](int code) { throw Halted{code}; };
        // The hook holds a pointer to this fixture and must not be called once the test object is
        // gone.
        ctx().pauseHook = [this](double s) { pauses.push_back(s); };
        InitLogQueues();
        // GuardRetriesThroughTheDefaultReporter never names HandleError yet expects its retry
        // pauses, so it depends on this call.
        InstallCommonErrorHandler();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the form goes while the module state it was built on still stands,
        // and the base fixture goes last.
        form.reset();
        ResetModuleState();
        ZlTest::TearDown();
    }
    // Reads the log of one fixed module name; a test that sets another ModuleName and wants its
    // log must open that file itself. Latin-1 turns each byte into one character, so no byte is
    // lost on the way to the comparison.
    QString ownLog() { return QString::fromLatin1(readFile(path(QStringLiteral("Logs/ZLConnector3.log")))); }
    int lineCount() { return int(ownLog().count(QLatin1Char('\n'))); }

    // Fails `number` up to `limit` times without a reset; returns the calls
    // that wrote a warning line and the call that halted (0: none).
    struct Schedule {
        std::vector<int> warnings;
        int haltCall = 0;
        int exitCode = 0;
    };
    // Compares the log's line count before and after each call. It resets neither the shared
    // counters nor the log, so a caller who wants a whole schedule clears them first. With 3260
    // from zero, call 6 adds a line and goes into `warnings`, then call 12 throws and ends the
    // loop with haltCall 12.
    Schedule run(int number, int limit)
    {
        Schedule s;
        for (int call = 1; call <= limit; ++call) {
            const int before = lineCount();
            try {
                HandleError(ZlError(number, QStringLiteral("failure")), QStringLiteral("Procedure: Step"));
            } catch (const Halted& h) {
                // A halt writes a log line too, but the throw skips the check below, so the
                // halting call is not listed among the warnings.
                s.haltCall = call;
                s.exitCode = h.code;
                break;
            }
            // The text is looked for in the whole log, so it is the growth since `before` that
            // ties a warning to this call.
            if (lineCount() > before && ownLog().contains(QStringLiteral("Warning.")))
                s.warnings.push_back(call);
        }
        return s;
    }

    std::unique_ptr<ZlMainForm> form;
    std::vector<double> pauses;
};

// The rows show three schedules: 3260, 3002 and 3734 warn at failure 6 and halt at 12; 52, 53 and
// 76 warn at each eleventh failure and halt at the fifth step, 55; the rest halt on the first
// failure. 51 and 77, like 2999 and 3800, pin the numbers next to a range's edge, where an
// off-by-one in the classification would show.
TEST_F(ErrorHandlerTest, ScheduleTable)
{
    ctx().Run_Type = QStringLiteral("NTService");  // no window in these runs
    struct Row {
        int number;
        std::vector<int> warnings;
        int haltCall;
    } rows[] = {
        {3260, {6}, 12},
        {3002, {6}, 12},
        {3734, {6}, 12},
        {3000, {}, 1},
        {3799, {}, 1},
        {3001, {}, 1},
        {2999, {}, 1},
        {3800, {}, 1},
        {53, {11, 22, 33, 44}, 55},
        {52, {11, 22, 33, 44}, 55},
        {76, {11, 22, 33, 44}, 55},
        {51, {}, 1},
        {77, {}, 1},
        {5, {}, 1},
        {-2147467259, {}, 1},
    };
    for (const Row& r : rows) {
        // The counters are shared by all error classes and the log only grows, so whatever one row
        // left would shift or hide the next row's warnings.
        QFile::remove(path(QStringLiteral("Logs/ZLConnector3.log")));
        ctx().ErrorCount = 0;
        ctx().ErrorStage = 0;
        pauses.clear();
        // The limit of 60 lies above the longest schedule, so a halt that never comes shows as
        // haltCall 0 instead of an endless loop.
        const Schedule s = run(r.number, 60);
        EXPECT_EQ(s.warnings, r.warnings) << r.number;
        EXPECT_EQ(s.haltCall, r.haltCall) << r.number;
        // exitCode starts at 0, so this also fails when no halt took place.
        EXPECT_NE(s.exitCode, 0) << r.number;
        // One retry pause of 1 to 2 seconds before every return, then the
        // 30 seconds of the service stop.
        ASSERT_EQ(int(pauses.size()), r.haltCall) << r.number;
        // For a halt at call 12 these are pauses[0] to pauses[10], the eleven retries; pauses[11]
        // is the service stop. A halt at call 1 has no retry pause, and the loop is skipped.
        for (int i = 0; i + 1 < r.haltCall; ++i) {
            EXPECT_GE(pauses[i], 1.0);
            EXPECT_LT(pauses[i], 2.0);
        }
        // Each row halts at call 1 or later, so the size check above also guarantees that there is
        // a last element.
        EXPECT_EQ(pauses.back(), 30.0);
    }
}

// The class of the number picks the wording: 3000 reads as a database error, 2999 and the negative
// number as a plain one. The file wording is checked in FileHaltAfterFileWarnings, since it takes
// 55 failures to reach.
TEST_F(ErrorHandlerTest, HaltTextsPerClass)
{
    ctx().Run_Type = QStringLiteral("NTService");
    struct Row {
        int number;
        const char* text;
    } rows[] = {
        {3000, "  Program Halted. Database error: 3000 failure in Procedure: Step"},
        {2999, "  Program Halted. Error# 2999 failure in Procedure: Step"},
        {-5, "  Program Halted. Error# -5 failure in Procedure: Step"},
    };
    for (const Row& r : rows) {
        QFile::remove(path(QStringLiteral("Logs/ZLConnector3.log")));
        ctx().ErrorCount = 0;
        ctx().ErrorStage = 0;
        // One call is enough, as these numbers halt on their first failure.
        run(r.number, 1);
        EXPECT_TRUE(ownLog().endsWith(QString::fromLatin1(r.text) + QStringLiteral("\r\n"))) << ownLog().toStdString();
    }
    // The flag can still be read because exitHook threw instead of ending the process.
    EXPECT_TRUE(ctx().ProgramHalting);
}

TEST_F(ErrorHandlerTest, FileHaltAfterFileWarnings)
{
    // 55 failures leave five lines: warnings at 11, 22, 33 and 44, then the halt.
    const Schedule s = run(53, 60);
    EXPECT_EQ(s.haltCall, 55);
    // The last line ends in CR LF too; without SkipEmptyParts the empty rest behind it would count
    // as a sixth line.
    const QStringList lines = ownLog().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    // The time is optional in the pattern, so a stamp with the date alone also matches.
    const QRegularExpression warn(QStringLiteral(
        R"(^\d{4}-\d\d-\d\d( \d\d:\d\d:\d\d)?  Warning\. Unable to access file/directory: Procedure: Step\. Retrying\.\.\.$)"));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(warn.match(lines[i]).hasMatch()) << lines[i].toStdString();
    EXPECT_TRUE(lines[4].endsWith(QStringLiteral("  Program Halted. File/Directory error: 53 failure in Procedure: Step")));
    // Only the database class sets this flag; ReportsAreCleanedAndSentToTargets sees it true after
    // a 3000.
    EXPECT_FALSE(ctx().DatabaseHalted);
}

TEST_F(ErrorHandlerTest, CountersAreSharedAndALogCallResets)
{
    ctx().Run_Type = QStringLiteral("NTService");
    // Three file failures, then database ones: the database count goes on
    // from 3, so the database warning comes at the third database failure.
    for (int i = 0; i < 3; ++i)
        HandleError(ZlError(53, QStringLiteral("File not found")), QStringLiteral("Procedure: isfile"));
    EXPECT_EQ(ctx().ErrorCount, 3);
    HandleError(ZlError(3260, QStringLiteral("locked")), QStringLiteral("Procedure: a"));
    HandleError(ZlError(3260, QStringLiteral("locked")), QStringLiteral("Procedure: a"));
    // The count stands at 5 here, three file failures and two database ones, one short of the
    // warning.
    EXPECT_EQ(lineCount(), 0);
    HandleError(ZlError(3260, QStringLiteral("locked")), QStringLiteral("Procedure: a"));
    EXPECT_EQ(lineCount(), 1);
    EXPECT_EQ(ctx().ErrorStage, 1);

    // A log call between failures starts the count again.
    for (int i = 0; i < 20; ++i) {
        LogEvent(QStringLiteral("detail"), QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("x"));
        HandleError(ZlError(3260, QStringLiteral("locked")), QStringLiteral("Procedure: a"));
        // The log call set the count to 0 and this failure made it 1; were the count carried over,
        // it would climb with each round.
        EXPECT_EQ(ctx().ErrorCount, 1);
    }
    // Twenty failures without a reset would pass the warning at 6 and the halt at 12, and the
    // uncaught Halted would end the test.
    EXPECT_EQ(lineCount(), 1);
}

TEST_F(ErrorHandlerTest, ReportsAreCleanedAndSentToTargets)
{
    UdpCatcher local;
    // One ZLM_Port serves all targets, so the second catcher takes the same port on another
    // loopback address.
    UdpCatcher extra(QStringLiteral("127.0.0.2"), local.port());
    ASSERT_TRUE(local.ok() && extra.ok());
    ctx().ZLM_Enabled = true;
    ctx().ZLM_Port = QString::number(local.port());
    ctx().ZLM_IP[1] = QStringLiteral("127.0.0.2");
    ctx().MonitorTargetEnabled[1] = true;
    ctx().Run_Type = QStringLiteral("NTService");
    try {
        // A bar separates the fields of a datagram and CR LF ends a log line, so raw ones in the
        // error text or the procedure name would break both formats. Cleaning turns them into
        // <124> and <13><10>.
        HandleError(ZlError(3000, QStringLiteral("bad|thing\r\nnext")), QStringLiteral("Procedure: Get|Next"));
        FAIL() << "no halt";
    } catch (const Halted&) {
    }
    const QString dt = QStringLiteral(R"(\d{4}-\d\d-\d\d( \d\d:\d\d:\d\d)?)");
    const QRegularExpression halt(QStringLiteral(
        "^ZLConnector3\\|%1\\|general\\|Program Halted\\. Database error: 3000 bad<124>thing<13><10>next in "
        "Procedure: Get<124>Next\\r$").arg(dt));
    // The halt sends a second datagram of type "stopped" with an empty text; it has to follow the
    // halt's own report.
    const QRegularExpression stopped(QStringLiteral("^ZLConnector3\\|%1\\|stopped\\|\\r$").arg(dt));
    for (UdpCatcher* c : {&local, &extra}) {
        const QList<QByteArray> got = c->take(2);
        ASSERT_EQ(got.size(), 2);
        EXPECT_TRUE(halt.match(QString::fromLatin1(got[0])).hasMatch()) << got[0].toStdString();
        EXPECT_TRUE(stopped.match(QString::fromLatin1(got[1])).hasMatch()) << got[1].toStdString();
    }
    // The disk line carries the same cleaned text as the datagram, so a message with a line break
    // still takes one line.
    EXPECT_TRUE(ownLog().endsWith(
        QStringLiteral("  Program Halted. Database error: 3000 bad<124>thing<13><10>next in Procedure: Get<124>Next\r\n")));
    EXPECT_TRUE(ctx().DatabaseHalted);
}

// With both outputs off the halt still happens, and the log file is not even created.
TEST_F(ErrorHandlerTest, NothingReportedWithMonitorAndDiskOff)
{
    ctx().log_to_disk = false;
    ctx().ZLM_Enabled = false;
    ctx().Run_Type = QStringLiteral("NTService");
    EXPECT_EQ(run(77, 1).haltCall, 1);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Logs/ZLConnector3.log"))));
}

// A fake systemctl that records its arguments.
QString writeFakeSystemctl(const QString& dir, const QString& marker)
{
    const QString file = dir + QStringLiteral("/systemctl");
    QFile f(file);
    // The script appends, so the marker's existence shows that it ran and each run leaves a line
    // of its own.
    if (f.open(QIODevice::WriteOnly))
        f.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(marker).toUtf8());
    // Linux refuses to execute a file that is open for writing, so the script is closed before its
    // path is handed out.
    f.close();
    // Owner rights only: with group write the program rule would refuse it, as
    // RefusedSystemctlIsLoggedAndNotWaitedFor shows.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return file;
}

// NTService asks systemctl to stop the service whatever the module, ZLService only in Zephlink,
// yet both wait the 30 seconds. Application does neither. The run type is compared with its case,
// so "ntservice" counts as no service mode, like the empty one.
TEST_F(ErrorHandlerTest, ServiceModesTable)
{
    const QString marker = path(QStringLiteral("systemctl.args"));
    ServiceHost::SetSystemctlProgram(writeFakeSystemctl(home(), marker));
    struct Row {
        const char* runType;
        const char* module;
        bool stopped;  // systemctl asked
        bool waited;   // the 30 seconds
    } rows[] = {
        {"NTService", "ZLConnector3", true, true},
        {"ZLService", "ZLConnector3", false, true},
        {"ZLService", "Zephlink", true, true},
        {"Application", "ZLConnector3", false, false},
        {"Application", "Zephlink", false, false},
        {"ntservice", "ZLConnector3", false, false},
        {"", "ZLConnector3", false, false},
    };
    for (const Row& r : rows) {
        // The fake only appends, so a marker from the row before would pass for a call in this
        // one.
        QFile::remove(marker);
        pauses.clear();
        ctx().Run_Type = QString::fromLatin1(r.runType);
        ctx().ModuleName = QString::fromLatin1(r.module);
        ctx().ErrorCount = 0;
        ctx().ErrorStage = 0;
        EXPECT_THROW(HandleError(ZlError(5, QStringLiteral("x")), QStringLiteral("Procedure: p")), Halted);
        const QString what = QString::fromLatin1(r.runType) + QLatin1Char(' ') + QString::fromLatin1(r.module);
        // Checked without waiting: the handler has to run systemctl to its end before it exits.
        EXPECT_EQ(QFileInfo::exists(marker), r.stopped) << what.toStdString();
        if (r.stopped) {
            // With --no-block systemctl returns as soon as the stop is queued, so the 30 seconds
            // are the program's own wait.
            EXPECT_TRUE(QString::fromLatin1(readFile(marker)).startsWith(QStringLiteral("stop --no-block ")));
            EXPECT_TRUE(QString::fromLatin1(readFile(marker)).trimmed().endsWith(QStringLiteral(".service")));
        }
        // back() on an empty vector is undefined, so emptiness is tested first; a halt outside the
        // service modes may record no pause.
        EXPECT_EQ(!pauses.empty() && pauses.back() == 30.0, r.waited) << what.toStdString();
    }
}

// A systemctl its group may change is refused by the program rule: the halt
// says why in the log and ends at once, with no wait for a stop that was
// never asked.
TEST_F(ErrorHandlerTest, RefusedSystemctlIsLoggedAndNotWaitedFor)
{
    const QString marker = path(QStringLiteral("systemctl.args"));
    const QString fake = writeFakeSystemctl(home(), marker);
    QFile::setPermissions(fake, QFile::permissions(fake) | QFileDevice::WriteGroup);
    ServiceHost::SetSystemctlProgram(fake);
    ctx().Run_Type = QStringLiteral("NTService");
    EXPECT_EQ(run(5, 1).haltCall, 1);
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_TRUE(pauses.empty() || pauses.back() != 30.0);
    EXPECT_EQ(ownLog().count(QStringLiteral(" - not used: ") + fake), 1) << ownLog().toStdString();
}

TEST_F(ErrorHandlerTest, OnlyTheServiceProgramStartsTheRestartProgram)
{
    const QString marker = path(QStringLiteral("restarted"));
    // The script writes its argument count, so a start without arguments leaves "0".
    writeFile(path(QStringLiteral("prog/zlrestart")),
              QStringLiteral("#!/bin/sh\necho \"$#\" >> '%1'\n").arg(marker).toUtf8());
    QFile::setPermissions(path(QStringLiteral("prog/zlrestart")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The module name is compared with its case: "zephlink" starts nothing. Run_Type stays
    // Application from SetUp, so the restart does not hang on a service mode.
    for (const char* module : {"ZLConnector3", "ZLSched", "zephlink", "Zephlink"}) {
        ctx().ModuleName = QString::fromLatin1(module);
        ctx().ErrorCount = 0;
        EXPECT_THROW(HandleError(ZlError(5, QStringLiteral("x")), QStringLiteral("Procedure: p")), Halted);
    }
    // Started detached: wait for its marker, which it writes without
    // arguments, then give a wrongly started second run its chance to add a
    // line (the wait ends as soon as one does).
    ASSERT_TRUE(waitFor([&] { return !readFile(marker).isEmpty(); }));
    // The result is ignored on purpose: running out the 200 ms is the good outcome, and the check
    // below decides.
    waitFor([&] { return readFile(marker) != QByteArray("0\n"); }, 200);
    // One run, without arguments: the three others started nothing.
    EXPECT_EQ(readFile(marker), QByteArray("0\n"));
}

// The service program's halt starts the restart program with its own
// rights: one its group may write, or in a program folder its group may
// write, is not started, and the halt's log says why.
TEST_F(ErrorHandlerTest, TheHaltStartsNoRestartProgramOthersMayChange)
{
    const QString prog = path(QStringLiteral("prog/"));
    const QString restart = prog + QStringLiteral("zlrestart");
    const QString marker = path(QStringLiteral("restarted"));
    // Files made by this process belong to its effective user, the owner the refusal has to name.
    const QString owner = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    writeFile(restart, QStringLiteral("#!/bin/sh\necho ran >> '%1'\n").arg(marker).toUtf8());
    ctx().ModuleName = QStringLiteral("Zephlink");
    // Each round opens one place to the group and keeps the other at 0755, so the refusal can only
    // come from the entry under test.
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder" : "program");
        const QString entry = folder ? prog : restart;
        ASSERT_EQ(::chmod(QFile::encodeName(restart).constData(), folder ? 0755 : 0775), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(prog).constData(), folder ? 0775 : 0755), 0);
        QFile::remove(path(QStringLiteral("Logs/Zephlink.log")));
        ctx().ErrorCount = 0;
        EXPECT_THROW(HandleError(ZlError(5, QStringLiteral("x")), QStringLiteral("Procedure: p")), Halted);
        // The folder is closed again before the checks, so the later start of a sound program is
        // not refused for its folder.
        ASSERT_EQ(::chmod(QFile::encodeName(prog).constData(), 0755), 0);
        EXPECT_TRUE(QString::fromLocal8Bit(readFile(path(QStringLiteral("Logs/Zephlink.log"))))
                        .contains(QStringLiteral("%1 is writable by its group - not used: %2 (owner %3, mode 0775; fix: "
                                                 "%4)")
                                      .arg(folder ? QStringLiteral("Folder") : QStringLiteral("Program"), entry, owner,
                                           RefusalFix(folder, entry))))
            << readFile(path(QStringLiteral("Logs/Zephlink.log"))).toStdString();
    }
    // No process was made for either: a sound one started now is the only
    // one that writes the marker.
    ASSERT_EQ(::chmod(QFile::encodeName(restart).constData(), 0755), 0);
    // The counter-check: the same program, now at 0755 in a 0755 folder, does start, so the
    // refusals above came from the modes alone.
    ctx().ErrorCount = 0;
    EXPECT_THROW(HandleError(ZlError(5, QStringLiteral("x")), QStringLiteral("Procedure: p")), Halted);
    ASSERT_TRUE(waitFor([&] { return !readFile(marker).isEmpty(); }));
    EXPECT_EQ(readFile(marker), QByteArray("ran\n"));
}

TEST_F(ErrorHandlerTest, WarningWindowInApplicationModeOnly)
{
    // Counts only visible windows, since a replaced one may still exist while it waits for its
    // deletion.
    auto windows = [] {
        QList<frmWarning*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<frmWarning*>(w); f && f->isVisible())
                found << f;
        return found;
    };
    ctx().Run_Type = QStringLiteral("Application");
    // The sixth database failure is the first to warn, so exactly one window is due.
    for (int i = 0; i < 6; ++i)
        HandleError(ZlError(3260, QStringLiteral("locked")), QStringLiteral("Procedure: p"));
    QList<frmWarning*> shown = windows();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->windowTitle(), QStringLiteral("ZLConnector3 Warning Message"));
    EXPECT_EQ(shown[0]->message.text(), QStringLiteral("Unable to access database. Retrying..."));
    EXPECT_TRUE(shown[0]->visible_timer.isActive());
    EXPECT_EQ(shown[0]->visible_timer.interval(), 3600);
    EXPECT_EQ(shown[0]->size(), QSize(264, 51));

    // A second warning replaces the window and its text.
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    // Eleven is the first warning step of the file class, counted from the reset above.
    for (int i = 0; i < 11; ++i)
        HandleError(ZlError(53, QStringLiteral("nf")), QStringLiteral("Procedure: p"));
    QCoreApplication::processEvents();
    // The list is read again because the earlier pointers may belong to a window that has been
    // deleted.
    shown = windows();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->message.text(), QStringLiteral("Unable to access file/directory. Retrying..."));

    // Its timer closes it.
    shown[0]->visible_timer.setInterval(10);
    // Starts the countdown afresh with 10 ms, so the test need not sit out the 3600 ms.
    shown[0]->visible_timer.start();
    EXPECT_TRUE(waitFor([&] {
        // Qt keeps deferred deletes back when events are processed outside a running event loop,
        // so they are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return windows().isEmpty();
    }));

    // "application" in small letters opens no window: here, too, the run type is compared with its
    // case.
    for (const char* mode : {"NTService", "ZLService", "application", ""}) {
        ctx().Run_Type = QString::fromLatin1(mode);
        ShowWarning(QStringLiteral("x"));
        EXPECT_TRUE(windows().isEmpty()) << mode;
    }
}

TEST_F(ErrorHandlerTest, GuardRetriesThroughTheDefaultReporter)
{
    int calls = 0;
    const int result = Guarded("Step", [&] {
        // Throws on calls 1 to 3 and returns on the fourth, which gives three pauses and stays
        // below the warning at 6.
        if (++calls < 4)
            throw ZlError(3260, QStringLiteral("locked"));
        return 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(pauses.size(), 3u);
}

// A handler that gives up by raising leaves its block as one that returned
// does: no block stays open behind it, however often it gives up.
TEST_F(ErrorHandlerTest, AHandlerThatRaisesLeavesNoBlockOpen)
{
    // A type of its own, so that a ZlError slipping out of RetriedAfter cannot pass for the
    // handler's own throw.
    struct GaveUp {};
    for (int round = 0; round < 3; ++round) {
        EXPECT_THROW(RetriedAfter(
                         [](const ZlError&) {
                             HandlerCounts::Decided();
                             throw GaveUp{};
                         },
                         []() -> int { throw ZlError(3260, QStringLiteral("locked")); }),
                     GaveUp);
        // A block left open would add up over the rounds to 1, 2 and 3; the round in the message
        // shows where it began.
        EXPECT_EQ(HandlerCounts::OpenBlocks(), 0) << round;
    }
    int calls = 0;
    // After three raised exits the ordinary path must still retry and return its value.
    const int result = Guarded("Step", [&] {
        if (++calls < 2)
            throw ZlError(3260, QStringLiteral("locked"));
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(HandlerCounts::OpenBlocks(), 0);
}

}  // namespace

