// The export options dialog, driven as a user would: its choices for the
// export of every table and for the messages alone, and the answer each way
// of leaving it puts in ExportMessagesOption.
#include "support/FixtureModes.h"
#include "support/ScriptedPrompt.h"
#include "support/ZlTest.h"

#include "admin/messages/MessageForms.h"
#include "admin/messages/frmExportMessages.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/widgets/ZlTwips.h"

#include <QDir>
#include <QTest>
#include "support/paths/TestPaths.h"

namespace {

using zladmin::frmExportMessages;

// Opens the dialog with the selected node's text set to All or Messages, then reads the answer
// back from globals in mdlZLAdmin. The node text must be set before Load(), which lays the dialog
// out for it. A handler registered with ScriptedPrompt does the clicking while the modal call is
// running, so it has to be registered before that call. TearDown resets the node text and the
// option, since both outlive a test.
class ExportOptions : public ZlTest {
protected:
    void TearDown() override
    {
        mdlZLAdmin::SelectedNodeText.clear();
        mdlZLAdmin::ExportMessagesOption = 0;
        ZlTest::TearDown();
    }
};

void Click(QAbstractButton& b) { QTest::mouseClick(&b, Qt::LeftButton); }

// One screenshot per page for a person to look at; never compared.
void screenshot(QWidget* widget, const QString& name)
{
    const QString dir = ZlTestPaths::BinDir() + QStringLiteral("/../screenshots/admin/");
    FixtureModes::Folder(dir);
    // The result of save() is not looked at, so a picture that cannot be written does not fail a
    // test.
    widget->grab().save(dir + name + QStringLiteral(".png"));
}

TEST_F(ExportOptions, EachWayOutLeavesItsAnswer)
{
    // The expected option is 1 to 3 for an applied choice and 0 when the dialog is left without
    // applying.
    struct Case {
        const char* what;
        const char* node;
        std::function<void(frmExportMessages&)> drive;
        int option;
    };
    const QList<Case> cases = {
        {"all tables, at once by Enter", "All", [](frmExportMessages& d) { QTest::keyClick(&d, Qt::Key_Return); }, 1},
        {"all tables, pending", "All", [](frmExportMessages& d) { Click(d.optPendingOnly); Click(d.btnApply); }, 2},
        {"all tables, everything", "All", [](frmExportMessages& d) { Click(d.optAllMessages); Click(d.btnApply); }, 3},
        // The hidden first choice stays selected: Apply alone gives 1.
        {"messages alone, Apply alone", "Messages", [](frmExportMessages& d) { Click(d.btnApply); }, 1},
        {"messages alone, everything", "Messages", [](frmExportMessages& d) { Click(d.optAllMessages); Click(d.btnApply); }, 3},
        {"cancel after a choice", "All", [](frmExportMessages& d) { Click(d.optAllMessages); Click(d.btnCancel); }, 0},
        {"close box", "Messages", [](frmExportMessages& d) { Click(d.optAllMessages); d.close(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mdlZLAdmin::SelectedNodeText = QLatin1String(c.node);
        // Starting from 3 shows that opening the dialog resets the option: the handler must find
        // 0, and Cancel or the close box must leave it there.
        mdlZLAdmin::ExportMessagesOption = 3;  // as a database zip left it
        ScriptedPrompt prompt;
        frmExportMessages dialog;
        // The lambda refers to the dialog and the case by reference, which holds because it runs
        // inside RunModal below.
        prompt.onWindow(QStringLiteral("frmExportMessages"), [&](QWidget&) {
            EXPECT_EQ(mdlZLAdmin::ExportMessagesOption, 0);
            EXPECT_TRUE(dialog.optNoMessages.isChecked());
            c.drive(dialog);
        });
        dialog.Load();
        Prompt().RunModal(dialog);
        EXPECT_EQ(mdlZLAdmin::ExportMessagesOption, c.option);
        EXPECT_EQ(mdlZLAdmin::MessageExportMode, c.option);
    }
}

TEST_F(ExportOptions, MessagesAloneHidesTheFirstChoiceAndMovesTheRestUp)
{
    // Both dialogs are alive together, and the node text changes between their Load() calls, so
    // each keeps the layout it was loaded with. They are shown because isVisible() is false for
    // children of a hidden window.
    ScriptedPrompt prompt;
    mdlZLAdmin::SelectedNodeText = QStringLiteral("All");
    frmExportMessages all;
    all.Load();
    all.show();
    screenshot(&all, QStringLiteral("frmExportMessages"));
    mdlZLAdmin::SelectedNodeText = QStringLiteral("Messages");
    frmExportMessages messages;
    messages.Load();
    messages.show();
    screenshot(&messages, QStringLiteral("frmExportMessages_messages"));

    EXPECT_TRUE(all.optNoMessages.isVisible());
    EXPECT_FALSE(messages.optNoMessages.isVisible());
    // A twip is 1/1440 inch, so 360 twips are a quarter inch, or 24 pixels at 96 dpi.
    const int up = ZlTwips::ToPixelsY(360);
    for (const char* name : {"optPendingOnly", "optAllMessages", "btnCancel", "btnApply"}) {
        auto* a = all.findChild<QWidget*>(QLatin1String(name));
        auto* m = messages.findChild<QWidget*>(QLatin1String(name));
        ASSERT_TRUE(a && m) << name;
        EXPECT_NEAR(a->y() - m->y(), up, 1) << name;  // twips round per place
        EXPECT_EQ(a->x(), m->x()) << name;
    }
    // The window shrinks by the same step, so no gap is left at the bottom.
    EXPECT_NEAR(all.height() - messages.height(), up, 1);
    EXPECT_EQ(all.windowTitle(), QStringLiteral("Export Options"));
}

TEST_F(ExportOptions, TheTreeOpensItByName)
{
    // The name is known to the tree only after registration, so this comes before the lookup and
    // the opening.
    zladmin::RegisterMessageForms();
    ASSERT_TRUE(zladmin::tree::ModalKnown(QStringLiteral("frmExportMessages")));
    ScriptedPrompt prompt;
    mdlZLAdmin::SelectedNodeText = QStringLiteral("All");
    prompt.onWindow(QStringLiteral("frmExportMessages"), [](QWidget& w) {
        // OpenModal creates the dialog itself, so the handler's argument is the only way to reach
        // it. The cast is unchecked and relies on the window name the handler was registered for.
        auto& d = static_cast<frmExportMessages&>(w);
        Click(d.optPendingOnly);
        Click(d.btnApply);
    });
    zladmin::tree::OpenModal(QStringLiteral("frmExportMessages"), nullptr);
    EXPECT_EQ(mdlZLAdmin::ExportMessagesOption, 2);
}

}  // namespace
