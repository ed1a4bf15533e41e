// The window, its tray icon and menu offscreen, the system text of the
// resume lines, and the folder creator the archive relies on.
#include "support/ZlTest.h"

#include "service/frmZephlink.h"
#include "shared/process/ProcessContext.h"
#include "shared/mdlZLCommon.h"
#include "shared/widgets/mdlZephlinkTray.h"

#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSystemTrayIcon>

namespace {

// Checks the window and a few system helpers without running an event loop. The two form tests
// click buttons, trigger menu actions and pass tray activation reasons in directly, then read the
// outcome from the form's flags, its window or a counter. The remaining tests call helpers with
// fixed texts or paths and compare what comes back.
class WindowTest : public ZlTest {};

TEST_F(WindowTest, CaptionsButtonsAndMenu)
{
    frmZephlink form;
    ASSERT_TRUE(form.window);
    EXPECT_EQ(form.window->windowTitle(), QStringLiteral("Zephlink"));
    QStringList captions;
    // The search gives the buttons in child order, so the comparison below checks their order as
    // well as their captions, and the later last() relies on Quit being at the end.
    for (QPushButton* b : form.window->findChildren<QPushButton*>())
        captions << b->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Start Zephlink   Admin"), QStringLiteral("Start Zephlink  Monitor"),
                                     QStringLiteral("Quit Zephlink")}));
    ASSERT_TRUE(form.ZLsystray);
    QStringList items;
    for (QAction* a : form.ZLsystray->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("Restore"), QStringLiteral("ZL Admin"), QStringLiteral("ZL Monitor"),
                                  QStringLiteral("Quit")}));
    // "Quit Zephlink" and the menu's "Quit" only ask the next tick to stop.
    form.window->findChildren<QPushButton*>().last()->click();
    EXPECT_TRUE(form.QuitRequested);
    // Cleared so that the menu action has to set the flag itself; left true by the button, it
    // would let the next check pass for nothing.
    form.QuitRequested = false;
    form.ZLsystray->actions().last()->trigger();
    EXPECT_TRUE(form.QuitRequested);
}

TEST_F(WindowTest, OnlyALeftClickOnTheIconCallsTheHandler)
{
    frmZephlink form;
    // Offscreen there is no notification area: the icon is refused, quietly,
    // and the tick may try again.
    form.go_to_systray();
    EXPECT_EQ(form.TrayIconState, QSystemTrayIcon::isSystemTrayAvailable() ? 1 : 0);
    EXPECT_FALSE(form.window->isVisible());
    int clicks = 0;
    // A hook already in place is kept, so any earlier one has to go before the counting handler
    // can take effect.
    mdlZephlink::UnhookTrayWindow();
    mdlZephlink::HookTrayWindow(mdlZephlink::TrayIcon(&form), [&] { ++clicks; });
    EXPECT_EQ(mdlZephlink::TrayWndProc(int(QSystemTrayIcon::Trigger)), -1);
    EXPECT_EQ(mdlZephlink::TrayWndProc(int(QSystemTrayIcon::Context)), 0);
    EXPECT_EQ(mdlZephlink::TrayWndProc(int(QSystemTrayIcon::DoubleClick)), 0);
    EXPECT_EQ(clicks, 1);
    // Hooked once: a second hook does not replace the first.
    mdlZephlink::HookTrayWindow(mdlZephlink::TrayIcon(&form), [&] { clicks += 100; });
    // Had the second handler replaced the first, the count would go from 1 to 101; it goes to 2.
    mdlZephlink::TrayWndProc(int(QSystemTrayIcon::Trigger));
    EXPECT_EQ(clicks, 2);
    mdlZephlink::UnhookTrayWindow();
    EXPECT_EQ(mdlZephlink::TrayWndProc(int(QSystemTrayIcon::Trigger)), 0);
    EXPECT_EQ(clicks, 2);
    // "Restore" shows the window.
    form.zephlink_Click();
    EXPECT_TRUE(form.window->isVisible());
}

TEST_F(WindowTest, SystemTextPieces)
{
    EXPECT_EQ(mdlZLCommon::OsReleaseName(QStringLiteral("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n")),
              QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    // Without a PRETTY_NAME the answer is put together from NAME and VERSION, with a space between
    // them.
    EXPECT_EQ(mdlZLCommon::OsReleaseName(QStringLiteral("NAME=Alpine\nVERSION=3.19\n")), QStringLiteral("Alpine 3.19"));
    EXPECT_EQ(mdlZLCommon::OsReleaseName(QString()), QString());
    EXPECT_EQ(mdlZLCommon::MachineBits(QStringLiteral("x86_64")), QStringLiteral("64-bit"));
    EXPECT_EQ(mdlZLCommon::MachineBits(QStringLiteral("aarch64")), QStringLiteral("64-bit"));
    EXPECT_EQ(mdlZLCommon::MachineBits(QStringLiteral("i686")), QStringLiteral("32-bit"));
    EXPECT_EQ(mdlZLCommon::MachineBits(QStringLiteral("armv7l")), QStringLiteral("32-bit"));
    EXPECT_EQ(mdlZLCommon::KernelVersionNumber(QStringLiteral("6.1.0-18-amd64")), QStringLiteral("6.1.0"));
    // All four dotted parts stay; only the text from the first hyphen on is dropped.
    EXPECT_EQ(mdlZLCommon::KernelVersionNumber(QStringLiteral("5.15.90.1-microsoft-standard-WSL2")), QStringLiteral("5.15.90.1"));
    const QString text = mdlZLCommon::WindowsVersionText();
    // Only the end of the text is pinned, for example " 64-bit (6.1.0)", since the system's name
    // in front differs between machines.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(" (32|64)-bit \\(\\d+(\\.\\d+)*\\)$")))) << text.toStdString();
}

TEST_F(WindowTest, MakedirAsTheArchiveUsesIt)
{
    // None of the three levels exists yet, so one call has to create the parents too.
    const QString nested = path(QStringLiteral("a/b/c/"));
    EXPECT_TRUE(mdlZLCommon::makedir(nested));
    EXPECT_TRUE(QDir(nested).exists());
    EXPECT_TRUE(mdlZLCommon::makedir(nested));  // already there
    EXPECT_FALSE(mdlZLCommon::makedir(QString()));
    // A regular file in the middle of the path cannot hold a folder, so creation has to fail.
    writeFile(path(QStringLiteral("afile")), "x");
    EXPECT_FALSE(mdlZLCommon::makedir(path(QStringLiteral("afile/sub/"))));
    // The kernel's /proc takes no new folders, even from root, so this fails whichever account
    // runs the tests.
    EXPECT_FALSE(mdlZLCommon::makedir(QStringLiteral("/proc/zl-no-such/x/")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Logs/Zephlink.log"))));
}

}  // namespace
