// The send window as a user drives it, on both engines: its layout, its
// keys (pressed on the focused widget), the preset buttons, the send options,
// the spell check, minimising without a notification area, the windows its
// menus open and the help document.
#include "client/SendWindowFixture.h"
#include "client/ListClicks.h"

#include "client/core/about_form.h"
#include "client/core/PresetWindows.h"
#include "client/core/frmMorePresets.h"
#include "client/send/frmSpellCheck.h"
#include "imaging/picture/stdPicEx2.h"
#include "client/send/options_form.h"
#include "shared/widgets/ZlTwips.h"

#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QSet>

namespace {

class SendWindow : public SendWindowFixture {
protected:
    void addRecipients() override
    {
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"gui_service\") VALUES ('alice', "
                               "'Alice', TRUE), ('bob', 'Bob', TRUE)"));
    }

    void key(QWidget& on, Qt::Key k, Qt::KeyboardModifiers mods = Qt::ControlModifier)
    {
        activate(send);
        on.setFocus();
        ASSERT_EQ(QApplication::focusWidget(), &on);
        QTest::keyClick(QApplication::focusWidget(), k, mods);
    }

    static int Twips(int pixels) { return ZlTwips::FromPixels(pixels); }

    // Help / Contents through the keys: Alt+H opens the menu, C picks it.
    void helpContents()
    {
        key(send->message, Qt::Key_H, Qt::AltModifier);
        ASSERT_TRUE(waitFor([&] { return QApplication::activePopupWidget() == &send->mnuHelp; }, 3000));
        // The open menu takes the keys of the focused widget's window.
        QTest::keyClick(QApplication::focusWidget()->window()->windowHandle(), Qt::Key_C);
        ASSERT_FALSE(send->mnuHelp.isVisible());
    }
};

// A shell whose opening fails with the given run-time errors first.
class FailingShell : public ScriptedPrompt {
public:
    bool ShellOpen(const QString& file) override
    {
        ScriptedPrompt::ShellOpen(file);
        if (!failures.isEmpty())
            throw ZlError(failures.takeFirst(), QStringLiteral("the shell failed"));
        return true;
    }
    QList<int> failures;
};

TEST_P(SendWindow, TheLayoutSharesTheWidthBetweenTheListsAndTheButtonRow)
{
    send->resize(ZlTwips::ToPixels(7005), ZlTwips::ToPixels(6000));
    // Inner width 7005 twips: lists of (7005 - 1000) / 2 = 3002, the second
    // 10 wider at 3347; the message 6245 wide; preset buttons of
    // round(5645 x 0.9) div 6 = 846 with gaps of round(564.5) div 6 = 94.
    const int W = Twips(send->width());
    const int HW = int(std::nearbyint((W - 1000) / 2.0));
    EXPECT_NEAR(Twips(send->unpicked.width()), HW, 15);
    EXPECT_NEAR(Twips(send->picked.width()), HW + 10, 15);
    EXPECT_NEAR(Twips(send->picked.x()), HW + 345, 15);
    EXPECT_NEAR(Twips(send->message.width()), W - 760, 15);
    const int M = W - 760;
    const int B = int(std::nearbyint((M - 600) * 0.9)) / 6;
    const int G = int(std::nearbyint((M - 600) * 0.1)) / 6;
    EXPECT_NEAR(Twips(send->btnProg1.width()), B, 15);
    EXPECT_NEAR(Twips(send->btnProgMore.x()), 120 + 5 * (G + B), 15);
    // Smaller than the least size: back to it.
    send->resize(100, 100);
    EXPECT_GE(Twips(send->width()), 6600 - 15);
    EXPECT_GE(ZlTwips::FromPixelsY(send->height()), 5500 - 15);
    screenshot(send, QStringLiteral("send_form_layout"));
}

TEST_P(SendWindow, TheMainToolbarShowsWholeBelowTheMenuBarAtEverySize)
{
    // The counters as the window opens: one blank after "Sched:", as the
    // window has always opened, two after the others.
    EXPECT_EQ(send->sbrCounters.PanelText(1), QStringLiteral("Sched: 0"));
    EXPECT_EQ(send->sbrCounters.PanelText(2), QStringLiteral("Pend:  0"));
    const QSize opened = send->size();
    for (const QSize size : {opened, ZlTwips::Size(9000, 8000), ZlTwips::Size(7005, 6000), QSize(100, 100)}) {
        send->resize(size);
        const QRect menu = send->menuBar.geometry();
        const QRect bar = send->tbrMain.geometry();
        EXPECT_GT(bar.top(), menu.bottom()) << size.width();
        EXPECT_GE(bar.height(), send->tbrMain.sizeHint().height());
        EXPECT_GT(send->Label2.y(), bar.bottom());
        EXPECT_GT(send->fuser_list_type.y(), bar.bottom());
        EXPECT_GT(send->Label3.y(), bar.bottom());
        EXPECT_GT(send->unpicked.y(), send->Label2.geometry().bottom());
        // A click anywhere on a button, its top row included, reaches it.
        int buttons = 0;
        for (QAction* a : send->tbrMain.actions()) {
            QWidget* button = send->tbrMain.widgetForAction(a);
            if (a->isSeparator() || !button)
                continue;
            ++buttons;
            const QRect r(button->mapTo(send, QPoint(0, 0)), button->size());
            EXPECT_TRUE(bar.contains(r)) << a->objectName().toStdString();
            EXPECT_EQ(send->childAt(r.center().x(), r.top()), button) << a->objectName().toStdString();
        }
        EXPECT_EQ(buttons, 6);
    }
    send->resize(opened);
    screenshot(send, QStringLiteral("send_form"));
}

TEST_P(SendWindow, TheShortcutsActOnTheFocusedWindowAndOnlyWithCtrlAlone)
{
    send->unpicked.setListIndex(0);
    QTest::keyClick(&send->unpicked, Qt::Key_Return);
    ASSERT_EQ(send->picked.ListCount(), 1);
    send->message.setPlainText(QStringLiteral("keep me"));
    QTextCursor c = send->message.textCursor();
    c.select(QTextCursor::Document);
    send->message.setTextCursor(c);
    // Ctrl+X clears the recipients and leaves the message whole.
    key(send->message, Qt::Key_X);
    EXPECT_EQ(send->picked.ListCount(), 0);
    EXPECT_EQ(send->message.toPlainText(), QStringLiteral("keep me"));
    // Ctrl+K empties the message; Ctrl+Shift+S and Alt+S send nothing.
    send->unpicked.setListIndex(0);
    QTest::keyClick(&send->unpicked, Qt::Key_Return);
    for (auto mods : {Qt::ControlModifier | Qt::ShiftModifier, Qt::KeyboardModifiers(Qt::AltModifier)})
        key(send->message, Qt::Key_S, mods);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\"")), QStringLiteral("0"));
    key(send->message, Qt::Key_S);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\"")), QStringLiteral("1"));
    key(send->message, Qt::Key_K);
    EXPECT_TRUE(send->message.toPlainText().isEmpty());
    // Ctrl+R and Ctrl+T move the focus.
    key(send->message, Qt::Key_R);
    EXPECT_EQ(QApplication::focusWidget(), &send->unpicked);
    key(send->unpicked, Qt::Key_T);
    EXPECT_EQ(QApplication::focusWidget(), &send->message);
    EXPECT_TRUE(prompt->drained());
}

TEST_P(SendWindow, PresetsGoInByButtonAndKeyAndAnEmptyButtonSaysSo)
{
    QCNet::Settings.PresetSelectionDelimiters = QStringLiteral("<>");
    QCNet::PresetTable[1] = {QStringLiteral(" 1"), QStringLiteral("Door"), QStringLiteral("Door <which> open"),
                             QStringLiteral("bob")};
    QCNet::PresetTable[7] = {QStringLiteral(" 7"), QStringLiteral("Tail"), QStringLiteral("!"), QString()};
    QTest::mouseClick(&send->btnProg1, Qt::LeftButton);
    EXPECT_EQ(send->message.toPlainText(), QStringLiteral("Door <which> open"));
    EXPECT_EQ(send->message.textCursor().selectedText(), QStringLiteral("<which>"));
    EXPECT_EQ(send->picked.Cell(0, 1), QStringLiteral("bob"));
    // Ctrl+7: the text in at the caret; the keypad's 7 does nothing.
    QTextCursor c = send->message.textCursor();
    c.movePosition(QTextCursor::End);
    send->message.setTextCursor(c);
    key(send->message, Qt::Key_7, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(send->message.toPlainText(), QStringLiteral("Door <which> open"));
    key(send->message, Qt::Key_7);
    EXPECT_EQ(send->message.toPlainText(), QStringLiteral("Door <which> open!"));
    prompt->answer(QStringLiteral("Not Programmed"), ZlAnswer::OK);
    QTest::mouseClick(&send->btnProg2, Qt::LeftButton);
    // A right press programs the preset; its Apply names the button and
    // writes the file.
    QCNet::Settings.PresetFile = dbDir() + QStringLiteral("Presets.txt");
    prompt->onWindow(QStringLiteral("preset_form"), [](QWidget& w) {
        auto& form = static_cast<zlc::preset_form&>(w);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Prog 3 - Preprogrammed Text"));
        EXPECT_EQ(form.lstRecipients.List(0), QStringLiteral("(none)"));
        form.fbutton.setText(QStringLiteral("Gate"));
        form.preset_text.setPlainText(QString(250, u'g'));
        form.lstRecipients.setText(QStringLiteral("Alice"));
        screenshot(&form, QStringLiteral("preset_form"));
        QTest::mouseClick(&form.apply, Qt::LeftButton);
    });
    QTest::mousePress(&send->btnProg3, Qt::RightButton);
    EXPECT_TRUE(send->isEnabled());
    EXPECT_EQ(send->btnProg3.text(), QStringLiteral("Gate"));
    EXPECT_EQ(QCNet::PresetTable[3].Message.size(), 200);
    EXPECT_EQ(QCNet::PresetTable[3].Recipient, QStringLiteral("alice"));
    EXPECT_TRUE(readFile(QCNet::Settings.PresetFile).split('\n').at(2).startsWith("\"Gate\",\"ggg"));

    // Presets prompting: picking bob offers his presets; Cancel picks nothing.
    QCNet::Settings.PresetPrompting = true;
    QCNet::PresetTable[9] = {QStringLiteral(" 9"), QStringLiteral("Bob's"), QStringLiteral("Call bob"),
                             QStringLiteral("alice")};
    send->picked.Clear();
    send->show_users();
    prompt->onWindow(QStringLiteral("frmPresetPrompting"), [](QWidget& w) {
        auto& p = static_cast<zlc::frmPresetPrompting&>(w);
        EXPECT_EQ(p.windowTitle(), QStringLiteral("Alice - Preset Messages"));
        EXPECT_EQ(p.lstPresets.ListCount(), 2);
        QTest::mouseClick(&p.btnCancel, Qt::LeftButton);
    });
    ClickRow(send->unpicked, 0);
    EXPECT_EQ(send->picked.ListCount(), 0);
    prompt->onWindow(QStringLiteral("frmPresetPrompting"), [](QWidget& w) {
        auto& p = static_cast<zlc::frmPresetPrompting&>(w);
        p.lstPresets.setListIndex(1);
        QTest::mouseClick(&p.btnApply, Qt::LeftButton);
    });
    ClickRow(send->unpicked, 0);
    EXPECT_EQ(send->picked.ListCount(), 1);
    EXPECT_EQ(send->message.toPlainText(), QStringLiteral("Call bob"));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(SendWindow, ThePresetListSortsByItsOrderEditsAndPlacesTheChosenPreset)
{
    QCNet::Settings.PresetFile = dbDir() + QStringLiteral("Presets.txt");
    QCNet::PresetTable[1] = {QStringLiteral(" 1"), QStringLiteral("Zulu"), QStringLiteral("last"), QString()};
    QCNet::PresetTable[2] = {QStringLiteral(" 2"), QStringLiteral("Alpha"), QStringLiteral("first"), QStringLiteral("bob")};
    for (int n = 3; n <= QCNet::kPresetCount; ++n)
        QCNet::PresetTable[n] = {QStringLiteral(" %1").arg(n), QString(), QString(), QString()};
    QCNet::Settings.PresetSortOrder = QStringLiteral("SortByIndexDescending");
    prompt->onWindow(QStringLiteral("frmMorePresets"), [this](QWidget& w) {
        auto& list = static_cast<zlc::frmMorePresets&>(w);
        EXPECT_FALSE(send->isEnabled());
        EXPECT_EQ(list.lstPresets.ListCount(), 200);
        EXPECT_EQ(list.lstPresets.Cell(0, 0), QStringLiteral(" 200"));
        // The Description header: ascending, then down on a second click.
        list.lstPresets_HeaderClick(1);
        EXPECT_EQ(QCNet::Settings.PresetSortOrder, QStringLiteral("SortByDescriptionAscending"));
        list.lstPresets_HeaderClick(1);
        EXPECT_EQ(QCNet::Settings.PresetSortOrder, QStringLiteral("SortByDescriptionDescending"));
        EXPECT_EQ(list.lstPresets.Cell(0, 1), QStringLiteral("Zulu"));
        list.lstPresets_HeaderClick(3);
        EXPECT_EQ(QCNet::Settings.PresetSortOrder, QStringLiteral("SortByMessageAscending"));
        // Edit the current row (preset 1 after a sort by description down).
        list.ApplySortOrder(QStringLiteral("SortByDescriptionDescending"));
        prompt->onWindow(QStringLiteral("frmEditMorePresets"), [](QWidget& e) {
            auto& edit = static_cast<zlc::frmEditMorePresets&>(e);
            edit.txtMessage.setFocus();
            edit.txtMessage.setPlainText(QStringLiteral("say \"hi\""));
            edit.txtDescription.setFocus();
            QTest::mouseClick(&edit.btnAccept, Qt::LeftButton);
        });
        QTest::mouseClick(&list.btnEdit, Qt::LeftButton);
        EXPECT_EQ(QCNet::PresetTable[1].Message, QStringLiteral("say 'hi'"));
        screenshot(&list, QStringLiteral("frmMorePresets"));
        // Apply places preset 2 (its recipient moves, the message is its text).
        for (int i = 0; i < list.lstPresets.ListCount(); ++i)
            if (list.lstPresets.Cell(i, 0) == QLatin1String(" 2"))
                list.lstPresets.setCurrentItem(list.lstPresets.topLevelItem(i));
        QTest::mouseClick(&list.btnAccept, Qt::LeftButton);
    });
    send->btnProgMore.click();
    EXPECT_TRUE(send->isEnabled());
    EXPECT_EQ(send->message.toPlainText(), QStringLiteral("first"));
    EXPECT_EQ(send->picked.Cell(0, 1), QStringLiteral("bob"));
    EXPECT_EQ(send->btnProg1.text(), QStringLiteral("Zulu"));
    EXPECT_TRUE(readFile(QCNet::Settings.PresetFile).startsWith("\"Zulu\",\"say 'hi'\""));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(SendWindow, TheSendOptionsGiveTheRowsTheirTimeAndRepetition)
{
    QCNet::MonthFirstDates = true;
    prompt->onWindow(QStringLiteral("options_form"), [](QWidget&) {});  // left open for the test
    send->tbrSchedule.actions().first()->trigger();
    auto* options = send->findChild<zlc::options_form*>();
    if (!options)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* o = qobject_cast<zlc::options_form*>(w))
                options = o;
    ASSERT_NE(options, nullptr);
    EXPECT_FALSE(send->isEnabled());
    screenshot(options, QStringLiteral("options_form"));
    const QDateTime next = QDateTime(QDate::currentDate().addDays(3), QTime(14, 5));
    options->send_year.setText(QString::number(next.date().year()));
    options->send_month.setText(QString::number(next.date().month()));
    options->send_day.setText(QString::number(next.date().day()));
    options->send_hour.setText(QStringLiteral("2"));
    options->send_minute.setText(QStringLiteral("05"));
    options->send_ampm.setListIndex(1);
    options->repeat_hours.setText(QStringLiteral("1"));
    // A stop before the send time is refused and the window stays.
    prompt->answer(QStringLiteral("INVALID STOP DATE/TIME"), ZlAnswer::OK);
    QTest::mouseClick(&options->Command1, Qt::LeftButton);
    ASSERT_TRUE(options->isVisible());
    options->stop_year.setText(QString::number(next.date().year() + 1));
    QTest::mouseClick(&options->Command1, Qt::LeftButton);
    EXPECT_TRUE(send->isEnabled());
    EXPECT_TRUE(zlc::SendOptions.SendTimeSet);
    EXPECT_EQ(zlc::SendOptions.SendTime, next);

    send->unpicked.setListIndex(0);
    QTest::keyClick(&send->unpicked, Qt::Key_Return);
    send->message.setPlainText(QStringLiteral("later"));
    QTest::mouseClick(&send->send, Qt::LeftButton);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"repeat_interval\" FROM \"messages\"")), QStringLiteral("3600"));
    EXPECT_TRUE(rawValue(QStringLiteral("SELECT \"date_time_requested\" FROM \"messages\""))
                    .replace(u'T', u' ')
                    .startsWith(next.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    // Used once: the next send goes at once.
    EXPECT_FALSE(zlc::SendOptions.SendTimeSet);
    EXPECT_TRUE(prompt->drained());
}

TEST_P(SendWindow, TheSpellCheckChangesWordsThroughItsDialogAndKeepsTheLineBreak)
{
    QCNet::Settings.SpellCheck = true;
    send->message.setPlainText(QStringLiteral("Teh door\nis opne"));
    QStringList seen;
    const auto change = [&](const char* to) {
        return [&seen, to](QWidget& w) {
            auto& d = static_cast<zlc::frmSpellCheck&>(w);
            QStringList offered;
            for (int i = 0; i < d.lstSuggestions.count(); ++i)
                offered << d.lstSuggestions.item(i)->text();
            seen << offered.join(QLatin1Char(','));
            EXPECT_FALSE(offered.isEmpty());
            EXPECT_LE(offered.size(), 10);
            // The user types the word where the dictionary offers another.
            d.txtChangeTo.setText(QLatin1String(to));
            QTest::mouseClick(&d.btnChange, Qt::LeftButton);
        };
    };
    prompt->onWindow(QStringLiteral("frmSpellCheck"), change("The"));
    prompt->onWindow(QStringLiteral("frmSpellCheck"), change("open"));
    send->check_spell_Click();
    EXPECT_EQ(send->message.toPlainText(), QStringLiteral("The door\nis open"));
    send->unpicked.setListIndex(0);
    QTest::keyClick(&send->unpicked, Qt::Key_Return);
    QTest::mouseClick(&send->send, Qt::LeftButton);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"message\" FROM \"messages\"")), QStringLiteral("The door\r\nis open"));
    // Without a dictionary the box names it and nothing changes.
    send->SpellDictionaryFolder = path(QStringLiteral("nowhere/"));
    prompt->answer(QStringLiteral("Spell Check Not Available"), ZlAnswer::OK);
    send->check_spell_Click();
    EXPECT_TRUE(prompt->drained());
}

// Cancel ends the check but keeps what the user changed before it.
TEST_P(SendWindow, CancelInTheSpellCheckKeepsTheCorrectionsMadeSoFar)
{
    QCNet::Settings.SpellCheck = true;
    send->message.setPlainText(QStringLiteral("Teh door is opne"));
    prompt->onWindow(QStringLiteral("frmSpellCheck"), [](QWidget& w) {
        auto& d = static_cast<zlc::frmSpellCheck&>(w);
        d.txtChangeTo.setText(QStringLiteral("The"));
        QTest::mouseClick(&d.btnChange, Qt::LeftButton);
    });
    prompt->onWindow(QStringLiteral("frmSpellCheck"), [](QWidget& w) {
        QTest::mouseClick(&static_cast<zlc::frmSpellCheck&>(w).btnCancel, Qt::LeftButton);
    });
    send->check_spell_Click();
    EXPECT_EQ(send->message.toPlainText(), QStringLiteral("The door is opne"));
    EXPECT_TRUE(send->isEnabled());
    EXPECT_TRUE(prompt->drained());
}

// Remove Logs takes the log entries and the whole Reports menu away; the
// disabled window, activated or pressed, brings the open dialog forward; a click on
// the window's background gives the recipient list the focus.
TEST_P(SendWindow, TheFrameHidesTheLogsAndAnswersClicksOnItself)
{
    QCNet::Settings.RemoveLogs = true;
    send->Load();
    EXPECT_FALSE(send->pending->isVisible());
    EXPECT_FALSE(send->mnuReports.menuAction()->isVisible());
    QCNet::Settings.RemoveLogs = false;
    send->Load();
    EXPECT_TRUE(send->mnuReports.menuAction()->isVisible());

    activate(send);
    send->message.setFocus();
    const QRect list = send->unpicked.geometry();
    const QPoint background(list.right() + 4, list.center().y());
    ASSERT_EQ(send->childAt(background), nullptr);
    QTest::mouseClick(send, Qt::LeftButton, Qt::NoModifier, background);
    EXPECT_EQ(QApplication::focusWidget(), &send->unpicked);
    // A label's place is not the background.
    send->message.setFocus();
    QTest::mouseClick(&send->Label1, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), &send->message);

    QDialog dialog;
    dialog.setObjectName(QStringLiteral("open_dialog"));
    QCNet::DisableSendForm();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // Activated by the window system (a title-bar click, the task bar), the
    // disabled window hands the activation on to the dialog...
    send->activateWindow();
    EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == &dialog; }, 3000));
    // ...and a press inside it does so too.
    QTest::mouseClick(send->message.viewport(), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == &dialog; }, 3000));
    dialog.close();
    QCNet::EnableSendForm();
    EXPECT_TRUE(prompt->drained());
}

// "More" shows the preset list modally; the message box has the focus once
// it has closed.
TEST_P(SendWindow, MoreShowsThePresetListModallyAndGivesTheMessageTheFocus)
{
    bool shownDisabled = false;
    prompt->onWindow(QStringLiteral("frmMorePresets"), [&](QWidget&) { shownDisabled = !send->isEnabled(); });
    activate(send);
    send->unpicked.setFocus();
    QTest::mouseClick(&send->btnProgMore, Qt::LeftButton);
    EXPECT_TRUE(shownDisabled);
    // Modal: the list has closed when the click returns.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == QLatin1String("frmMorePresets") && w->isVisible());
    EXPECT_TRUE(send->isEnabled());
    activate(send);
    EXPECT_EQ(QApplication::focusWidget(), &send->message);
    EXPECT_TRUE(prompt->drained());
}

TEST_P(SendWindow, MinimisingWithoutANotificationAreaStaysOnTheTaskBarAndStopsPolling)
{
    QCNet::Settings.MinimizeToTaskBar = false;
    send->showMinimized();
    ASSERT_TRUE(waitFor([&] { return send->WasMinimised; }));
    EXPECT_FALSE(send->repeat_timer.isActive());
    EXPECT_FALSE(QCNet::Db->IsOpen());
    EXPECT_FALSE(send->isHidden());
    send->showNormal();
    ASSERT_TRUE(waitFor([&] { return !send->WasMinimised; }));
    EXPECT_TRUE(send->repeat_timer.isActive());
    // The first poll after restoring follows at once.
    send->zltime.clear();
    ASSERT_TRUE(waitFor([&] { return !send->zltime.text().isEmpty(); }, 3000));
}

TEST_P(SendWindow, EveryQueueOpenerOpensItsWindowAndGetsTheSendWindowBack)
{
    // frmReplies needs a local recipient, which this client has not.
    QStringList opened;
    const auto expect = [&](const QString& window) {
        if (window == QLatin1String("frmReplies")) {
            prompt->answer(QStringLiteral("No Local Recipient Found"), ZlAnswer::OK);
            return;
        }
        prompt->onWindow(window, [&opened, this](QWidget& w) {
            opened << w.objectName();
            EXPECT_FALSE(send->isEnabled());
            w.close();
        });
    };
    const QStringList menu{QStringLiteral("pending_form"), QStringLiteral("sent_form"), QStringLiteral("bad_form"),
                           QStringLiteral("sched_form"), QStringLiteral("log_form")};
    int i = 0;
    for (QAction* a : {send->pending, send->sent, send->bad, send->scheduled, send->history}) {
        expect(menu.at(i++));
        a->trigger();
        EXPECT_TRUE(send->isEnabled()) << a->objectName().toStdString();
    }
    const QStringList panels{QStringLiteral("sched_form"), QStringLiteral("pending_form"), QStringLiteral("sent_form"),
                             QStringLiteral("bad_form"), QStringLiteral("frmReplies")};
    for (int panel = 1; panel <= 5; ++panel) {
        expect(panels.at(panel - 1));
        emit send->sbrCounters.PanelClick(panel);
        EXPECT_TRUE(send->isEnabled()) << panel;
    }
    const QStringList buttons{QStringLiteral("pending_form"), QStringLiteral("sent_form"), QStringLiteral("bad_form"),
                              QStringLiteral("frmReplies"), QStringLiteral("log_form")};
    i = 0;
    for (const char* button : {"tbrPending", "tbrSent", "tbrBad", "tbrReceived", "tbrHistory"}) {
        expect(buttons.at(i++));
        send->tbrMain.findChild<QAction*>(QLatin1String(button))->trigger();
    }
    EXPECT_TRUE(prompt->drained());
    EXPECT_EQ(opened.count(QStringLiteral("pending_form")), 3);
    // The keyboard help lists the shortcuts with their tabs and line ends.
    prompt->answer(QStringLiteral("Keyboard Shortcuts"), ZlAnswer::OK);
    send->mnuHelp.findChild<QAction*>(QStringLiteral("help_HotKeys"))->trigger();
    const QStringList lines = prompt->boxes.last().text.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.size(), 11);
    EXPECT_EQ(lines.at(1), QStringLiteral("Send Message\t\tCtrl-S"));
    EXPECT_EQ(lines.at(8), QStringLiteral("Preset Message (1-9)\tCtrl-(1-9)"));
}

TEST_P(SendWindow, TheAboutBoxShowsTheLogoAsAManagedPicture)
{
    bool shown = false;
    prompt->onWindow(QStringLiteral("about_form"), [&](QWidget& w) {
        auto& about = static_cast<zlc::about_form&>(w);
        shown = true;
        // The logo beside the program: a managed picture of its own size.
        ASSERT_TRUE(about.Image1.Picture());
        zlimaging::stdPicEx2 pictures;
        EXPECT_EQ(pictures.IsManaged(about.Image1.Picture()), 2);
        EXPECT_EQ(about.Image1.sizeHint(), QSize(182, 43));
        screenshot(&about, QStringLiteral("about_form"));
        about.Command1.click();
    });
    send->about->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(send->isEnabled());
}

TEST_P(SendWindow, HelpContentsOpensTheHelpFileOfTheCurrentFolderOrSaysItCannot)
{
    const QString file = QDir::current().absoluteFilePath(QStringLiteral("zlc.chm"));
    helpContents();
    EXPECT_EQ(prompt->opened, QStringList{file});
    EXPECT_TRUE(prompt->boxes.isEmpty());

    // A file that nothing opens (production: also a missing one) says so.
    prompt->shellOpenWorks = false;
    prompt->answer(QStringLiteral("Help Not Available"), ZlAnswer::OK);
    helpContents();
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("Unable to open Windows help engine"));
    EXPECT_EQ(prompt->boxes.last().buttons, ZlButtons::OK);

    // A file error ends the command with the box after the error routine;
    // a locked database is waited out and the opening tried again.
    struct Case {
        int error;
        int openings;
        int boxes;
    };
    for (const Case c : {Case{53, 1, 1}, Case{3260, 2, 0}}) {
        auto shell = std::make_unique<FailingShell>();
        shell->failures = {c.error};
        if (c.boxes)
            shell->answer(QStringLiteral("Help Not Available"), ZlAnswer::OK);
        FailingShell& seen = *shell;
        prompt = std::move(shell);
        helpContents();
        EXPECT_EQ(seen.opened.size(), c.openings) << c.error;
        EXPECT_EQ(seen.titles().count(QStringLiteral("Help Not Available")), c.boxes) << c.error;
        EXPECT_TRUE(seen.drained()) << c.error;
    }
}

ZL_DB_ENGINES(SendWindow);

}  // namespace
