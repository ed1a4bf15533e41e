// The settings tree's dispatch inside the real main window on both engines:
// mouse releases (QTest on the tree's viewport) and Enter keys reach the same
// row for every sample path, with the same page, the same globals at its
// load, the previous page unloaded under the entry head, the same popup and
// the same refusal. Pages are recording stand-ins registered under the
// pages' names; a page no unit registers opens the placeholder.
#include "admin/tree/TreeFormFixture.h"

#include "admin/shell/log_form.h"
#include "admin/shell/treeform.h"
#include "admin/tree/DispatchTable.h"
#include "admin/tree/NodeSelect.h"
#include "admin/tree/PlaceholderPanel.h"
#include "admin/tree/TreeDispatch.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/widgets/ZlTwips.h"
#include "support/OpenFolderFix.h"
#include "support/Wait.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace mdlZLAdmin;
using namespace zladmin;

// What a page saw: "load name head ic pf rc" or "unload name head ic pf".
QStringList events;
// The next unload asks about unsaved changes.
bool pageDirty = false;
// Whether the tree form took input while each page loaded.
QList<bool> treeEnabledAtLoad;

// The three globals always print in this order, InterfaceCode, ParseField, ReportCode, so "0 0 11"
// means only ReportCode is set. Sample::globals is written in the same layout and compared as
// text.
QString Globals() { return QStringLiteral("%1 %2 %3").arg(InterfaceCode).arg(ParseField).arg(ReportCode); }

// Stands in for a real page and writes what it sees to the shared events list. The order of the
// lines there shows the order in which the dispatch unloads, sets its globals and loads, which a
// check after the fact could not show.
class RecordingPage : public ZlForm {
public:
    using ZlForm::ZlForm;
    void Load() override
    {
        // PathHead and the globals are read at this moment, so a dispatch that set them after
        // showing the page would leave the old values in the line and fail the comparison.
        events << QStringLiteral("load %1 [%2] %3").arg(objectName(), PathHead, Globals());
        // Kept as a list beside events, one entry per recorded load in load order, because a state
        // that is undone after the load cannot be seen once the trigger has returned.
        treeEnabledAtLoad << MainWindow()->tree()->isEnabled();
    }

protected:
    // Cancel is left as it came in, so this page never holds up the change to another page,
    // whatever the answer to its question.
    void Form_Unload(int& Cancel) override
    {
        (void)Cancel;
        // The flag is dropped before the box opens, so one setting of pageDirty gives one
        // question, however many pages unload afterwards.
        if (pageDirty) {
            pageDirty = false;
            MsgBox(QStringLiteral("Changes have been made. Do you want your changes applied before continuing?"),
                   ZlButtons::YesNo, QStringLiteral("Changes Not Saved"));
        }
        // Written after the question is answered, so the line shows the head and selectors that a
        // save made at that point would have used. It carries two numbers where a load line
        // carries three: ReportCode is not part of it.
        events << QStringLiteral("unload %1 [%2] %3 %4").arg(objectName(), PathHead).arg(InterfaceCode).arg(ParseField);
    }
};

// SetUp registers a RecordingPage under each of these names. about_form and log_form are left out
// on purpose of the checks: the first therefore writes no load or unload line, and the second
// opens as the real viewer whose LogFileName the log tests read.
const QStringList RecordedPages = {
    "sentinel_page", "frmSetup",       "frmTemplate",      "db_status",         "service_status", "frmGSRecipient",
    "frmGSSymbols",  "frmAHM",         "edit_roverid",     "interfaces_status", "connector_status",
    "frmConnector2Way", "edit_carrier", "edit_user",       "group_maint",       "dgroup_maint",   "frmSentMsgReport",
    "frmGroupList",  "frmConnString",  "edit_dialer",      "frmSyncExport",     "edit_rizedavi"};

// One tree node and what both triggers must do on it. For about_form rows head and globals stay
// empty and are not compared, since that panel writes no events. The popup text is the menu's
// name, a colon, then its items in order, so a missing or moved item fails the comparison.
struct Sample {
    const char* path;
    const char* panel;  // the page a new selection shows
    const char* head;   // PathHead at its load ("" for about_form)
    const char* globals;  // InterfaceCode ParseField ReportCode at its load
    const char* popup;  // "menu:items" of the right click / Ctrl+Enter, "" none
};

// Written from the dispatch rows of the two triggers.
const Sample Samples[] = {
    {"Zephlink", "about_form", "", "", "zephlink_popup:zephlink_start,zephlink_stop,zephlink_monitor,zephlink_exit"},
    {"Zephlink\\Program", "about_form", "", "",
     "program_popup:program_start,program_stop,program_monitor,program_open_folder,program_quit"},
    {"Zephlink\\Program\\Settings", "frmSetup", "Settings", "0 0 0", ""},
    {"Zephlink\\Program\\Template", "frmTemplate", "Template", "0 0 0", "template_popup:template_delete"},
    {"Zephlink\\Database", "about_form", "", "", "database_popup:database_open_folder,database_zip"},
    {"Zephlink\\Database\\Status", "db_status", "Status", "0 0 0", ""},
    // The default panel first, then the page; a repeated Enter keeps it.
    {"Zephlink\\Database\\Synchronization\\Export", "frmSyncExport", "Export", "0 0 0", ""},
    {"Zephlink\\Scheduler\\Status", "service_status", "Scheduler", "0 0 0", "scheduler_popup:scheduler_start,scheduler_stop"},
    {"Zephlink\\Interfaces\\Global\\Status", "interfaces_status", "Status", "0 0 0",
     "services_popup:services_start,services_stop"},
    {"Zephlink\\Interfaces\\RizEdavi\\Settings\\Advanced Polling\\Sender", "frmGSRecipient", "Sender", "2 12 0", ""},
    {"Zephlink\\Interfaces\\DazAzuzaz\\Settings\\Message", "frmGSRecipient", "Message", "1 3 0", ""},
    {"Zephlink\\Interfaces\\DazAzuzaz\\Settings\\Symbols", "frmGSSymbols", "Symbols", "1 0 0", ""},
    {"Zephlink\\Interfaces\\VedEzo\\Settings\\AdHoc", "frmAHM", "AdHoc", "5 0 0", ""},
    {"Zephlink\\Interfaces\\RovErid\\Settings", "edit_roverid", "Settings", "0 0 0", ""},
    {"Zephlink\\Interfaces\\ZovEra\\Status", "service_status", "ZovEra", "0 0 0", "zovera_popup:zovera_start,zovera_stop"},
    {"Zephlink\\Interfaces\\GUI Client\\Status", "service_status", "GUI Client", "0 0 0", ""},
    {"Zephlink\\Connectors\\Global", "about_form", "", "", "connectors_popup:connectors_start,connectors_stop"},
    {"Zephlink\\Connectors\\Connector12\\Status", "connector_status", "Connector12", "0 0 0",
     "connector_popup:connector_start,connector_stop"},
    {"Zephlink\\Connectors\\Connector12\\Template", "frmTemplate", "Template", "0 0 0", "template_popup:template_delete"},
    {"Zephlink\\Connectors\\Connector3\\2-Way", "frmConnector2Way", "Connector3", "0 0 0", ""},
    {"Zephlink\\Carriers\\acme", "about_form", "", "",
     "carrier_popup:carrier_requeue,carrier_cancel,carrier_pending,carrier_scheduled,carrier_delete"},
    {"Zephlink\\Carriers\\acme\\Settings", "edit_carrier", "acme", "0 0 0", ""},
    {"Zephlink\\Carriers\\acme\\Template", "frmTemplate", "Template", "0 0 0",
     "template_popup:template_copy_from,template_copy_to,template_delete"},
    // A carrier named like its branch is taken for the branch, on its pages too.
    {"Zephlink\\Carriers\\Carriers\\Settings", "about_form", "", "",
     "carriers_popup:carriers_add,carriers_requeue,carriers_cancel,carriers_pending,carriers_scheduled,carriers_find"},
    // A recipient named like a page: that page node is the object node.
    {"Zephlink\\Recipients\\Email\\Email", "about_form", "", "",
     "recipient_popup:recipient_send,recipient_requeue,recipient_cancel,recipient_pending,recipient_scheduled,"
     "recipient_local,recipient_rename,recipient_delete"},
    {"Zephlink\\Recipients\\Email\\Settings", "edit_user", "Email", "0 0 0", ""},
    {"Zephlink\\Groups\\o'ps team of forty characters, \"night\" x\\Members", "group_maint",
     "o'ps team of forty characters, \"night\" x", "0 0 0", ""},
    {"Zephlink\\Display-groups\\night\\Members", "dgroup_maint", "night", "0 0 0", ""},
    {"Zephlink\\Reports\\Pending Messages\\Carrier", "frmSentMsgReport", "Carrier", "0 0 11", ""},
    {"Zephlink\\Reports\\Display Group List", "frmGroupList", "Display Group List", "0 0 91", ""},
    {"Zephlink\\Reports\\Statistics", "about_form", "", "", ""},
    {"Zephlink\\Logging", "about_form", "", "", "logs_popup:logs_open_folder,logs_purge,logs_zip"},
    {"Zephlink\\Logging\\RovErid", "about_form", "", "", ""},
};

// Shared ground of the tests run per database engine: a tree with known object nodes, recording
// pages, and helpers that drive the tree by mouse or keyboard. The outcome is read from events,
// the globals and the prompt object, which queues answers beforehand and lists the boxes, menus
// and windows that came up.
class Dispatch : public TreeFormFixture {
protected:
    void SetUp() override
    {
        TreeFormFixture::SetUp();
        // An ASSERT that fails in the base set-up returns from that function alone. Without this
        // test the lines below would go on with a null form.
        if (HasFatalFailure())
            return;
        // The object nodes are the test's own, in the fill's key scheme.
        form->fill_tree.stop();
        // The factory runs later, when the dispatch opens the page, so it holds its own copy of
        // the name and not a reference to the loop variable.
        for (const QString& name : RecordedPages)
            RegisterPanel(name, [name](QWidget* parent) -> ZlForm* { return new RecordingPage(name, parent); });
        addObject(QStringLiteral("carriers"), QStringLiteral("carrier_"), QStringLiteral("acme"),
                  {"Settings", "Advanced", "Template"});
        // A carrier called "Carriers" gives the path Zephlink\Carriers\Carriers, where the
        // object's text equals its branch's text. The samples and the DispatchTable cases rely on
        // that clash.
        addObject(QStringLiteral("carriers"), QStringLiteral("carrier_"), QStringLiteral("Carriers"),
                  {"Settings", "Advanced", "Template"});
        // Here the clash is between an object and one of its pages: recipient "Email" has a page
        // "Email". The keys still differ, recipient_Email against recipient_Email_email.
        addObject(QStringLiteral("recipients"), QStringLiteral("recipient_"), QStringLiteral("Email"),
                  {"Settings", "Advanced", "Template", "Groups", "Email", "WebPage"});
        // The name holds an apostrophe, double quotes and spaces, so a path or key that is quoted
        // or split wrongly on the way shows up as a wrong head.
        addObject(QStringLiteral("groups"), QStringLiteral("group_"),
                  QStringLiteral("o'ps team of forty characters, \"night\" x"),
                  {"Settings", "Advanced", "Members", "Email", "WebPage"});
        addObject(QStringLiteral("display_groups"), QStringLiteral("display_group_"), QStringLiteral("night"),
                  {"Settings", "Advanced", "Members"});
        // The same object that the mouse and key events reach. A test needs it directly when an
        // exception must come back to the caller.
        dispatch = tree::TreeDispatch::Of(*form);
        ASSERT_NE(dispatch, nullptr);
        // The mouse helpers aim at pixel positions inside the viewport, so the window gets a fixed
        // size before a test begins.
        MainWindow()->resize(900, 700);
    }

    // The recorder's lists, the dirty flag and the three selector globals live outside the fixture
    // object and would carry over into the next test if they were not put back here.
    void TearDown() override
    {
        events.clear();
        treeEnabledAtLoad.clear();
        pageDirty = false;
        InterfaceCode = ParseField = ReportCode = 0;
        AdminFixture::TearDown();
    }

    // Adds one object node and its page nodes. With branch "carriers", prefix "carrier_" and name
    // "acme", the object's key is carrier_acme and its page "Settings" gets carrier_acme_settings.
    // The name keeps its case inside the key and the page is lowered, while the visible texts,
    // from which paths are built, stay as given.
    void addObject(const QString& branch, const QString& prefix, const QString& name, const QStringList& pages)
    {
        ZlTree& t = form->tree;
        const QString key = prefix + name;
        t.Add(branch, ZlTree::tvwChild, key);
        t.SetText(key, name);
        for (const QString& page : pages) {
            const QString child = key + QLatin1Char('_') + page.toLower();
            t.Add(key, ZlTree::tvwChild, child);
            t.SetText(child, page);
        }
    }

    // Finds the node without moving the selection, for tests in which the selection has to stay on
    // another node.
    QTreeWidgetItem* itemAt(const QString& path) { return NodeAt(*form, path); }
    // Selecting does not run the dispatch by itself; a release or a key must follow. The test of
    // other keys depends on that when it selects a node and expects LastNodePath to stay as it
    // was.
    QTreeWidgetItem* select(const QString& path) { return SelectNode(*form, path); }

    // Sends a release with no press before it, so the node is chosen by select() and not by Qt's
    // handling of a press. Tests that need the press as well use QTest::mouseClick.
    void click(const QString& path, Qt::MouseButton button)
    {
        // A path that is not in the tree sends nothing at all. The caller then sees missing
        // events, not a crash.
        QTreeWidgetItem* item = select(path);
        if (!item)
            return;
        // Measured after the selection, because the rectangle is in viewport coordinates and moves
        // when branches open or the tree scrolls.
        const QPoint at = form->tree.visualItemRect(item).center();
        QTest::mouseRelease(form->tree.viewport(), button, Qt::NoModifier, at);
    }

    // The key goes straight to the tree, whichever widget has the focus. Focus itself is covered
    // by the test that clicks and then types into the focused control.
    void enter(const QString& path, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        if (select(path))
            QTest::keyClick(&form->tree, Qt::Key_Return, modifiers);
    }

    // The sentinel page is shown, PathHead is "entry", and the node path is
    // new to the dispatch.
    void freshStart()
    {
        // Opening the sentinel can unload the page before it and records a load of its own. It
        // therefore comes first, and the lists are cleared after it, so what a test reads starts
        // with its own trigger.
        tree::OpenPanel(*form, QStringLiteral("sentinel_page"), QString());
        // No node has this text. An unload line that carries [entry] therefore proves that the old
        // page went before the dispatch put a new head into PathHead.
        PathHead = QStringLiteral("entry");
        // A plain trigger on the path handled last does nothing, so without this a sample run by
        // mouse would make the following keyboard run silent.
        LastNodePath.clear();
        InterfaceCode = ParseField = ReportCode = 0;
        treeEnabledAtLoad.clear();
        events.clear();
        // Boxes are not cleared here. Tests that count them either clear them themselves or add up
        // over several steps.
        prompt->popups.clear();
    }

    // One trigger's outcome on a sample: the events of the new selection,
    // of the same selection again, and of the popup trigger, with the popups.
    struct Outcome {
        // The three lists follow the order of the triggers in run(): a plain one, the same one
        // repeated, then the one that asks for the menu.
        QStringList first, again, popup;
        QString panelAfterFirst;
        QStringList popups;
    };

    // Puts one sample through three triggers in a row without a reset between them, because the
    // second and third have meaning only after the first: one must be ignored as a repeat, the
    // other must act in spite of being one.
    Outcome run(const Sample& s, bool byMouse)
    {
        const QString path = QString::fromUtf8(s.path);
        Outcome o;
        freshStart();
        byMouse ? click(path, Qt::LeftButton) : enter(path);
        o.first = events;
        // Taken before the repeat, so a wrong page shown by the first trigger is not hidden by a
        // later one.
        o.panelAfterFirst = CurrentPanelName;
        events.clear();
        byMouse ? click(path, Qt::LeftButton) : enter(path);
        o.again = events;
        events.clear();
        // An empty pick closes the menu without choosing an item. It is queued only where a menu
        // is expected, so a menu that fails to come leaves the pick behind and drained() reports
        // it.
        if (*s.popup)
            prompt->menuPick(QString());
        byMouse ? click(path, Qt::RightButton) : enter(path, Qt::ControlModifier);
        o.popup = events;
        // The list has been growing since freshStart, so a menu that came up wrongly on one of the
        // two plain triggers would show here too.
        o.popups = prompt->popups;
        return o;
    }

    tree::TreeDispatch* dispatch = nullptr;
};

TEST_P(Dispatch, MouseAndKeyboardReachTheSameRowForEverySamplePath)
{
    // The whole table runs inside one set-up, so the tree, its selection and its open branches
    // carry over from one sample to the next. freshStart resets only what the dispatch compares.
    for (const Sample& s : Samples) {
        SCOPED_TRACE(s.path);
        const Outcome mouse = run(s, true);
        const Outcome keys = run(s, false);
        const QString panel = QString::fromUtf8(s.panel);
        EXPECT_EQ(mouse.panelAfterFirst, panel);
        EXPECT_EQ(keys.panelAfterFirst, panel);
        // The old page went first, under the entry head.
        ASSERT_FALSE(mouse.first.isEmpty());
        // Only the start of the line is checked, since the numbers after the head are not the
        // point here.
        EXPECT_TRUE(mouse.first.front().startsWith(QStringLiteral("unload sentinel_page [entry]")));
        if (panel != about_form_name) {
            const QString load =
                QStringLiteral("load %1 [%2] %3").arg(panel, QString::fromUtf8(s.head), QString::fromUtf8(s.globals));
            // The last event is compared, not the second, so that a row may pass through other
            // steps before its page. The Export sample shows the default panel and then
            // frmSyncExport, and its load still comes last.
            EXPECT_EQ(mouse.first.last(), load);
            EXPECT_EQ(keys.first.last(), load);
        }
        // The full lists are compared, so an extra unload or a different order in one of the two
        // triggers fails even when both end on the same page.
        EXPECT_EQ(mouse.first, keys.first);
        // The node handled last: nothing happens.
        EXPECT_TRUE(mouse.again.isEmpty()) << mouse.again.join('|').toStdString();
        EXPECT_TRUE(keys.again.isEmpty()) << keys.again.join('|').toStdString();
        // Right click and Ctrl+Enter: a page loads again, a head stays.
        EXPECT_EQ(mouse.popup, keys.popup);
        // For frmSetup the menu trigger gives an unload and a load although the node was the one
        // handled last. For an about_form row the panel is up already and the list stays empty.
        EXPECT_EQ(mouse.popup.isEmpty(), panel == about_form_name);
        const QStringList popups = *s.popup ? QStringList{QString::fromUtf8(s.popup)} : QStringList{};
        EXPECT_EQ(mouse.popups, popups);
        EXPECT_EQ(keys.popups, popups);
        EXPECT_TRUE(prompt->drained());
    }
}

// As a user does it: a real click opens a page, then the keys go to whatever
// holds the focus, which must be the tree for Up and Enter to open the page
// above.
TEST_P(Dispatch, AClickThenUpAndEnterOnTheFocusedControlOpenThePageAbove)
{
    // Qt gives a widget the focus only within the active window, so the window must be shown and
    // active before focusWidget() means anything.
    MainWindow()->show();
    QApplication::setActiveWindow(MainWindow());
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainWindow()));
    freshStart();
    QTreeWidgetItem* item = select(QStringLiteral("Zephlink\\Program\\Template"));
    ASSERT_NE(item, nullptr);
    // select() has made the node current already. That is undone here so that the real click has
    // to select it again.
    form->tree.setCurrentItem(nullptr);
    QTest::mouseClick(form->tree.viewport(), Qt::LeftButton, Qt::NoModifier, form->tree.visualItemRect(item).center());
    ASSERT_EQ(CurrentPanelName, QStringLiteral("frmTemplate"));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // Loading frmTemplate must not take the focus with it, or the Up key below would go to the
    // page instead of the tree.
    EXPECT_EQ(QApplication::focusWidget(), &form->tree);
    // Up only moves the current node, from Template to Settings above it. The page changes with
    // the Enter that follows.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(CurrentPanelName, QStringLiteral("frmSetup"));
    EXPECT_EQ(QApplication::focusWidget(), &form->tree);
}

TEST_P(Dispatch, OtherButtonsAndModifiedEnterCountAsNewSelectionsWithoutPopup)
{
    const QString path = QStringLiteral("Zephlink\\Connectors\\Connector12\\Status");
    freshStart();
    click(path, Qt::MiddleButton);
    // Two events are the unload of the sentinel and the load of the new page. The size is asserted
    // first because the next line reads index 1.
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[1], QStringLiteral("load connector_status [Connector12] 0 0 0"));
    events.clear();
    click(path, Qt::MiddleButton);
    EXPECT_TRUE(events.isEmpty());
    // The path is still the one handled last, and a plain Enter would be ignored. With Shift,
    // Ctrl+Shift or Alt the page reloads each time, so two events are expected per pass, yet the
    // menu stays reserved for Ctrl+Enter alone.
    for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::ShiftModifier),
                                            Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier),
                                            Qt::KeyboardModifiers(Qt::AltModifier)}) {
        events.clear();
        enter(path, modifiers);
        EXPECT_EQ(events.size(), 2) << int(modifiers);
    }
    // Covers the middle clicks and the three modified Enters together, since freshStart was the
    // last to clear this list.
    EXPECT_TRUE(prompt->popups.isEmpty());
    // Any other key does nothing, not even to LastNodePath.
    LastNodePath = QStringLiteral("kept");
    select(path);
    QTest::keyClick(&form->tree, Qt::Key_Space);
    // The selected node is a normal one with a page, so a Space handled like Enter would have
    // replaced "kept" with its path.
    EXPECT_EQ(LastNodePath, QStringLiteral("kept"));
}

TEST_P(Dispatch, AReleaseOverEmptySpaceActsOnTheSelectedNodeAndEnterKeepsTheTreeOutWhileAPageLoads)
{
    // Made taller than its rows need, so that there is empty viewport below the last node to
    // release the mouse over.
    form->tree.resize(form->tree.width(), 1500);
    const QString path = QStringLiteral("Zephlink\\Connectors\\Connector12\\Status");
    freshStart();
    select(path);
    const QPoint empty(5, form->tree.viewport()->height() - 5);
    // HitTest takes twips while the viewport works in pixels, hence the conversion, done
    // separately for x and y. An empty result confirms that no node lies at the point; otherwise
    // the test would prove nothing about empty space.
    ASSERT_TRUE(form->tree.HitTest(ZlTwips::FromPixels(empty.x()), ZlTwips::FromPixelsY(empty.y())).isEmpty());
    QTest::mouseRelease(form->tree.viewport(), Qt::LeftButton, Qt::NoModifier, empty);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[1], QStringLiteral("load connector_status [Connector12] 0 0 0"));
    prompt->menuPick(QString());
    QTest::mouseRelease(form->tree.viewport(), Qt::RightButton, Qt::NoModifier, empty);
    // Two events from the left release and two from the right one: the menu trigger loads the page
    // again although the node was handled last.
    EXPECT_EQ(events.size(), 4);
    EXPECT_EQ(prompt->popups, QStringList{QStringLiteral("connector_popup:connector_start,connector_stop")});
    // The mouse leaves the tree usable while the page loads; Enter does not.
    enter(QStringLiteral("Zephlink\\Connectors\\Connector3\\2-Way"));
    // The entries are the loads by left release, right release and Enter, in that order. The false
    // is the state while the page loaded by Enter; the next check confirms that the form takes
    // input again afterwards.
    EXPECT_EQ(treeEnabledAtLoad, (QList<bool>{true, true, false})) << events.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(form->isEnabled());
}

// A click on a node's open or close mark, pressed and released there as a
// user does: the tree's Expand selects the node it opens (and a close over
// the selection selects the node closed), so the release acts on that node,
// with the other page shown before, by either button; a close that leaves
// the selection on a node elsewhere runs nothing. A node acted on is the one
// handled last, so a left click on its text then does nothing.
TEST_P(Dispatch, AClickOnAMarkActsOnTheNodeItOpensOrClosesAndSelects)
{
    // One real click on a branch mark. The outcome depends on where the selection is when the
    // branch opens or closes, so a row names both the page shown before and the node whose mark is
    // hit.
    struct MarkClick {
        const char* shown;  // the page up before, and the selection
        const char* mark;   // the node whose mark is clicked
        Qt::MouseButton button;
        bool opens;          // else the click closes it
        const char* events;  // what the pages saw, joined by "|"
        const char* popup;   // "" none
        bool acts;           // LastNodePath becomes the node's path
    };
    // In the second row the click opens RizEdavi's Settings and selects it, so db_status goes and
    // edit_rizedavi loads. In the fourth the selection lies inside the branch being closed and
    // moves up to it; InterfaceCode is 2 from the Symbols page and stays 2. In the last two the
    // selection is under Database, so closing Program moves nothing.
    const MarkClick clicks[] = {
        {"Zephlink\\Database\\Status", "Zephlink\\Program", Qt::LeftButton, true, "unload db_status [Status] 0 0", "",
         true},
        {"Zephlink\\Database\\Status", "Zephlink\\Interfaces\\RizEdavi\\Settings", Qt::LeftButton, true,
         "unload db_status [Status] 0 0|load edit_rizedavi [Settings] 0 0 0", "", true},
        {"Zephlink\\Program\\Settings", "Zephlink\\Database", Qt::RightButton, true, "unload frmSetup [Settings] 0 0",
         "database_popup:database_open_folder,database_zip", true},
        {"Zephlink\\Interfaces\\RizEdavi\\Settings\\Advanced Polling\\Symbols",
         "Zephlink\\Interfaces\\RizEdavi\\Settings", Qt::LeftButton, false,
         "unload frmGSSymbols [Symbols] 2 0|load edit_rizedavi [Settings] 2 0 0", "", true},
        {"Zephlink\\Database\\Status", "Zephlink\\Program", Qt::LeftButton, false, "", "", false},
        {"Zephlink\\Database\\Status", "Zephlink\\Program", Qt::RightButton, false, "", "", false},
    };
    for (const MarkClick& c : clicks) {
        const QString mark = QString::fromUtf8(c.mark);
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(mark).arg(int(c.button)).arg(c.opens).toStdString());
        // The node is looked up and not selected, because the selection has to be on the shown
        // page when its mark is clicked.
        QTreeWidgetItem* item = itemAt(mark);
        ASSERT_NE(item, nullptr);
        // A node inside a closed branch has no rectangle on screen to click, so its ancestors are
        // opened first.
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
            p->setExpanded(true);
        // The node starts in the opposite state, so that one click brings it to c.opens. This
        // comes before freshStart and the click on the shown page, because opening or closing a
        // node can itself move the selection.
        item->setExpanded(!c.opens);
        freshStart();
        click(QString::fromUtf8(c.shown), Qt::LeftButton);
        const QString before = LastNodePath;
        // Proves that the starting page was really dispatched. Otherwise a click that does nothing
        // could pass merely because nothing had been set up.
        ASSERT_EQ(before, QString::fromUtf8(c.shown));
        events.clear();
        if (*c.popup)
            prompt->menuPick(QString());
        form->tree.scrollToItem(item);
        // The rectangle starts after the indentation, so the mark lies to its left. With an
        // indentation of 20 and a left edge of 60 the click lands at x = 50, the middle of the
        // mark's column.
        const QRect text = form->tree.visualItemRect(item);
        QTest::mouseClick(form->tree.viewport(), c.button, Qt::NoModifier,
                          QPoint(text.left() - form->tree.indentation() / 2, text.center().y()));

        EXPECT_EQ(item->isExpanded(), c.opens);
        EXPECT_EQ(events.join('|'), QString::fromUtf8(c.events));
        EXPECT_EQ(prompt->popups, *c.popup ? QStringList{QString::fromUtf8(c.popup)} : QStringList{});
        // A click that runs nothing must also leave LastNodePath on the shown page, or the next
        // click on that page's node would load it again.
        EXPECT_EQ(LastNodePath, c.acts ? mark : before);
        EXPECT_TRUE(prompt->drained());
        // After a click that ran nothing, this node is not the one handled last, so the text click
        // below would be a new selection and does not apply.
        if (!c.acts)
            continue;
        EXPECT_EQ(form->tree.currentItem(), item);
        events.clear();
        QTest::mouseClick(form->tree.viewport(), Qt::LeftButton, Qt::NoModifier,
                          form->tree.visualItemRect(item).center());
        EXPECT_TRUE(events.isEmpty()) << events.join('|').toStdString();
        // A click on the text must not open or close the branch; that belongs to the mark.
        EXPECT_EQ(item->isExpanded(), c.opens);
    }
}

TEST_P(Dispatch, RefusalsFollowTheLoginsRights)
{
    LoginRights = 1024;  // reports only
    struct Head {
        const char* path;
        const char* refusal;
    };
    // The refusal names the branch in its own words: the node "Display-groups" is "Display Groups"
    // in the box, so the text cannot be built from the path.
    const Head heads[] = {{"Zephlink\\Carriers", "You do not have permission to view/edit Carriers"},
                          {"Zephlink\\Recipients", "You do not have permission to view/edit Recipients"},
                          {"Zephlink\\Groups", "You do not have permission to view/edit Groups"},
                          {"Zephlink\\Display-groups", "You do not have permission to view/edit Display Groups"}};
    for (const Head& h : heads) {
        SCOPED_TRACE(h.path);
        const QString path = QString::fromLatin1(h.path);
        freshStart();
        // freshStart leaves the boxes alone, so they are emptied here to let the count below start
        // at zero for this branch.
        prompt->boxes.clear();
        // One answer is queued before each trigger that must refuse. An answer left over makes the
        // drained() check at the end fail.
        prompt->answer(QStringLiteral("Insufficient Permission"), ZlAnswer::OK);
        click(path, Qt::RightButton);
        // The refusal does not stop the branch head from being shown: the sentinel has already
        // given way to the default panel.
        EXPECT_EQ(CurrentPanelName, about_form_name);
        prompt->answer(QStringLiteral("Insufficient Permission"), ZlAnswer::OK);
        enter(path, Qt::ControlModifier);
        // One box from the right click and one from Ctrl+Enter. The loop below then holds both to
        // the same words.
        ASSERT_EQ(prompt->boxes.size(), 2);
        for (const auto& box : prompt->boxes) {
            EXPECT_EQ(box.text, QString::fromLatin1(h.refusal));
            EXPECT_EQ(box.title, QStringLiteral("Insufficient Permission"));
        }
        // A left click tests no right; a plain Enter refuses only Carriers, by closing it.
        freshStart();
        click(path, Qt::LeftButton);
        EXPECT_EQ(CurrentPanelName, about_form_name);
        freshStart();
        enter(path);
        // No answer is queued for the plain triggers, since neither shows a box. On Carriers the
        // Enter leaves the sentinel up; on the other three heads it opens about_form as a
        // permitted user's Enter does.
        EXPECT_EQ(CurrentPanelName, path.endsWith(QLatin1String("Carriers")) ? QStringLiteral("sentinel_page")
                                                                            : about_form_name);
    }
    // Where the menus need the administrator, interfaces or connectors bit:
    // the page still opens, no menu and no word.
    for (const char* path : {"Zephlink\\Scheduler", "Zephlink\\Scheduler\\Status",
                             "Zephlink\\Interfaces\\ZovEra\\Status", "Zephlink\\Connectors\\Connector12\\Status",
                             "Zephlink\\Connectors", "Zephlink\\Program\\Template"}) {
        freshStart();
        prompt->boxes.clear();
        click(QString::fromLatin1(path), Qt::RightButton);
        enter(QString::fromLatin1(path), Qt::ControlModifier);
        EXPECT_TRUE(prompt->boxes.isEmpty()) << path;
        EXPECT_TRUE(prompt->popups.isEmpty()) << path;
        // The sentinel is gone, so the row did run up to its page and only the menu was withheld.
        EXPECT_NE(CurrentPanelName, QStringLiteral("sentinel_page")) << path;
    }
    EXPECT_TRUE(prompt->drained());
}

TEST_P(Dispatch, ThePageLeftAsksAboutItsChangesUnderItsOwnObjectAndSelectors)
{
    freshStart();
    enter(QStringLiteral("Zephlink\\Carriers\\acme\\Settings"));
    pageDirty = true;
    prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::Yes);
    enter(QStringLiteral("Zephlink\\Interfaces\\RizEdavi\\Status"));
    ASSERT_EQ(prompt->titles(), QStringList{QStringLiteral("Changes Not Saved")});
    // The line is written after the box has been answered, so it shows that "acme" was still in
    // PathHead while the page could save, though the Enter was already on a node under RizEdavi.
    EXPECT_TRUE(events.contains(QStringLiteral("unload edit_carrier [acme] 0 0")));
    EXPECT_EQ(events.last(), QStringLiteral("load service_status [RizEdavi] 0 0 0"));

    // The serial interface's symbols page saves into its own columns:
    // InterfaceCode turns 5 only once it is gone.
    click(QStringLiteral("Zephlink\\Interfaces\\DazAzuzaz\\Settings\\Symbols"), Qt::LeftButton);
    pageDirty = true;
    prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::Yes);
    events.clear();
    click(QStringLiteral("Zephlink\\Interfaces\\VedEzo\\Settings\\AdHoc"), Qt::LeftButton);
    // The order matters as much as the values: the page for InterfaceCode 1 still unloads under 1,
    // and 5 appears only in the load after it. Were the code set first, the changes on the Symbols
    // page would be saved as those of interface 5.
    EXPECT_EQ(events, (QStringList{QStringLiteral("unload frmGSSymbols [Symbols] 1 0"),
                                   QStringLiteral("load frmAHM [AdHoc] 5 0 0")}));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(Dispatch, CommandLeavesClearLastNodePathAndExchangeLeavesRunOnEveryRelease)
{
    QStringList ran;
    // The command notes PathHead when it runs, so the list shows both that it ran and that the
    // leaf's own text, "All", was in place by then.
    tree::RegisterCommand(QStringLiteral("export_all"), [&] { ran << QStringLiteral("export_all ") + PathHead; });
    tree::RegisterCommand(QStringLiteral("rebuild_database"), [&] { ran << QStringLiteral("rebuild ") + CurrentPanelName; });
    freshStart();
    const QString all = QStringLiteral("Zephlink\\Database\\Tools\\Export\\All");
    click(all, Qt::LeftButton);
    click(all, Qt::LeftButton);
    click(all, Qt::RightButton);
    enter(all);
    enter(all, Qt::ControlModifier);
    // Five triggers, five runs: the two left clicks, the right click, Enter and Ctrl+Enter. The
    // repeat test that silences a page node does not hold for this leaf.
    EXPECT_EQ(ran, QStringList(5, QStringLiteral("export_all All")));
    // The path is remembered although the leaf runs each time, so here the repeated runs do not
    // come from a cleared LastNodePath as they do for the two leaves below.
    EXPECT_EQ(LastNodePath, all);
    EXPECT_EQ(CurrentPanelName, about_form_name);
    // The default panel replaces the sentinel once, on the first click. The four later triggers
    // find it in place.
    EXPECT_EQ(events, QStringList{QStringLiteral("unload sentinel_page [entry] 0 0")});

    ran.clear();
    // The Rebuild Database leaf is tried on SQLite only; the SQL Server leaf below is tried on
    // both engines.
    if (GetParam() == SqlEngine::Sqlite) {
        const QString rebuild = QStringLiteral("Zephlink\\Database\\Tools\\Rebuild Database");
        click(rebuild, Qt::LeftButton);
        // With the path cleared, the next trigger counts as a new selection. That is why the Enter
        // below runs the command a second time on the same node.
        EXPECT_TRUE(LastNodePath.isEmpty());
        enter(rebuild);
        EXPECT_EQ(ran, QStringList(2, QStringLiteral("rebuild about_form")));
    }
    // Every release on SQL Server reloads its page.
    events.clear();
    const QString sql = QStringLiteral("Zephlink\\Database\\SQL Server");
    click(sql, Qt::LeftButton);
    click(sql, Qt::LeftButton);
    enter(sql);
    // The pattern is anchored at "load", so the unload lines of the same page do not count. Two
    // clicks and one Enter make three loads.
    EXPECT_EQ(events.filter(QRegularExpression(QStringLiteral("^load frmConnString"))).size(), 3) << events.join('|').toStdString();
    EXPECT_EQ(CurrentPanelName, QStringLiteral("frmConnString"));
    EXPECT_TRUE(LastNodePath.isEmpty());
    // The commands hold a reference to the local list ran, so they must be gone before the test
    // returns.
    tree::UnregisterCommand(QStringLiteral("export_all"));
    tree::UnregisterCommand(QStringLiteral("rebuild_database"));
}

TEST_P(Dispatch, ReportLeavesSetTheirCodeAndBringTheSamePageBack)
{
    freshStart();
    enter(QStringLiteral("Zephlink\\Reports\\Sent Messages\\Carrier"));
    // Both leaves share the text "Carrier" and the page frmSentMsgReport, and only the code
    // differs. The page still has to load again, or it would go on showing the report of the first
    // leaf.
    click(QStringLiteral("Zephlink\\Reports\\Pending Messages\\Carrier"), Qt::LeftButton);
    EXPECT_EQ(events.last(), QStringLiteral("load frmSentMsgReport [Carrier] 0 0 11"));
    EXPECT_TRUE(events.contains(QStringLiteral("unload frmSentMsgReport [Sent Messages] 0 0")) ||
                events.contains(QStringLiteral("unload frmSentMsgReport [Carrier] 0 0")));
    // Kept to prove below that a repeated click leaves the very same page object in place, not a
    // new one of the same name.
    ZlForm* shown = form->CurrentPanel();
    events.clear();
    // Stands for another part of the program having changed the code. The repeated click brings no
    // page event, yet ReportCode is 11 again, so the leaf sets its code even where the page is
    // left alone.
    ReportCode = 0;
    click(QStringLiteral("Zephlink\\Reports\\Pending Messages\\Carrier"), Qt::LeftButton);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(ReportCode, 11);
    EXPECT_EQ(form->CurrentPanel(), shown);
}

TEST_P(Dispatch, EveryReportLeafAndLogLeafTellsItsPageWhatToShow)
{
    struct Report {
        const char* path;
        const char* panel;
        int code;
    };
    // The codes are listed one by one because they cannot be worked out from the leaf's name:
    // Recipient runs 4, 14, 24 through the three groups, but Station runs 7, 17, 26.
    const Report reports[] = {
        {"Carrier List", "frmRecipientList", 61},          {"Recipient List", "frmRecipientList", 41},
        {"Group List", "frmGroupList", 81},                {"Display Group List", "frmGroupList", 91},
        {"Sent Messages\\Recipient", "frmSentMsgReport", 4}, {"Sent Messages\\Interface", "frmSentMsgReport", 3},
        {"Sent Messages\\Carrier", "frmSentMsgReport", 1},   {"Sent Messages\\Sender", "frmSentMsgReport", 5},
        {"Sent Messages\\Station", "frmSentMsgReport", 7},   {"Sent Messages\\Connector", "frmSentMsgReport", 2},
        {"Sent Messages\\List", "frmSentMsgReport", 6},      {"Pending Messages\\Recipient", "frmSentMsgReport", 14},
        {"Pending Messages\\Interface", "frmSentMsgReport", 13}, {"Pending Messages\\Carrier", "frmSentMsgReport", 11},
        {"Pending Messages\\Sender", "frmSentMsgReport", 15}, {"Pending Messages\\Station", "frmSentMsgReport", 17},
        {"Pending Messages\\List", "frmSentMsgReport", 16},  {"Statistics\\Recipient", "frmStatisticsReport", 24},
        {"Statistics\\Interface", "frmStatisticsReport", 23}, {"Statistics\\Carrier", "frmStatisticsReport", 21},
        {"Statistics\\Sender", "frmStatisticsReport", 25},   {"Statistics\\Station", "frmStatisticsReport", 26},
        {"Statistics\\Connector", "frmStatisticsReport", 22},
    };
    bool byMouse = false;
    for (const Report& r : reports) {
        const QString path = QStringLiteral("Zephlink\\Reports\\") + QLatin1String(r.path);
        // Switching trigger on each row covers both without running the table twice. The flag
        // carries on into the log table, which therefore starts with the opposite of the last
        // report row.
        byMouse = !byMouse;
        byMouse ? click(path, Qt::LeftButton) : enter(path);
        EXPECT_EQ(CurrentPanelName, QLatin1String(r.panel)) << r.path;
        EXPECT_EQ(ReportCode, r.code) << r.path;
        // The name alone could be set without the page being there, so the panel actually shown is
        // checked too, and for null before its name is read.
        EXPECT_TRUE(form->CurrentPanel() && form->CurrentPanel()->objectName() == QLatin1String(r.panel)) << r.path;
    }

    struct Log {
        const char* path;
        const char* file;
    };
    // Several files are listed under two paths, such as ZLSched.log under Logging\Scheduler and
    // Scheduler\Log, since separate branches of the tree must lead to the same log.
    const Log logs[] = {
        {"Program\\Global Log", "Zephlink.log"},
        {"Logging\\Global", "Zephlink.log"},
        {"Logging\\Scheduler", "ZLSched.log"},
        {"Scheduler\\Log", "ZLSched.log"},
        {"Logging\\RizEdavi", "ZLGAscii.log"},
        {"Interfaces\\RizEdavi\\Log", "ZLGAscii.log"},
        {"Logging\\RovErid\\General", "ZLGMail.log"},
        {"Interfaces\\RovErid\\Log\\SMTP Outgoing", "SMTPOut.log"},
        {"Logging\\RovErid\\SMTP Incoming", "SMTPIn.log"},
        {"Interfaces\\RovErid\\Log\\POP Client", "POPIn.log"},
        {"Logging\\RovErid\\POP Server", "POPOut.log"},
        {"Logging\\VedEzo", "ZLGTap.log"},
        {"Interfaces\\DazAzuzaz\\Log", "ZLGSerial.log"},
        {"Logging\\ZovEra", "ZLGWeb.log"},
        {"Interfaces\\GUI Client\\Log", "ZLGUI.log"},
        {"Logging\\Connectors\\Connector1", "ZLConnector1.log"},
        {"Connectors\\Connector9\\Log", "ZLConnector9.log"},
        {"Logging\\Connectors\\Connector10", "ZLConnector10.log"},
        {"Connectors\\Connector16\\Log", "ZLConnector16.log"},
    };
    for (const Log& l : logs) {
        const QString path = QStringLiteral("Zephlink\\") + QLatin1String(l.path);
        byMouse = !byMouse;
        byMouse ? click(path, Qt::LeftButton) : enter(path);
        // The cast gives null for a placeholder or any other panel, so this also proves that the
        // real viewer opened.
        auto* viewer = qobject_cast<log_form*>(form->CurrentPanel());
        ASSERT_NE(viewer, nullptr) << l.path;
        EXPECT_EQ(viewer->LogFileName, QLatin1String(l.file)) << l.path;
    }
}

TEST_P(Dispatch, CarrierPagesAndMenusNeedTheCarriersRight)
{
    LoginRights = 2;  // interfaces only
    // The pages' own test stands behind the tree's refusal to open the
    // Carriers branch: reach the carrier nodes without that refusal, as a
    // unit that selects a node itself would.
    QObject::disconnect(&form->tree, &ZlTree::Expand, form, nullptr);
    freshStart();
    prompt->answer(QStringLiteral("Insufficient Permission"), ZlAnswer::OK);
    prompt->answer(QStringLiteral("Insufficient Permission"), ZlAnswer::OK);
    click(QStringLiteral("Zephlink\\Carriers\\acme\\Settings"), Qt::LeftButton);
    // Makes the Enter a new selection whatever the refused click left behind as the path handled
    // last.
    LastNodePath.clear();
    enter(QStringLiteral("Zephlink\\Carriers\\acme\\Template"));
    ASSERT_EQ(prompt->boxes.size(), 2);
    for (const auto& box : prompt->boxes)
        EXPECT_EQ(box.text, QStringLiteral("You do not have permission to view/edit Carriers"));
    EXPECT_EQ(events.filter(QRegularExpression(QStringLiteral("^load"))).size(), 0);
    // A refused page leaves the old one standing. On the branch head below, the mouse does switch
    // to the default panel.
    EXPECT_EQ(CurrentPanelName, QStringLiteral("sentinel_page"));

    // The branch head: the mouse shows the default panel and the refusal;
    // Enter closes the branch, Ctrl+Enter closes it and refuses.
    prompt->answer(QStringLiteral("Insufficient Permission"), ZlAnswer::OK);
    click(QStringLiteral("Zephlink\\Carriers"), Qt::RightButton);
    EXPECT_EQ(CurrentPanelName, about_form_name);
    // The sentinel is brought back so that the checks after Enter can tell "closed the branch and
    // left the page" from "showed the default panel".
    tree::OpenPanel(*form, QStringLiteral("sentinel_page"), QString());
    // Opened by hand, because a branch that was closed already would make the check after Enter
    // pass without proof.
    form->tree.SetExpanded(QStringLiteral("carriers"), true);
    enter(QStringLiteral("Zephlink\\Carriers"));
    EXPECT_FALSE(form->tree.Expanded(QStringLiteral("carriers")));
    EXPECT_EQ(CurrentPanelName, QStringLiteral("sentinel_page"));
    prompt->answer(QStringLiteral("Insufficient Permission"), ZlAnswer::OK);
    form->tree.SetExpanded(QStringLiteral("carriers"), true);
    enter(QStringLiteral("Zephlink\\Carriers"), Qt::ControlModifier);
    EXPECT_FALSE(form->tree.Expanded(QStringLiteral("carriers")));
    // Two boxes from the page nodes, one from the right click on the branch and one from
    // Ctrl+Enter. The plain Enter between them closed the branch without a word.
    EXPECT_EQ(prompt->boxes.size(), 4);
    // The carrier node: no menu and no word; a recipient's menu for anyone.
    click(QStringLiteral("Zephlink\\Carriers\\acme"), Qt::RightButton);
    prompt->menuPick(QString());
    enter(QStringLiteral("Zephlink\\Recipients\\Email"), Qt::ControlModifier);
    // Still four, so neither the right click on the carrier nor the recipient's menu brought up a
    // refusal.
    EXPECT_EQ(prompt->boxes.size(), 4);
    // The single menu is the recipient's; the right click on carrier acme added none.
    EXPECT_EQ(prompt->popups.size(), 1);
    EXPECT_TRUE(prompt->drained());
}

TEST_P(Dispatch, TemplatePopupsOfferTheCopiesOnlyOnCarrierAndRecipientTemplates)
{
    const char* paths[] = {"Zephlink\\Carriers\\acme\\Template", "Zephlink\\Connectors\\Connector1\\Template",
                           "Zephlink\\Recipients\\Email\\Template", "Zephlink\\Interfaces\\ZovEra\\Template"};
    for (const char* path : paths) {
        prompt->menuPick(QString());
        click(QString::fromLatin1(path), Qt::RightButton);
    }
    // The menus appear in the order of the paths: carrier, connector, recipient, interface. The
    // two copy items come with the first and third, and deleting is offered on all four.
    EXPECT_EQ(prompt->popups, (QStringList{"template_popup:template_copy_from,template_copy_to,template_delete",
                                           "template_popup:template_delete",
                                           "template_popup:template_copy_from,template_copy_to,template_delete",
                                           "template_popup:template_delete"}));
    // Without the administrator bit: the page, no menu.
    LoginRights = 2;
    events.clear();
    enter(QStringLiteral("Zephlink\\Interfaces\\ZovEra\\Template"), Qt::ControlModifier);
    EXPECT_EQ(events.filter(QRegularExpression(QStringLiteral("^load frmTemplate"))).size(), 1) << events.join('|').toStdString();
    // Unchanged from the four menus above, while the line before shows that the page did load.
    EXPECT_EQ(prompt->popups.size(), 4);
}

TEST_P(Dispatch, ConnectorStartSeesItsConnectorByRightClickAndCtrlEnter)
{
    QStringList seen;
    // Notes the head the command sees after the menu has closed, because the command takes its
    // connector from PathHead and gets no argument.
    tree::RegisterCommand(QStringLiteral("connector_start"), [&] { seen << PathHead; });
    for (const char* path : {"Zephlink\\Connectors\\Connector12\\Status", "Zephlink\\Connectors\\Connector12"}) {
        prompt->menuPick(QStringLiteral("connector_start"));
        click(QString::fromLatin1(path), Qt::RightButton);
        prompt->menuPick(QStringLiteral("connector_start"));
        enter(QString::fromLatin1(path), Qt::ControlModifier);
    }
    // Two nodes by two triggers. On the Status page the head is "Connector12" and not "Status", so
    // the command finds its connector from the page as well as from the connector node.
    EXPECT_EQ(seen, QStringList(4, QStringLiteral("Connector12")));
    tree::UnregisterCommand(QStringLiteral("connector_start"));
    // An item whose command is not registered.
    tree::UnregisterCommand(QStringLiteral("connector_stop"));
    prompt->menuPick(QStringLiteral("connector_stop"));
    prompt->answer(QStringLiteral("Not Available"), ZlAnswer::OK);
    click(QStringLiteral("Zephlink\\Connectors\\Connector12"), Qt::RightButton);
    // The menu still offers the item; the missing command is reported after the pick, under the
    // item's own name.
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("\"connector_stop\" is not available in this version."));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(Dispatch, ServerItemsFollowTheServiceProgramInTheProgramFolder)
{
    // With the service program gone, the start, stop and monitor items must go too. The menu of
    // the root node shrinks from the four items in Samples to zephlink_exit alone.
    QFile::remove(progDir() + QStringLiteral("zephlink"));
    prompt->menuPick(QString());
    click(QStringLiteral("Zephlink"), Qt::RightButton);
    prompt->menuPick(QString());
    enter(QStringLiteral("Zephlink\\Program"), Qt::ControlModifier);
    EXPECT_EQ(prompt->popups, (QStringList{"zephlink_popup:zephlink_exit",
                                           "program_popup:program_open_folder,program_quit"}));
}

TEST_P(Dispatch, HelpOpensOnEveryEnterAndLeftClickAndItsMenuOnlyByMouse)
{
    click(QStringLiteral("Zephlink\\Help"), Qt::LeftButton);
    click(QStringLiteral("Zephlink\\Help"), Qt::LeftButton);
    enter(QStringLiteral("Zephlink\\Help"), Qt::ControlModifier);
    // Two left clicks and one Ctrl+Enter, so help ignores the path handled last, and Ctrl+Enter
    // acts here like a plain Enter and brings no menu.
    EXPECT_EQ(prompt->opened.size(), 3);
    prompt->menuPick(QString());
    click(QStringLiteral("Zephlink\\Help"), Qt::RightButton);
    // Still three: the right click shows the menu and does not open the help as well.
    EXPECT_EQ(prompt->opened.size(), 3);
    EXPECT_EQ(prompt->popups, QStringList{QStringLiteral("help_popup:help_start_remote")});
}

TEST_P(Dispatch, NodesWithoutRowsAndUnbuiltPagesBehave)
{
    freshStart();
    for (const char* path : {"Zephlink\\Program\\Security", "Zephlink\\Program\\Tools"}) {
        click(QString::fromLatin1(path), Qt::RightButton);
        enter(QString::fromLatin1(path), Qt::ControlModifier);
        // A node without a row is still remembered as the one handled last, although it changes
        // neither page nor menu.
        EXPECT_EQ(LastNodePath, QString::fromLatin1(path));
    }
    EXPECT_TRUE(events.isEmpty());
    // A page no unit has built opens as the placeholder under its name.
    tree::OpenPanel(*form, QStringLiteral("frmNotBuilt"), QString());
    // The cast tells the placeholder from a recording page, and the name check below shows that it
    // still goes by the name of the page asked for.
    auto* page = qobject_cast<tree::PlaceholderPanel*>(form->CurrentPanel());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), QStringLiteral("frmNotBuilt"));
    screenshot(MainWindow(), QStringLiteral("dispatch-placeholder-%1").arg(GetParam() == SqlEngine::Sqlite ? "sqlite" : "pg"));
    // A modal dialog nobody registered: "Not Available".
    prompt->answer(QStringLiteral("Not Available"), ZlAnswer::OK);
    // A modal dialog has no placeholder to fall back on, so an unknown name ends in a box.
    tree::OpenModal(QStringLiteral("frmNotBuilt"), MainWindow());
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("\"frmNotBuilt\" is not available in this version."));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(Dispatch, AFailedStepRunsAgainAfterTheCommonHandler)
{
    int calls = 0;
    tree::RegisterCommand(QStringLiteral("import_settings"), [&] {
        if (++calls == 1)
            throw ZlError(3260, QStringLiteral("locked"), QStringLiteral("test"));
    });
    click(QStringLiteral("Zephlink\\Database\\Tools\\Import\\Settings"), Qt::LeftButton);
    // The first call throws and the second succeeds. One click therefore gives two calls, and the
    // user sees no box for an error that the retry got over.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(prompt->boxes.isEmpty());
    tree::UnregisterCommand(QStringLiteral("import_settings"));

    // The keyboard's help error on "Contents" is told once and passed over.
    RegisterPanel(QStringLiteral("edit_user"), [](QWidget* parent) -> ZlForm* {
        auto* page = new RecordingPage(QStringLiteral("edit_user"), parent);
        throw ZlError(53, QStringLiteral("File not found"), QStringLiteral("test"));
        return page;
    });
    // The node's text is what matters: with "Contents" in the path, the keyboard's error 53 is
    // taken for a help error and told as "Help Not Available".
    addObject(QStringLiteral("recipients"), QStringLiteral("recipient_"), QStringLiteral("Contents"), {"Settings"});
    prompt->answer(QStringLiteral("Help Not Available"), ZlAnswer::OK);
    enter(QStringLiteral("Zephlink\\Recipients\\Contents\\Settings"));
    EXPECT_EQ(prompt->titles(), QStringList{QStringLiteral("Help Not Available")});
    // Replaces the factory that throws, so that edit_user is a recording page again from here on.
    RegisterPanel(QStringLiteral("edit_user"),
                  [](QWidget* parent) -> ZlForm* { return new RecordingPage(QStringLiteral("edit_user"), parent); });
}

TEST_P(Dispatch, AnErrorTheHandlerCannotRetryNamesTheTriggersProcedure)
{
    // Throws on each call, unlike the command in the retry test, so going round again could never
    // help.
    tree::RegisterCommand(QStringLiteral("export_lookup"),
                          [] { throw ZlError(5, QStringLiteral("Invalid procedure call"), QStringLiteral("test")); });
    const QString path = QStringLiteral("Zephlink\\Database\\Tools\\Export\\Lookup Table");
    for (const char* procedure : {"treeform mouseup", "treeform keydown"}) {
        // The node is selected again for each trigger, and the handler is then called without any
        // event, so it has to work from the tree's selection.
        select(path);
        prompt->answer(QStringLiteral("ZL Admin Fatal Error"), ZlAnswer::OK);
        // Called directly: the program's end must not unwind through Qt's event delivery.
        try {
            // The arguments stand for a left release and an Enter without modifiers. The position
            // passed is zero, as the node comes from the selection.
            if (qstrcmp(procedure, "treeform mouseup") == 0)
                dispatch->tree_MouseUp(1, 0, 0, 0);
            else
                dispatch->tree_KeyDown(13, 0);
            // Reached only if the handler returned normally. A fatal error has to leave through
            // Ended, with exit code 1.
            ADD_FAILURE() << "the program went on";
        } catch (const Ended& e) {
            EXPECT_EQ(e.code, 1);
        }
        EXPECT_EQ(prompt->boxes.last().text,
                  QStringLiteral("Error #5 Invalid procedure call in Procedure: ") + QLatin1String(procedure));
    }
    tree::UnregisterCommand(QStringLiteral("export_lookup"));
}

TEST_P(Dispatch, SecurityDialogsRunOnEveryReleaseAndTheAuditNodeOnlyOnANewOne)
{
    freshStart();
    // Filled from inside the dialogs, because the form takes input again by the time the trigger
    // returns.
    QList<bool> treeTakesInput;
    for (int i = 0; i < 4; ++i)
        prompt->onWindow(QStringLiteral("frmAuditLog"), [&](QWidget&) { treeTakesInput << form->isEnabled(); });
    click(QStringLiteral("Zephlink\\Program\\Security\\Log"), Qt::LeftButton);
    click(QStringLiteral("Zephlink\\Program\\Security\\Log"), Qt::LeftButton);
    enter(QStringLiteral("Zephlink\\Program\\Security\\Log"));
    // Three triggers on this node open one dialog, as the second click and the Enter find it
    // handled last. The leaf under Security opens one for each of its three, which makes four in
    // all.
    click(QStringLiteral("Zephlink\\Logging\\Audit"), Qt::LeftButton);
    click(QStringLiteral("Zephlink\\Logging\\Audit"), Qt::LeftButton);
    enter(QStringLiteral("Zephlink\\Logging\\Audit"));
    EXPECT_EQ(prompt->windows, QStringList(4, QStringLiteral("frmAuditLog")));
    // Enter keeps the tree out while the dialog is up; the mouse does not.
    EXPECT_EQ(treeTakesInput, (QList<bool>{true, true, false, true}));
    // The page under the dialog stays, and CurrentPanelName keeps naming it.
    EXPECT_EQ(CurrentPanelName, QStringLiteral("sentinel_page"));
    // Neither leaf unloads the page beneath, so the sentinel records nothing.
    EXPECT_EQ(events, QStringList{});
    EXPECT_TRUE(form->isEnabled());

    prompt->windows.clear();
    freshStart();
    for (int i = 0; i < 2; ++i)
        prompt->onWindow(QStringLiteral("frmSecurity"), [](QWidget&) {});
    click(QStringLiteral("Zephlink\\Program\\Security\\Users"), Qt::LeftButton);
    enter(QStringLiteral("Zephlink\\Program\\Security\\Users"));
    EXPECT_EQ(prompt->windows, QStringList(2, QStringLiteral("frmSecurity")));
    // The Users leaf differs from the two above: it puts up the default panel before its dialog,
    // which unloads the sentinel once.
    EXPECT_EQ(CurrentPanelName, about_form_name);
    EXPECT_EQ(events, QStringList{QStringLiteral("unload sentinel_page [entry] 0 0")});
    EXPECT_TRUE(prompt->drained());
}

TEST_P(Dispatch, VersionViewerStartsInTheProgramFolderAndLeavesOursAlone)
{
    const QString marker = path(QStringLiteral("verpeek.cwd"));
    QFile script(progDir() + QStringLiteral("verpeek"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes to a temporary name and then renames it, so the marker appears with its
    // content complete. The wait below tests only that the file exists and could otherwise read it
    // while still empty.
    script.write(QStringLiteral("#!/bin/sh\npwd > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(marker).toUtf8());
    script.close();
    // Rights for the owner alone. A program that its group may write is refused, as the next test
    // shows.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString ours = QDir::currentPath();
    freshStart();
    enter(QStringLiteral("Zephlink\\Program\\Tools\\File Versions"));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(marker); }, 20000));
    QFile cwd(marker);
    ASSERT_TRUE(cwd.open(QIODevice::ReadOnly));
    // Both sides are resolved first, since pwd and progDir() may name the same folder through
    // different links.
    EXPECT_EQ(QDir(QString::fromUtf8(cwd.readAll()).trimmed()).canonicalPath(), QDir(progDir()).canonicalPath());
    // The folder must be given to the new process and not set for the admin program itself, whose
    // relative paths would then change meaning.
    EXPECT_EQ(QDir::currentPath(), ours);
    EXPECT_EQ(CurrentPanelName, QStringLiteral("sentinel_page"));
    EXPECT_TRUE(events.isEmpty());
}

// The version viewer runs with this user's rights: one its group may write,
// or in a program folder its group may write, is not started, and the box
// names the program rule's line.
TEST_P(Dispatch, VersionViewerStartsNoProgramOthersMayChange)
{
    const QString marker = path(QStringLiteral("verpeek.ran"));
    const QString program = progDir() + QStringLiteral("verpeek");
    writeFile(program, QStringLiteral("#!/bin/sh\necho ran >> '%1'\n").arg(marker).toUtf8());
    const QString owner = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder" : "program");
        freshStart();
        const QString entry = folder ? progDir() : program;
        // Exactly one of the two is open to the group in each pass. The program has 0775 with the
        // folder at 0755, then the program has 0700 with the folder at 0775, so the refusal can
        // only be about the entry it names.
        ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), folder ? 0700 : 0775), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(progDir()).constData(), folder ? 0775 : 0755), 0);
        prompt->answer(mdlZLAdmin::AppTitle, ZlAnswer::OK);
        enter(QStringLiteral("Zephlink\\Program\\Tools\\File Versions"));
        // The folder's mode is put back before any check that could end the test, so a failure
        // does not leave it writable by the group.
        ASSERT_EQ(::chmod(QFile::encodeName(progDir()).constData(), 0755), 0);
        ASSERT_FALSE(prompt->boxes.isEmpty());
        EXPECT_EQ(prompt->boxes.last().text,
                  QStringLiteral("Unable to start %1: %2 is writable by its group - not used: %3 (owner %4, mode 0775; "
                                 "fix: %5)")
                      .arg(program, folder ? QStringLiteral("Folder") : QStringLiteral("Program"), entry, owner,
                           RefusalFix(folder, entry)))
            << prompt->boxes.last().text.toStdString();
        // The script would append to the marker if it ran, so its absence proves that the refusal
        // came before the start and not after it.
        EXPECT_FALSE(QFile::exists(marker));
    }
    EXPECT_TRUE(prompt->drained());
}

// The scheduler and connector 12 (a link to the connector program) run in
// the test's home and write their real logs; the tree shows them through the
// log viewer, by mouse and by keyboard.
TEST_P(Dispatch, RealLogsOfTheSchedulerAndConnector12ShowInTheLogViewer)
{
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE"));
    rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_run\" = TRUE, \"zephlink_state\" = FALSE, "
                           "\"rizedavi_state\" = FALSE, \"roverid_state\" = FALSE, \"zovera_state\" = FALSE, "
                           "\"vedezo_state\" = FALSE, \"dazazuzaz_state\" = FALSE"));
    // All dialers are marked as stopped first, then number 12 alone is set to run, so the
    // connector started below finds a known state.
    rawExec(QStringLiteral("UPDATE \"dialers\" SET \"state\" = FALSE"));
    rawExec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = TRUE, \"pause\" = FALSE WHERE \"num\" = 12"));
    // The test's own connection is closed before the two programs open the same database.
    closeRaw();
    ASSERT_TRUE(QFile::link(program(QStringLiteral("zlconnector")), progDir() + QStringLiteral("zlconnector12")));
    // A QProcess cannot be copied, so the list owns pointers. Should a check end the test early,
    // destroying them also ends the programs.
    std::vector<std::unique_ptr<QProcess>> running;
    for (const QString& exe : {program(QStringLiteral("zlsched")), progDir() + QStringLiteral("zlconnector12")}) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment());
        // The output goes nowhere, as the test reads the log files and nobody would empty a pipe.
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
        p->start(exe, {});
        ASSERT_TRUE(p->waitForStarted(10000)) << exe.toStdString();
        running.push_back(std::move(p));
    }
    const auto started = [&](const char* file) {
        return readFile(path(QStringLiteral("Logs/") + QLatin1String(file))).contains("Module Started");
    };
    // The result is kept and asserted only after both programs have been stopped, so a timeout
    // does not leave them running through the failure.
    const bool up = waitFor([&] { return started("ZLSched.log") && started("ZLConnector12.log"); }, 30000);
    for (auto& p : running) {
        p->kill();
        p->waitForFinished(5000);
    }
    ASSERT_TRUE(up);
    // This log is written by the test itself, so the viewer is also checked against a line whose
    // text is known exactly.
    writeFile(path(QStringLiteral("Logs/POPIn.log")), "2026-12-19 10:00:00  collected 2 messages\r\n");

    // Gives a readable text instead of a null pointer when another panel is up, so that a failed
    // check says what went wrong.
    const auto shown = [&] {
        auto* viewer = qobject_cast<log_form*>(form->CurrentPanel());
        return viewer ? viewer->txtLog.toPlainText() : QStringLiteral("(no viewer)");
    };
    click(QStringLiteral("Zephlink\\Logging\\Scheduler"), Qt::LeftButton);
    EXPECT_EQ(CurrentPanelName, QStringLiteral("log_form"));
    EXPECT_TRUE(shown().contains(QStringLiteral("Module Started"))) << shown().toStdString();
    enter(QStringLiteral("Zephlink\\Connectors\\Connector12\\Log"));
    EXPECT_EQ(PathHead, QStringLiteral("Connector12"));
    EXPECT_TRUE(shown().contains(QStringLiteral("Module Started"))) << shown().toStdString();
    EXPECT_EQ(qobject_cast<log_form*>(form->CurrentPanel())->LogFileName, QStringLiteral("ZLConnector12.log"));
    click(QStringLiteral("Zephlink\\Logging\\RovErid\\POP Client"), Qt::LeftButton);
    EXPECT_TRUE(shown().contains(QStringLiteral("collected 2 messages"))) << shown().toStdString();
    screenshot(MainWindow(), QStringLiteral("dispatch-log-%1").arg(GetParam() == SqlEngine::Sqlite ? "sqlite" : "pg"));
}

// Tests the table walk alone, without window, database or fixture. The real path cutter is
// replaced by a small function handed to FindRow.
TEST(DispatchTable, WalksEachLevelInItsOrder)
{
    using tree::FindRow;
    // Cuts off the first level, leaves it in PathHead and returns the rest. "Zephlink\Help" gives
    // the head "Zephlink" and returns "Help"; cutting "Help" again finds no backslash, so the head
    // and the result are both "Help". The last level is thus recognised by the rest no longer
    // getting shorter.
    const auto cut = [](const QString& path) {
        const qsizetype p = path.indexOf(QLatin1Char('\\'));
        PathHead = p < 0 ? path : path.left(p);
        return p < 0 ? path : path.mid(p + 1);
    };
    struct Case {
        const char* node;
        const char* row;  // "-" none
        const char* placeholder;
    };
    // The order of the walk shows where names clash. Carriers\Carriers ends on the branch's own
    // row with no placeholder, while Recipients\Email\Email ends on {object} with "Email" as its
    // value. The fixed text Global is found before {connector}, so it never counts as a
    // connector's name.
    const Case cases[] = {
        {"Zephlink", "", ""},
        {"Zephlink\\Help", "Help", ""},
        {"Zephlink\\Database\\Tools\\Import", "Database\\Tools\\Import", ""},
        {"Zephlink\\Database\\Tools\\Import\\Settings", "Database\\Tools\\Import\\Settings", ""},
        {"Zephlink\\Database\\Settings", "Database\\Settings", ""},
        {"Zephlink\\Interfaces\\RovErid\\Settings", "Interfaces\\RovErid\\Settings", ""},
        {"Zephlink\\Interfaces\\RovErid\\Settings\\DUN", "Interfaces\\RovErid\\Settings\\DUN", ""},
        {"Zephlink\\Connectors\\Connector7\\Log", "Connectors\\{connector}\\Log", "Connector7"},
        {"Zephlink\\Connectors\\Global", "Connectors\\Global", ""},
        {"Zephlink\\Carriers\\Carriers", "Carriers", ""},
        {"Zephlink\\Recipients\\Email\\Email", "Recipients\\{object}", "Email"},
        {"Zephlink\\Recipients\\a\\b\\Settings", "-", ""},  // a backslash in a text: two heads
        {"Zephlink\\Program\\Security", "-", ""},
        {"Zephlink\\Nothing", "-", ""},
        {"Zephlink\\Reports\\Pending Messages\\Connector", "-", ""},
        {"Zephlink\\Logging\\Connectors\\Connector16", "Logging\\Connectors\\{connector}", "Connector16"},
    };
    for (const Case& c : cases) {
        const tree::WalkResult r = FindRow(QString::fromUtf8(c.node), cut);
        // "-" is needed as the mark for no match because an empty row path is a real one: it
        // belongs to the root node.
        if (qstrcmp(c.row, "-") == 0) {
            EXPECT_EQ(r.row, nullptr) << c.node;
            continue;
        }
        ASSERT_NE(r.row, nullptr) << c.node;
        EXPECT_EQ(r.row->path, QString::fromUtf8(c.row)) << c.node;
        EXPECT_EQ(r.placeholder, QString::fromUtf8(c.placeholder)) << c.node;
    }
    // Every row is reachable by its own path.
    for (const tree::DispatchRow& row : tree::DispatchRows()) {
        QString node = row.path;
        // The placeholders are filled with values that fit them; {connector} gets a name of the
        // form the tree uses, since an arbitrary text might not match.
        node.replace(QStringLiteral("{object}"), QStringLiteral("obj")).replace(QStringLiteral("{connector}"), QStringLiteral("Connector2"));
        const tree::WalkResult r = FindRow(node.isEmpty() ? QStringLiteral("Zephlink") : QStringLiteral("Zephlink\\") + node, cut);
        // Addresses are compared, not paths, so a row hidden behind an earlier one that matches
        // the same node fails here.
        EXPECT_EQ(r.row, &row) << row.path.toStdString();
    }
    // The cutter wrote to the program's global PathHead, which no fixture resets after a plain
    // TEST.
    PathHead.clear();
}

}  // namespace

// The TEST_P cases above run only through this line, with the engine as their parameter;
// GetParam() in the tests reads it. The DispatchTable test needs no engine and runs without it.
ZL_DB_ENGINES(Dispatch);
