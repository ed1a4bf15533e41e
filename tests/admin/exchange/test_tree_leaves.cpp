// The tree's exchange leaves on both engines: each Export and Import leaf of
// this program's kinds, chosen by the mouse or by Enter, opens the folder
// picker with its command's title (cancelled here: nothing else happens).
#include "ExchangeFixture.h"

#include "../tree/NodeSelect.h"
#include "admin/tools/frmBrowseFolders.h"

using namespace zladmin;

namespace {

// Walks a table of tree paths and expected window titles, selects each leaf, activates it and
// compares the title of the picker that opens. The picker's handler is queued before the
// activation; it records the title and cancels, so no export or import follows.
class TreeLeaves : public ExchangeFixture {};

TEST_P(TreeLeaves, LeavesOpenThePickerOfTheirCommand)
{
    struct Leaf {
        const char* path;
        const char* title;
    };
    const Leaf leaves[] = {
        {"Export\\All", "Select Export Folder"},
        {"Import\\All", "Select Import Folder"},
        {"Export\\Carriers", "Select Carriers Export Folder"},
        {"Import\\Settings", "Select Settings Import Folder"},
        {"Export\\Templates", "Select Templates Export Folder"},
        {"Import\\Security", "Select Security Info Import Folder"},
        {"Export\\Connectors", "Select Connectors Export Folder"},
        {"Import\\Mailboxes", "Select Mailboxes Import Folder"},
        {"Export\\Lookup Table", "Select Lookup Tables Export Folder"},
        {"Import\\Ad-Hoc Map", "Select Ad-Hoc Map Import Folder"},
        {"Export\\On-Call Schedule", "Select On Call Schedules Export Folder"},
        {"Import\\Advanced Ascii Polling", "Select Advanced Ascii Polling Import Folder"},
    };
    treeform& form = *MainWindow()->tree();
    // Flips after each leaf. As the table alternates too, the Export leaves go by mouse and the
    // Import leaves by Enter.
    bool byKey = false;
    for (const Leaf& leaf : leaves) {
        SCOPED_TRACE(leaf.path);
        // Starts empty for each leaf, so a picker that never opens fails the title comparison and
        // an earlier title cannot pass for it.
        QString seen;
        prompt->onWindow("frmBrowseFolders", [&seen](QWidget& w) {
            seen = w.windowTitle();
            QTest::mouseClick(&static_cast<frmBrowseFolders&>(w).btnCancel, Qt::LeftButton);
        });
        QTreeWidgetItem* item = SelectNode(form, QString("Zephlink\\Database\\Tools\\") + leaf.path);
        ASSERT_NE(item, nullptr);
        if (byKey) {
            form.tree.setFocus();
            QTest::keyClick(&form.tree, Qt::Key_Return);
        } else {
            QTest::mouseRelease(form.tree.viewport(), Qt::LeftButton, Qt::NoModifier,
                                form.tree.visualItemRect(item).center());
        }
        // Handles events still pending from the click or key before the title is compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(seen, leaf.title);
        byKey = !byKey;
    }
    EXPECT_TRUE(prompt->boxes.isEmpty());
    EXPECT_TRUE(prompt->drained());
}

}  // namespace

ZL_DB_ENGINES(TreeLeaves);
