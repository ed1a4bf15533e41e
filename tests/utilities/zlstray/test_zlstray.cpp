// The tray program: its error classes and rounds (database, file, modem,
// any other) answered by the prompt script in virtual time; the menu in its
// order, whose commands start the fake systemctl and the program folder's
// zladmin and zlmonitor detached (a missing one does nothing); the watch that
// ends it once Run_Type leaves the service modes; and the built program,
// whose second instance ends at once.
#include "shared/process/ServiceHost.h"
#include "shared/process/mdlRestartSleep.h"
#include "shared/registry/mdlZLRegistry.h"
#include "utilities/zlstray/frmZLSTray.h"
#include "utilities/zlstray/mdlZLSTray.h"

#include "support/OpenFolderFix.h"
#include "support/CentredWindows.h"
#include "support/FixtureModes.h"
#include "support/ScriptedPrompt.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class TrayTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        mdlRestart::SetSleepHook([](int) {});
        FixtureModes::Folder(path("prog"));
        script(path("fake-systemctl"), "echo \"$@\" >> " + path("systemctl.txt").toUtf8());
        ServiceHost::SetSystemctlProgram(path("fake-systemctl"));
        setRunType("NTService");
    }
    void TearDown() override
    {
        // The hook and the systemctl path outlive the fixture object, so both go back to their
        // usual values before the base class tears down; otherwise the next test in this process
        // would inherit them.
        mdlRestart::SetSleepHook(nullptr);
        ServiceHost::SetSystemctlProgram(QStringLiteral("/usr/bin/systemctl"));
        ZlTest::TearDown();
    }
    // The file ends up with mode 0700 even when it existed before, so rewriting a script also
    // takes away a group write bit set on it earlier.
    static void script(const QString& file, const QByteArray& body)
    {
        writeFile(file, "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Also called in the middle of tests to change the mode under a running form or process.
    // Prog_Dir keeps its trailing slash, and the expected paths are built by appending a name
    // straight to it.
    void setRunType(const char* type)
    {
        using namespace mdlZLRegistry;
        CreateKey(ServicesKey, HKEY_LOCAL_MACHINE);
        CreateKey(ProductKey, HKEY_LOCAL_MACHINE);
        SetValue(ServicesKey, QStringLiteral("Run_Type"), VbValue(QString::fromLatin1(type)), REG_SZ);
        SetValue(ProductKey, QStringLiteral("Prog_Dir"), VbValue(path("prog/")), REG_SZ);
    }
    QStringList lines(const char* file) const
    {
        // Each script run appends one line, so the list size counts runs; skipping empty parts
        // drops the piece after the final newline.
        return QString::fromUtf8(readFile(path(QLatin1String(file)))).split('\n', Qt::SkipEmptyParts);
    }
};

// The warning window stands where the shared rule centres a window on the
// screen, a little above the middle, wherever the program's other windows are.
TEST_F(TrayTest, TheWarningWindowIsCentredOnTheScreen)
{
    QWidget other;
    other.resize(400, 300);
    const QList<CentredWindow> windows = {
        {QStringLiteral("frmWarning"), Centring::OnScreen,
         [] {
             mdlZLSTray::ShowWarning(QStringLiteral("A warning of the tray program"));
             // The window is looked up among the application's visible top-level widgets by its
             // title, as the test takes no pointer from ShowWarning.
             for (QWidget* w : QApplication::topLevelWidgets())
                 if (w->isVisible() && w->windowTitle() == QLatin1String("ZLAdmin Warning Message"))
                     return w;
             // The cast gives both return statements the type QWidget*, which the lambda's deduced
             // return type requires.
             return static_cast<QWidget*>(nullptr);
         },
         {}, [](QWidget*) { mdlZLSTray::HideWarning(); }},
    };
    EXPECT_EQ(ExpectCentredWherever(other, QStringLiteral("zlstray"), windows).size(), windows.size());
}

TEST_F(TrayTest, ErrorClassesAndTheirRounds)
{
    // The rows sit on the edges of the ranges: 52 and 76 are still file errors while 51 and 77 are
    // not, and 8020 is a modem error while 8021 is not.
    const struct {
        int number;
        const char* name;
    } classes[] = {{3000, "database"}, {3699, "database"}, {52, "file"}, {76, "file"}, {8000, "modem"},
                   {8020, "modem"},    {51, "other"},      {77, "other"}, {2999, "other"}, {8021, "other"}};
    for (const auto& c : classes)
        EXPECT_STREQ(mdlZLSTray::ClassOf(c.number).name, c.name) << c.number;

    ScriptedPrompt prompt;
    prompt.answer(QStringLiteral("ZLSTray Fatal Error"), ZlAnswer::OK);
    // The counters are shared state that carries over from call to call, so each scenario sets
    // them to zero first.
    mdlZLSTray::ErrorCount = 0;
    // This error brings up its box on the first call and returns false although the answer is OK,
    // unlike the modem error below.
    EXPECT_FALSE(mdlZLSTray::ErrorBox(ZlError(5, QStringLiteral("Invalid procedure call"), QString()), "Procedure: x"));
    ASSERT_EQ(prompt.boxes.size(), 1);
    EXPECT_EQ(prompt.boxes[0].text, QStringLiteral("Error #5 Invalid procedure call in Procedure: x"));

    // A modem error: 10 retries a round, 10 warned rounds, then the box;
    // OK goes on with the warnings counted afresh, Cancel ends.
    mdlZLSTray::ErrorCount = 0;
    mdlZLSTray::WarningCount = 0;
    const ZlError modem(8001, QStringLiteral("No carrier"), QString());
    int retries = 0;
    // One box is already recorded from the error above, so the loop runs until a second appears;
    // the limit of 500 stops it if none ever does.
    while (prompt.boxes.size() == 1 && retries < 500) {
        ASSERT_TRUE(mdlZLSTray::ErrorBox(modem, QStringLiteral("Procedure: start_service"))) << retries;
        ++retries;
        // The first 120 calls return true without a box. The answer is queued just before call
        // 121, which shows the box, takes OK and still returns true, hence 121 retries.
        if (retries == 120)
            prompt.answer(QStringLiteral("ZLSTray Fatal Error"), ZlAnswer::OK);
    }
    EXPECT_EQ(retries, 121);
    EXPECT_EQ(prompt.boxes[1].text, QStringLiteral("Excessive modem errors: 8001 No carrier in Procedure: start_service"
                                                   "\r\n\r\n'OK' to continue or 'Cancel' to stop"));
    EXPECT_EQ(mdlZLSTray::WarningCount, 0);
    prompt.answer(QStringLiteral("ZLSTray Fatal Error"), ZlAnswer::Cancel);
    int more = 0;
    while (mdlZLSTray::ErrorBox(modem, QStringLiteral("Procedure: start_service")))
        ++more;
    // Again 120 calls pass, which shows that OK restarted the whole count; call 121 gets Cancel
    // and returns false, so it is not counted.
    EXPECT_EQ(more, 120);
    EXPECT_TRUE(prompt.drained());
}

TEST_F(TrayTest, MenuCommandsStartDetachedAndTheWatchEndsIt)
{
    script(path("prog/zladmin"), "echo admin >> " + path("started.txt").toUtf8());
    ScriptedPrompt prompt;
    mdlZLSTray::get_reg_values();
    frmZLSTray form;
    bool ended = false;
    // Replaces the real ending with a flag, so the test process survives and can see that the
    // watch fired.
    form.EndProgram = [&] { ended = true; };
    form.Form_Load();
    form.go_to_systray();
    QStringList captions;
    for (QAction* a : form.ZLsystray.actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{"Start", "ZL Admin", "ZL Monitor", "Stop"}));
    // The pick is queued before the handler opens the menu, and it names the action, not its
    // caption "Start".
    prompt.menuPick(QStringLiteral("start_service"));
    form.SysTrayMouseEventHandler();
    // Waiting for the first line before triggering the stop fixes the order in the log; two
    // detached processes could otherwise write in either order.
    ASSERT_TRUE(waitFor([&] { return lines("systemctl.txt").size() == 1; }));
    form.stop_service->trigger();
    form.zladmin->trigger();
    form.monitor->trigger();  // no zlmonitor in the folder: nothing happens
    ASSERT_TRUE(waitFor([&] { return lines("systemctl.txt").size() == 2 && lines("started.txt").size() == 1; }));
    EXPECT_EQ(lines("systemctl.txt"), (QStringList{"start zephlink", "stop zephlink"}));
    EXPECT_TRUE(prompt.boxes.isEmpty());

    form.repeat_timer.start();
    setRunType("Application");
    EXPECT_TRUE(waitFor([&] { return ended; }, 5000));
    EXPECT_TRUE(prompt.drained());
}

// The tray's ZL Admin and ZL Monitor run with this user's rights: a
// program its group may write, or in a program folder its group may write,
// is not started, and the box names the program rule's line.
TEST_F(TrayTest, MenuCommandsStartNoProgramOthersMayChange)
{
    const QString prog = path("prog/");
    const QString owner = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    ScriptedPrompt prompt;
    mdlZLSTray::get_reg_values();
    frmZLSTray form;
    form.EndProgram = [] {};
    form.Form_Load();
    // Four rounds: first each program alone is group-writable, then only the folder, with the
    // program itself at 0700.
    for (const bool folder : {false, true}) {
        for (const char* name : {"zladmin", "zlmonitor"}) {
            SCOPED_TRACE(std::string(name) + (folder ? ", folder" : ", program"));
            const QString file = prog + QLatin1String(name);
            script(file, "echo ran >> " + path("started.txt").toUtf8());
            const QString entry = folder ? prog : file;
            ASSERT_EQ(::chmod(QFile::encodeName(entry).constData(), 0775), 0);
            // One answer is queued per trigger, so the drained check at the end proves that every
            // round used its own.
            prompt.answer(QStringLiteral("ZLSTray"), ZlAnswer::OK);
            (QLatin1String(name) == QLatin1String("zladmin") ? form.zladmin : form.monitor)->trigger();
            // The mode is restored before the checks, so the next round starts with a single cause
            // of refusal.
            ASSERT_EQ(::chmod(QFile::encodeName(entry).constData(), folder ? 0755 : 0700), 0);
            ASSERT_FALSE(prompt.boxes.isEmpty());
            // The message names the program first and the refused entry later: in a folder round
            // for zladmin these are prog/zladmin and prog/, in a program round both are the file.
            EXPECT_EQ(prompt.boxes.last().text,
                      QStringLiteral("Unable to start %1: %2 is writable by its group - not used: %3 (owner %4, mode "
                                     "0775; fix: %5)")
                          .arg(file, folder ? QStringLiteral("Folder") : QStringLiteral("Program"), entry, owner,
                               RefusalFix(folder, entry)));
            // No round deletes this file, so a start in an earlier round would also show up in the
            // later ones.
            EXPECT_FALSE(QFileInfo::exists(path("started.txt")));
        }
    }
    EXPECT_TRUE(prompt.drained());
}

TEST_F(TrayTest, TheProgramRunsOncePerUserAndOnlyInAServiceMode)
{
    QProcessEnvironment e = environment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // All the instances share this runtime directory, the test's own home instead of the one of
    // the login session.
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), home());
    QProcess first;
    first.setProcessEnvironment(e);
    first.start(program(QStringLiteral("zlstray")), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // Running out the 1.5 seconds is the expected result: the first instance stays up, and has had
    // time to settle before the second starts.
    ASSERT_FALSE(first.waitForFinished(1500));
    QProcess second;
    second.setProcessEnvironment(e);
    second.start(program(QStringLiteral("zlstray")), {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    setRunType("Application");
    EXPECT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
    // The first instance has ended by now, so this quick end comes from the Run_Type "Application"
    // and not from another instance.
    QProcess desktop;
    desktop.setProcessEnvironment(e);
    desktop.start(program(QStringLiteral("zlstray")), {});
    EXPECT_TRUE(desktop.waitForFinished(10000));
}

}  // namespace
