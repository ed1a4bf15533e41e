// The scripted prompt that every GUI test stands on, the production box
// (its default button, its place over the window it belongs to, offscreen
// and under a real window manager), and the carried helpers of the
// administration module: the rights test, the folder part of a path and
// starting a program from outside.
#include "support/Plantings.h"
#include "support/ScriptedPrompt.h"
#include "support/Wait.h"
#include "support/XSession.h"
#include "support/ZlTest.h"

#include "shared/log/frmWarning.h"
#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlTwips.h"
#include "shared/widgets/mdlZLAdminShared.h"
#include "shared/widgets/ZlPrompt.h"

#include <gtest/gtest-spi.h>

#include <QApplication>
#include <QMessageBox>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <iostream>

namespace {

class PromptAndHelpers : public ZlTest {};

TEST_F(PromptAndHelpers, BoxesAnswerByTitleInOrderAndAreRecorded)
{
    ScriptedPrompt prompt;
    prompt.answer(QStringLiteral("Q"), ZlAnswer::Yes).answer(QStringLiteral("Q"), ZlAnswer::No);
    EXPECT_EQ(MsgBox(QStringLiteral("first?"), ZlButtons::YesNo, QStringLiteral("Q")), ZlAnswer::Yes);
    EXPECT_EQ(MsgBox(QStringLiteral("second?"), ZlButtons::YesNo, QStringLiteral("Q")), ZlAnswer::No);
    ASSERT_EQ(prompt.boxes.size(), 2);
    EXPECT_EQ(prompt.boxes[1].text, QStringLiteral("second?"));
    EXPECT_TRUE(prompt.drained());
}

TEST_F(PromptAndHelpers, AnUnexpectedPromptFailsAndRefuses)
{
    ScriptedPrompt prompt;
    ZlAnswer a = ZlAnswer::OK;
    EXPECT_NONFATAL_FAILURE(a = MsgBox(QStringLiteral("go?"), ZlButtons::OKCancel, QStringLiteral("Odd")),
                            "unexpected box");
    EXPECT_EQ(a, ZlAnswer::Cancel);
    EXPECT_NONFATAL_FAILURE(a = MsgBox(QStringLiteral("go?"), ZlButtons::YesNo, QStringLiteral("Odd")),
                            "unexpected box");
    EXPECT_EQ(a, ZlAnswer::No);
    ZlDialog dialog(QStringLiteral("frmNobody"));
    int result = 1;
    EXPECT_NONFATAL_FAILURE(result = Prompt().RunModal(dialog), "unexpected window");
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(PromptAndHelpers, AWaitedForDialogIsDrivenByItsHandler)
{
    ScriptedPrompt prompt;
    ZlDialog dialog(QStringLiteral("frmAsk"));
    QPushButton ok(QStringLiteral("OK"), &dialog);
    QObject::connect(&ok, &QPushButton::clicked, &dialog, [&] { dialog.Unload(QDialog::Accepted); });
    prompt.onWindow(QStringLiteral("frmAsk"), [&](QWidget& w) {
        EXPECT_TRUE(w.isVisible());
        QTest::mouseClick(&ok, Qt::LeftButton);
    });
    EXPECT_EQ(Prompt().RunModal(dialog), QDialog::Accepted);
    // A handler that leaves it open: closed as by the close box.
    prompt.onWindow(QStringLiteral("frmAsk"), [](QWidget&) {});
    EXPECT_EQ(Prompt().RunModal(dialog), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(prompt.windows, (QStringList{QStringLiteral("frmAsk"), QStringLiteral("frmAsk")}));
}

// Space typed into the production box presses its default button: No for a
// question whose Yes deletes or cancels, the first button otherwise. The key
// goes to the focused widget of the box, as a user's would.
TEST_F(PromptAndHelpers, TheShownBoxPressesItsDefaultButtonOnSpace)
{
    struct Case {
        ZlButtons buttons;
        ZlAnswer defaultButton;
        ZlAnswer expected;
    };
    for (const Case c : {Case{ZlButtons::YesNo, ZlAnswer::No, ZlAnswer::No},
                         Case{ZlButtons::YesNo, ZlAnswer::Yes, ZlAnswer::Yes},
                         Case{ZlButtons::YesNoCancel, ZlAnswer::No, ZlAnswer::No},
                         Case{ZlButtons::OKCancel, ZlAnswer::Cancel, ZlAnswer::Cancel}}) {
        // Space goes in once the box has shown.
        struct SpaceOnShow : QObject {
            bool pressed = false;
            QMessageBox::Icon icon = QMessageBox::Question;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                auto* box = qobject_cast<QMessageBox*>(watched);
                if (box && event->type() == QEvent::Show && !pressed) {
                    pressed = true;
                    icon = box->icon();
                    QTimer::singleShot(0, box, [box] {
                        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : box->focusWidget();
                        QTest::keyClick(focus ? focus : box, Qt::Key_Space);
                    });
                }
                return false;
            }
        } keys;
        qApp->installEventFilter(&keys);
        // A box that Space did not answer fails the case instead of waiting on.
        QTimer::singleShot(10000, &keys, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        ZlWidgetPrompt production;
        EXPECT_EQ(production.MsgBox(QStringLiteral("Delete it?"), c.buttons, QStringLiteral("Question"),
                                    c.defaultButton, ZlIcon::None),
                  c.expected);
        qApp->removeEventFilter(&keys);
        EXPECT_TRUE(keys.pressed);
        // A question names no icon, so its box shows none.
        EXPECT_EQ(keys.icon, QMessageBox::NoIcon);
    }
    // The shorthand for such questions says No.
    ScriptedPrompt prompt;
    prompt.answer(QStringLiteral("Confirmation"), ZlAnswer::Yes);
    MsgBoxDefaultNo(QStringLiteral("Delete it?"), QStringLiteral("Confirmation"));
    ASSERT_EQ(prompt.boxes.size(), 1);
    EXPECT_EQ(prompt.boxes[0].defaultButton, ZlAnswer::No);
    // The record keeps the icon: none unless the box names one.
    EXPECT_EQ(prompt.boxes[0].icon, ZlIcon::None);
    prompt.answer(QStringLiteral("Stop"), ZlAnswer::OK);
    MsgBox(QStringLiteral("Halted"), ZlButtons::OK, QStringLiteral("Stop"), ZlIcon::Critical);
    ASSERT_EQ(prompt.boxes.size(), 2);
    EXPECT_EQ(prompt.boxes[1].icon, ZlIcon::Critical);
}

// The production box's "Backup Now?" question, asked while watch looks at
// the events of every object (it answers the box once it shows); a box
// still up at the deadline is closed, so a test never waits on it for ever.
ZlAnswer AskBackupNow(QObject& watch, int deadlineMs)
{
    qApp->installEventFilter(&watch);
    QTimer::singleShot(deadlineMs, &watch, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    ZlWidgetPrompt production;
    const ZlAnswer answer = production.MsgBox(QStringLiteral("Back up the database now?"), ZlButtons::YesNo,
                                              QStringLiteral("Backup Now?"), ZlAnswer::Yes, ZlIcon::None);
    qApp->removeEventFilter(&watch);
    return answer;
}

// A box stands over the window it belongs to, the one the user works in,
// wherever that window is on the screen: never where a window of its own
// would go (the screen's middle, or beside the window as a window manager
// puts it).
TEST_F(PromptAndHelpers, TheShownBoxStandsOverItsWindow)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(area.width() * 3 / 5, area.height() * 3 / 5);
    struct Case {
        const char* what;
        QPoint at;
    };
    const Case cases[] = {
        {"top left", area.topLeft()},
        {"bottom right", area.bottomRight() - QPoint(size.width(), size.height()) + QPoint(1, 1)},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Owner"));
        window.setGeometry(QRect(c.at, size));
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << c.what;
        // The box's place is read once it shows; then its button answers it.
        struct PlaceOnShow : QObject {
            QRect place;
            QWidget* owner = nullptr;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                auto* box = qobject_cast<QMessageBox*>(watched);
                if (box && event->type() == QEvent::Show && place.isNull()) {
                    QTimer::singleShot(0, box, [this, box] {
                        place = box->frameGeometry();
                        owner = box->parentWidget();
                        box->defaultButton()->click();
                    });
                }
                return false;
            }
        } shown;
        EXPECT_EQ(AskBackupNow(shown, 10000), ZlAnswer::Yes) << c.what;
        ASSERT_FALSE(shown.place.isNull()) << c.what;
        EXPECT_EQ(shown.owner, &window) << c.what;
        const QRect frame = window.frameGeometry();
        EXPECT_TRUE(frame.contains(shown.place)) << c.what;
        EXPECT_LE((shown.place.center() - frame.center()).manhattanLength(), 4) << c.what;
    }
}

// Every wait on the window manager is generous, for a loaded machine: each
// ends as soon as the state it looks at again and again is there.
constexpr int kWaitMs = 30000;

// Under a real window manager, which places a window of its own where it
// likes: a window at the screen's top left corner at the administration
// program's least size, and its question, which must stand over it whole,
// not at its lower right corner.
TEST_F(PromptAndHelpers, DISABLED_TheShownBoxStandsOverItsWindowUnderAWindowManager)
{
    if (!XSession::InChild())
        GTEST_SKIP() << "runs in the X session of PromptWindowManager";
    QWidget window;
    window.setWindowTitle(QStringLiteral("ZL Admin"));
    window.resize(ZlTwips::Size(9000, 6600));
    window.move(window.screen()->availableGeometry().topLeft());
    window.show();
    // The frames are read from the X server: Qt keeps the extents it first
    // read, and a busy window manager may frame a window only after that.
    ASSERT_TRUE(waitFor([&] { return !ServerFrame(window).isNull(); }, kWaitMs));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kWaitMs));
    struct FrameOnShow : QObject {
        QWidget* owner = nullptr;
        QRect frame;
        QString shot;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* box = qobject_cast<QMessageBox*>(watched);
            if (box && event->type() == QEvent::Show && frame.isNull()) {
                frame = QRect(0, 0, 1, 1);
                QTimer::singleShot(0, box, [this, box] {
                    // Framed before a frame event could be watched for: the
                    // frame's measures are looked at until they come, and a
                    // busy window manager may frame the box first where it
                    // likes and move it over its window after: the place is
                    // read once it stands over the window, or at the deadline.
                    waitFor([this, box] {
                        const QRect framed = ServerFrame(*box);
                        return !framed.isNull() &&
                               (framed.center() - ServerFrame(*owner).center()).manhattanLength() <= 40;
                    }, kWaitMs);
                    if (const QRect framed = ServerFrame(*box); !framed.isNull())
                        frame = framed;
                    shot = SaveScreen(*box, QStringLiteral("widgets"), QStringLiteral("msgbox_over_its_window"));
                    box->defaultButton()->click();
                });
            }
            return false;
        }
    } shown;
    shown.owner = &window;
    // Past the box's own wait, which uses the box.
    EXPECT_EQ(AskBackupNow(shown, 2 * kWaitMs), ZlAnswer::Yes);
    EXPECT_FALSE(shown.shot.isEmpty());
    std::cout << "screenshot " << shown.shot.toStdString() << std::endl;
    const QRect frame = ServerFrame(window);
    const auto measures = [](const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    };
    const std::string both = "box " + measures(shown.frame) + " window " + measures(frame);
    EXPECT_TRUE(frame.contains(shown.frame)) << both;
    // Centred over the window within the measure of a title bar.
    EXPECT_LE((shown.frame.center() - frame.center()).manhattanLength(), 40) << both;
}

// A box asked while the program's main window is shown but no window of the
// program may own it: none is active yet (a question at the first
// activation), or the active one is the warning window, which closes and
// deletes itself on its timer. The box stands over the main window and waits
// for its answer, however long the warning stays or goes. Offscreen and,
// through the child run below, under a window manager that focuses each new
// window.
void ExpectBoxOverTheMainWindowUntilAnswered()
{
    SetPromptMainWindow(nullptr);
    QWidget main;
    main.setWindowTitle(QStringLiteral("ZL Admin"));
    main.resize(ZlTwips::Size(9000, 6600));
    main.move(main.screen()->availableGeometry().topLeft());
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    SetPromptMainWindow(&main);
    const auto resetMain = qScopeGuard([] { SetPromptMainWindow(nullptr); });
    for (const bool warningUp : {false, true}) {
        SCOPED_TRACE(warningUp ? "the warning window active" : "no window active");
        QPointer<frmWarning> warning;
        if (warningUp) {
            warning = new frmWarning;  // deletes itself when its timer closes it
            warning->message.setText(QStringLiteral("Excessive database errors"));
            warning->visible_timer.setInterval(300);
            warning->show();
            warning->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(warning));
            warning->visible_timer.start();
        } else {
            QApplication::setActiveWindow(nullptr);
        }
        // Once the box shows: its owner, then (the warning gone by itself)
        // whether it is still up and where it stands; then it is answered.
        struct Watch : QObject {
            QPointer<QMessageBox> box;
            QPointer<frmWarning> warning;
            QWidget* owner = nullptr;
            bool upAfterWarning = false;
            QRect place;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                auto* shown = qobject_cast<QMessageBox*>(watched);
                if (shown && event->type() == QEvent::Show && !box) {
                    box = shown;
                    owner = shown->parentWidget();
                    QTimer::singleShot(0, this, [this] {
                        waitFor([this] { return !warning || !box; }, 10000);
                        upAfterWarning = box && box->isVisible();
                        // A window manager may frame it elsewhere first.
                        waitFor([this] { return !box || !owner || owner->frameGeometry().contains(box->frameGeometry()); }, 5000);
                        if (box) {
                            place = box->frameGeometry();
                            box->defaultButton()->click();
                        }
                    });
                }
                return false;
            }
        } watch;
        watch.warning = warning;
        EXPECT_EQ(AskBackupNow(watch, 20000), ZlAnswer::Yes);
        EXPECT_EQ(watch.owner, &main);
        EXPECT_TRUE(watch.upAfterWarning);
        EXPECT_FALSE(warning) << "the warning closes itself meanwhile";
        EXPECT_TRUE(main.frameGeometry().contains(watch.place))
            << watch.place.x() << "," << watch.place.y() << " " << watch.place.width() << "x" << watch.place.height();
        delete warning.data();
    }
}

TEST_F(PromptAndHelpers, TheShownBoxStandsOverTheMainWindowUntilAnswered)
{
    ExpectBoxOverTheMainWindowUntilAnswered();
}

TEST_F(PromptAndHelpers, DISABLED_TheShownBoxStandsOverTheMainWindowUntilAnsweredUnderAWindowManager)
{
    if (!XSession::InChild())
        GTEST_SKIP() << "runs in the X session of PromptWindowManager";
    ExpectBoxOverTheMainWindowUntilAnswered();
}

// Under a real window manager, which draws the title bar: the box that
// says "Backup complete." stands as wide as its title in bold and the four
// squares of the bar the window manager drew (its icon and three buttons),
// so its title shows whole; the screenshot shows the bar.
TEST_F(PromptAndHelpers, DISABLED_TheBoxTitleShowsWholeUnderAWindowManager)
{
    if (!XSession::InChild())
        GTEST_SKIP() << "runs in the X session of PromptWindowManager";
    const QString title = QStringLiteral("Backup Complete");
    QPointer<QMessageBox> box =
        NewMessageBox(QStringLiteral("Backup complete."), ZlButtons::OK, title, ZlAnswer::OK, ZlIcon::None, nullptr);
    const auto closeBox = qScopeGuard([&] {
        if (box)
            box->close();
    });
    box->show();
    QRect frame;
    ASSERT_TRUE(waitFor([&] { return !(frame = ServerFrame(*box)).isNull(); }, kWaitMs));
    const int bar = box->mapToGlobal(QPoint(0, 0)).y() - frame.top();
    EXPECT_GT(bar, 0);
    QFont bold = box->font();
    bold.setBold(true);
    EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(title) + 4 * bar) << "title bar " << bar;
    const QString shot = SaveScreen(*box, QStringLiteral("widgets"), QStringLiteral("msgbox_backup_complete_under_wm"));
    EXPECT_FALSE(shot.isEmpty());
    std::cout << "screenshot " << shot.toStdString() << std::endl;
}

// The shell's open hands the desktop a log, a report or a settings file
// only when the family's rule takes it: the desktop opens a file by what it
// holds, and what another account put at one of our names (its file, a
// link, a FIFO, a second name of its file) or one the group may write could
// be a launcher. Each is refused with its line; our own file and folder and
// a web address are handed on.
TEST_F(PromptAndHelpers, ShellOpenHandsTheDesktopOnlyWhatTheRuleTakes)
{
    const QString file = path(QStringLiteral("Logs/Zephlink.log"));
    // Planting another account's file takes root (CI runs as root).
    for (const Plantings::Planting& p : ::geteuid() == 0 ? Plantings::All() : std::vector<Plantings::Planting>{}) {
        SCOPED_TRACE(p.what);
        ASSERT_TRUE(Plantings::Remove(file));
        ASSERT_TRUE(p.plant(file, "[Desktop Entry]\nExec=touch planted\n"));
        QString refusal;
        EXPECT_TRUE(ShellOpenUrl(file, &refusal).isEmpty());
        EXPECT_TRUE(refusal.startsWith(Plantings::Line(p, file))) << refusal.toStdString();
        ASSERT_TRUE(Plantings::Remove(file));
    }
    ASSERT_TRUE(Sound(file, "a log line\r\n"));
    QString refusal;
    EXPECT_EQ(ShellOpenUrl(file, &refusal), QUrl::fromLocalFile(file));
    EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    EXPECT_EQ(ShellOpenUrl(path(QStringLiteral("Logs")), &refusal), QUrl::fromLocalFile(path(QStringLiteral("Logs"))));
    EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    // A folder its group may write is named as a folder.
    ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("Archive"))).constData(), 0770), 0);
    EXPECT_TRUE(ShellOpenUrl(path(QStringLiteral("Archive")), &refusal).isEmpty());
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("Folder is writable by its group - not used: ") + path(QStringLiteral("Archive"))))
        << refusal.toStdString();
    EXPECT_EQ(ShellOpenUrl(QStringLiteral("https://example.org/support"), &refusal),
              QUrl(QStringLiteral("https://example.org/support")));
    EXPECT_TRUE(refusal.isEmpty());
}

TEST_F(PromptAndHelpers, HasRightTestsAnyBitOfTheMask)
{
    struct Case {
        qint32 rights;
        qint32 mask;
        bool granted;
    };
    for (const Case c : {Case{32, 49, true}, Case{64, 49, false}, Case{1, 1031, true}, Case{32767, 769, true},
                         Case{4096, 2047, false}, Case{0, 32767, false}, Case{2048, 2047, false}}) {
        mdlZLAdmin::LoginRights = c.rights;
        EXPECT_EQ(mdlZLAdmin::HasRight(c.mask), c.granted) << c.rights << " & " << c.mask;
    }
    mdlZLAdmin::LoginRights = 0;
}

TEST_F(PromptAndHelpers, FolderOfPathIsTheTextBeforeTheLastSeparator)
{
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("/usr/bin/systemctl"), QStringLiteral("/usr/bin")},
        {QStringLiteral("/opt/zl\\1/zephlink"), QStringLiteral("/opt/zl\\1")},
        {QStringLiteral("/opt/zl/a\\b"), QStringLiteral("/opt/zl")},
        {QStringLiteral("net"), QString()},
        {QString(), QString()},
    };
    for (const auto& [path, folder] : cases)
        EXPECT_EQ(mdlZLAdmin::FolderOfPath(path), folder) << path.toStdString();
    EXPECT_EQ(mdlZLAdmin::GetSystemFolder(), QStringLiteral("/usr/bin"));
}

TEST_F(PromptAndHelpers, RunProgramStartsTheFileWithItsArgumentsAsTheyStand)
{
    // An argument with blanks and a quote arrives as one word: no shell.
    const QString target = path(QStringLiteral("it's a file"));
    ASSERT_TRUE(mdlZLAdmin::RunProgram(QStringLiteral("/usr/bin/touch"), 0, {target}, false));
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(target); }));
    EXPECT_FALSE(mdlZLAdmin::RunProgram(path(QStringLiteral("no-such-program")), 0, {}, false));
    EXPECT_FALSE(mdlZLAdmin::RunProgram(QString(), 0, {}, false));
}

// The box's place under a window manager is the manager's to give: only a
// real one under a real X server shows where it ends up.
TEST(PromptWindowManager, TheShownBoxStandsOverItsWindow)
{
    if (!XSession::Available())
        GTEST_SKIP() << "no Xvfb binary (scripts/install-deps.sh installs xvfb and openbox)";
    XSession::ExpectChildrenPass(
        QStringLiteral("*PromptAndHelpers.DISABLED_TheShownBoxStandsOverItsWindowUnderAWindowManager*"), 1);
}

// A window manager that focuses every new window makes the warning the
// active one; only a real one shows the box outliving it.
TEST(PromptWindowManager, TheShownBoxStandsOverTheMainWindowUntilAnswered)
{
    if (!XSession::Available())
        GTEST_SKIP() << "no Xvfb binary (scripts/install-deps.sh installs xvfb and openbox)";
    XSession::ExpectChildrenPass(
        QStringLiteral("*PromptAndHelpers.DISABLED_TheShownBoxStandsOverTheMainWindowUntilAnsweredUnderAWindowManager*"), 1);
}

// Only a real window manager draws a title bar that could cut a title.
TEST(PromptWindowManager, TheBoxTitleShowsWhole)
{
    if (!XSession::Available())
        GTEST_SKIP() << "no Xvfb binary (scripts/install-deps.sh installs xvfb and openbox)";
    XSession::ExpectChildrenPass(QStringLiteral("*PromptAndHelpers.DISABLED_TheBoxTitleShowsWholeUnderAWindowManager*"), 1);
}

}  // namespace
