// The import options dialog, driven as a user would: the answer it leaves in
// OverwriteMode for each way of leaving it.
#include "support/ScriptedPrompt.h"
#include "support/ZlTest.h"

#include "admin/shell/frmOverwrite.h"
#include "admin/shell/mdlZLAdmin.h"

#include <QTest>

namespace {

using zladmin::frmOverwrite;

class ImportOptions : public ZlTest {};

TEST_F(ImportOptions, EachWayOutLeavesItsAnswer)
{
    struct Case {
        const char* what;
        std::function<void(frmOverwrite&)> drive;
        int mode;
    };
    const QList<Case> cases = {
        {"overwrite", [](frmOverwrite& d) { QTest::mouseClick(&d.Option1, Qt::LeftButton); QTest::mouseClick(&d.btnApply, Qt::LeftButton); }, 1},
        {"skip", [](frmOverwrite& d) { QTest::mouseClick(&d.Option2, Qt::LeftButton); QTest::mouseClick(&d.btnApply, Qt::LeftButton); }, 2},
        {"neither, by Enter", [](frmOverwrite& d) { QTest::keyClick(&d, Qt::Key_Return); }, 2},
        {"cancel", [](frmOverwrite& d) { QTest::mouseClick(&d.Option1, Qt::LeftButton); QTest::mouseClick(&d.btnCancel, Qt::LeftButton); }, 0},
        {"close box", [](frmOverwrite& d) { QTest::mouseClick(&d.Option1, Qt::LeftButton); d.close(); }, 0},
        {"escape does nothing", [](frmOverwrite& d) {
             QTest::keyClick(&d, Qt::Key_Escape);
             EXPECT_TRUE(d.isVisible());
             d.close();
         }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mdlZLAdmin::OverwriteMode = 7;  // whatever the last showing left
        ScriptedPrompt prompt;
        frmOverwrite dialog;
        prompt.onWindow(QStringLiteral("frmOverwrite"), [&](QWidget&) {
            EXPECT_FALSE(dialog.Option1.isChecked());
            EXPECT_FALSE(dialog.Option2.isChecked());
            EXPECT_EQ(mdlZLAdmin::OverwriteMode, 0);
            c.drive(dialog);
        });
        dialog.Load();
        Prompt().RunModal(dialog);
        EXPECT_EQ(mdlZLAdmin::OverwriteMode, c.mode);
        EXPECT_EQ(mdlZLAdmin::ImportOption, c.mode);
    }
}

}  // namespace
