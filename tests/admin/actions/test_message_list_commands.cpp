// The object branches' items that open a view or a page: the real cancel,
// resend and send panels with the controls each item sets, the message list
// beside the main window with the default panel back, the find window's
// kinds and the New Menu's group kinds. Both engines, through the popups.
#include "admin/tree/ObjectTreeFixture.h"

#include "admin/tree/TreeRegistry.h"
#include "support/CursorChanges.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

namespace {

using namespace zladmin;

// Fixture with one carrier, "acme", and two users of different kinds, "bob" ('r') and "team"
// ('g'). The tests name these as the path head, then go through the real popups, so an item's menu
// wiring is checked along with what it opens.
class MessageListCommands : public ObjectTreeFixture {
protected:
    void SetUp() override
    {
        ObjectTreeFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function; without this check
        // the rows below would be written on a half-built fixture.
        if (HasFatalFailure())
            return;
        carrier(QStringLiteral("acme"), QStringLiteral("tap"));
        user(QStringLiteral("bob"), 'r');
        user(QStringLiteral("team"), 'g');
        start();
    }
    void TearDown() override
    {
        // The recorders one test registers under these names capture its local list by reference.
        // They must be gone before another test opens such a window, or they would write to a list
        // that no longer exists.
        for (const char* name : {"frmFindObject", "frmPend"})
            tree::UnregisterModeless(QLatin1String(name));
        ObjectTreeFixture::TearDown();
    }
    // Sets the path head directly instead of selecting a tree node, and queues the item before the
    // popup opens, since the popup takes its choice from the prompt. Returns whatever panel is
    // current afterwards, which for an item that opens a separate window is not a panel of its
    // own.
    ZlForm* pick(const QString& head, const QString& menu, const QString& item)
    {
        mdlZLAdmin::PathHead = head;
        prompt->menuPick(item);
        form->menus.Popup(menu, QPoint());
        return form->CurrentPanel();
    }
    // Null when the panel is null, or when no child has both this name and this type.
    template <class W>
    static W* control(QWidget* panel, const char* name)
    {
        return panel ? panel->findChild<W*>(QLatin1String(name)) : nullptr;
    }
};

// All rows run on one main window, so each starts with the panel and control states the row before
// it left. A setting that leaked from one item to the next shows up here.
TEST_P(MessageListCommands, PanelItemsLoadTheirFormAfreshAndSetItsControls)
{
    // One item and what its panel must look like; -1 and nullptr skip a check, so a control the
    // panel lacks is never looked up.
    struct Row {
        const char* head;
        const char* menu;
        const char* item;
        const char* panel;
        const char* scope;      // MessageScope afterwards; nullptr: not looked at
        int localShown;         // chkLocal visible: 1 yes, 0 no, -1 not looked at
        const char* label;      // user_label / Label1 caption; nullptr: not looked at
        int lastSentEnabled;    // Option3, -1 not looked at
        int ordinixEnabled;     // Option1, -1 not looked at
    };
    // The order matters. The repeated first row picks the item while its own panel is already
    // open. chkLocal then goes hidden, shown for "bob", and hidden again for "Groups". On
    // requeue_form, "bob" enables both options, "Recipients" neither, and "acme" only Option3.
    const Row rows[] = {
        {"acme", "carrier_popup", "carrier_cancel", "frmCancelMessages", "carrier", 0, nullptr, -1, -1},
        {"acme", "carrier_popup", "carrier_cancel", "frmCancelMessages", "carrier", 0, nullptr, -1, -1},
        {"bob", "recipient_popup", "recipient_cancel", "frmCancelMessages", "recipient", 1, nullptr, -1, -1},
        {"Groups", "groups_popup", "groups_cancel", "frmCancelMessages", "groups", 0, nullptr, -1, -1},
        {"bob", "recipient_popup", "recipient_requeue", "requeue_form", nullptr, -1, "User", 1, 1},
        {"Recipients", "recipients_popup", "recipients_requeue", "requeue_form", nullptr, -1, "User", 0, 0},
        {"acme", "carrier_popup", "carrier_requeue", "requeue_form", nullptr, -1, "Carrier", 1, 0},
        {"Groups", "groups_popup", "groups_requeue", "requeue_form", nullptr, -1, "Group", 0, 0},
        {"bob", "recipient_popup", "recipient_send", "send_form", nullptr, -1, "Recipient", -1, -1},
        {"team", "group_popup", "group_send", "send_form", nullptr, -1, "Group", -1, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.item);
        QWidget* panel = pick(QLatin1String(r.head), QLatin1String(r.menu), QLatin1String(r.item));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->objectName(), QLatin1String(r.panel));
        EXPECT_EQ(mdlZLAdmin::CurrentPanelName, QLatin1String(r.panel));
        if (r.scope) {
            EXPECT_EQ(mdlZLAdmin::MessageScope, QLatin1String(r.scope));
        }
        if (r.localShown >= 0) {
            auto* local = control<QCheckBox>(panel, "chkLocal");
            ASSERT_NE(local, nullptr);
            // Asked relative to the panel, so the result does not depend on whether the main
            // window itself is on screen.
            EXPECT_EQ(local->isVisibleTo(panel), r.localShown == 1);
        }
        if (r.label) {
            auto* label = control<QLabel>(panel, QByteArray(r.panel) == "send_form" ? "Label1" : "user_label");
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), QLatin1String(r.label));
        }
        if (r.lastSentEnabled >= 0) {
            EXPECT_EQ(control<QRadioButton>(panel, "Option3")->isEnabled(), r.lastSentEnabled == 1);
        }
        if (r.ordinixEnabled >= 0) {
            EXPECT_EQ(control<QRadioButton>(panel, "Option1")->isEnabled(), r.ordinixEnabled == 1);
        }
        screenshot(panel, QStringLiteral("actions_") + QLatin1String(r.item));
    }
}

// The pointer changes of the main window and the tree form, as each left
// it (a repeat of the same state counted once).
class PointerLog : public CursorChanges {
public:
    PointerLog()
        : CursorChanges(
              [](QWidget& w) {
                  if (w.objectName() != QLatin1String("tadmin") && w.objectName() != QLatin1String("treeform"))
                      return QString();
                  // Any shape but the wait cursor counts as plain, so an hourglass set and taken
                  // back on the main window gives "tadmin wait", "tadmin plain".
                  return w.objectName() + QLatin1Char(' ') +
                         (w.cursor().shape() == Qt::WaitCursor ? QStringLiteral("wait") : QStringLiteral("plain"));
              },
              true)
    {
    }
};

TEST_P(MessageListCommands, ACommandsPanelIsTheActiveWindowWithoutAnHourglass)
{
    const struct {
        const char* head;
        const char* menu;
        const char* item;
    } rows[] = {
        {"acme", "carrier_popup", "carrier_cancel"},
        {"bob", "recipient_popup", "recipient_requeue"},
        {"bob", "recipient_popup", "recipient_send"},
        {"Carriers", "carriers_popup", "carriers_add"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.item);
        // The row before left the focus in its panel. Starting from the tree each time proves that
        // the command itself moved the focus.
        form->tree.setFocus();
        QTreeWidgetItem* before = form->tree.currentItem();
        ASSERT_EQ(QApplication::focusWidget(), &form->tree);
        PointerLog log;
        QWidget* panel = pick(QLatin1String(r.head), QLatin1String(r.menu), QLatin1String(r.item));
        ASSERT_NE(panel, nullptr);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // The search upwards from the focused widget ends at a window, so focus in a separate
        // dialog would fail here.
        EXPECT_TRUE(panel->isAncestorOf(focused)) << focused->objectName().toStdString();
        EXPECT_EQ(QApplication::activeWindow(), MainWindow());
        EXPECT_EQ(form->tree.currentItem(), before);
        EXPECT_EQ(log.changes, QStringList{});
    }
    // Add of the recipients: the main window's hourglass until the page has
    // filled its failover list.
    PointerLog log;
    QWidget* panel = pick(QStringLiteral("Recipients"), QStringLiteral("recipients_popup"), QStringLiteral("recipients_add"));
    ASSERT_NE(panel, nullptr);
    auto* failover = panel->findChild<QWidget*>(QStringLiteral("lstFailover"));
    ASSERT_NE(failover, nullptr);
    // The list is enabled only some time after the pick returns; comparing the log before that
    // could miss the closing "tadmin plain".
    ASSERT_TRUE(waitFor([&] { return failover->isEnabled(); }));
    EXPECT_EQ(log.changes, (QStringList{"tadmin wait", "tadmin plain"}));
    EXPECT_NE(MainWindow()->cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(panel->isAncestorOf(QApplication::focusWidget()));
    screenshot(MainWindow(), QStringLiteral("actions_recipients_add"));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(MessageListCommands, ListsFindAndNewOpenTheirWindowsWithTheirSettings)
{
    QStringList opened;
    // Stands in for the real window and reads the list kind at the moment of opening, so the item
    // must set it beforehand. A wrong owner drops the " owned" ending.
    tree::RegisterModeless(QStringLiteral("frmPend"), [&](QWidget* owner, int) {
        opened << QStringLiteral("frmPend ") + mdlZLAdmin::MessageListKind + (owner == MainWindow() ? " owned" : "");
    });
    tree::RegisterModeless(QStringLiteral("frmFindObject"), [&](QWidget* owner, int what) {
        opened << QStringLiteral("frmFindObject %1").arg(what) + (owner == MainWindow() ? " owned" : "");
    });
    // Puts another panel up first; otherwise about_form could simply have been there from the
    // start.
    pick(QStringLiteral("bob"), QStringLiteral("recipient_popup"), QStringLiteral("recipient_send"));
    pick(QStringLiteral("acme"), QStringLiteral("carrier_popup"), QStringLiteral("carrier_pending"));
    EXPECT_EQ(mdlZLAdmin::CurrentPanelName, QStringLiteral("about_form"));
    pick(QStringLiteral("Groups"), QStringLiteral("groups_popup"), QStringLiteral("groups_scheduled"));
    pick(QStringLiteral("bob"), QStringLiteral("recipient_popup"), QStringLiteral("recipient_local"));
    pick(QStringLiteral("Display-groups"), QStringLiteral("display_groups_popup"), QStringLiteral("display_groups_find"));
    pick(QStringLiteral("Carriers"), QStringLiteral("carriers_popup"), QStringLiteral("carriers_find"));
    EXPECT_EQ(opened, (QStringList{"frmPend pending owned", "frmPend scheduled owned", "frmPend local owned",
                                   "frmFindObject 8 owned", "frmFindObject 1 owned"}));
    EXPECT_EQ(mdlZLAdmin::CurrentPanelName, QStringLiteral("about_form"));  // Find leaves the panel

    // New Display Group after a group's node: the add page works for a
    // display group, and New Group after that for a group.
    QStringList heads;
    // Notes the path head while the page is being created, so a head corrected only afterwards
    // would fail.
    RegisterPanel(QStringLiteral("add_group"), [&](QWidget* parent) -> ZlForm* {
        heads << mdlZLAdmin::PathHead;
        return new ZlForm(QStringLiteral("add_group"), parent);
    });
    // The item must replace the head it is given: "team" becomes "Display-groups", and in the next
    // pick "Display-groups" becomes "Groups". The third pick already has the right head and must
    // keep it.
    pick(QStringLiteral("team"), QStringLiteral("new_popup"), QStringLiteral("new_display_group"));
    pick(QStringLiteral("Display-groups"), QStringLiteral("new_popup"), QStringLiteral("new_group"));
    pick(QStringLiteral("Groups"), QStringLiteral("groups_popup"), QStringLiteral("groups_add"));
    EXPECT_EQ(heads, (QStringList{"Display-groups", "Groups", "Groups"}));
    EXPECT_EQ(mdlZLAdmin::CurrentPanelName, QStringLiteral("add_group"));
    EXPECT_TRUE(prompt->drained());
}

}  // namespace

ZL_DB_ENGINES(MessageListCommands);
