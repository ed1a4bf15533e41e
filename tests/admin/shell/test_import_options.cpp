// The import options dialog, driven as a user would: the answer it leaves in
// OverwriteMode for each way of leaving it, and where it stands when it shows
// over the administration program's main window, with the other dialogs that
// stand over it.
#include "MainWindowFixture.h"

#include "support/ScriptedPrompt.h"
#include "support/ZlTest.h"

#include "admin/shell/StartupDialogs.h"
#include "admin/groups/frmOnCallSched.h"
#include "admin/shell/frmChangeOwner.h"
#include "admin/shell/frmNewUser.h"
#include "admin/shell/frmOverwrite.h"
#include "admin/shell/frmSecurity.h"
#include "admin/shell/frmServiceLogin.h"
#include "admin/shell/treeform.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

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

class ImportOptionsPlace : public MainWindowFixture {};

// Each dialog stands over its owner, the main window or the dialog it is opened
// from, centred on it as far as the screen lets it, wherever the window is: also at its least size in the top left
// corner, where a place reckoned before the dialog was laid out put it over the
// title bar. Each is made as the road that opens it makes it.
TEST_P(ImportOptionsPlace, TheShownDialogStandsOverTheMainWindow)
{
    zladmin::tadmin* main = zladmin::MainWindow();
    ASSERT_NE(main, nullptr);
    const QRect area = main->screen()->availableGeometry();
    struct Place {
        const char* what;
        QRect place;
    };
    const Place places[] = {
        {"least size, top left", QRect(area.topLeft(), ZlTwips::Size(zladmin::tadmin::kLeastWidth, zladmin::tadmin::kLeastHeight))},
        {"larger, towards the bottom right", QRect(area.topLeft() + QPoint(area.width() / 3, area.height() / 3),
                                                   area.size() * 3 / 5)},
    };
    struct Dialog {
        const char* what;
        // Makes the dialog; one opened from another dialog shows that one
        // first and hands it back as its owner, else the main window owns it.
        std::function<std::unique_ptr<ZlDialog>(std::unique_ptr<ZlDialog>& owner)> make;
    };
    // The tree's form stands in for the page or the tree a dialog is opened from.
    QWidget* from = main->tree();
    const auto shownFirst = [](std::unique_ptr<ZlDialog>& owner, auto made) {
        auto* dialog = made.get();
        owner = std::move(made);
        dialog->Load();
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        return dialog;
    };
    using Owner = std::unique_ptr<ZlDialog>;
    const Dialog dialogs[] = {
        {"Import Options", [](Owner&) { return std::make_unique<zladmin::frmOverwrite>(); }},
        {"Users", [from](Owner&) { return std::make_unique<zladmin::frmSecurity>(from); }},
        {"Service Login", [from](Owner&) { return std::make_unique<zladmin::frmServiceLogin>(from); }},
        {"Welcome hint", [](Owner&) { return std::make_unique<zladmin::frmRightClick>(); }},
        {"New User", [&](Owner& owner) {
             return std::make_unique<zladmin::frmNewUser>(*shownFirst(owner, std::make_unique<zladmin::frmSecurity>(from)));
         }},
        {"Change Owner", [&](Owner& owner) {
             return std::make_unique<zladmin::frmChangeOwner>(*shownFirst(owner, std::make_unique<zladmin::frmSecurity>(from)),
                                                              QStringLiteral("someone"));
         }},
        {"Add On-Call", [&](Owner& owner) {
             return std::make_unique<zladmin::groups::frmAddOncall>(
                 *shownFirst(owner, std::make_unique<zladmin::groups::frmOnCallSched>(from)), true);
         }},
    };
    for (const Dialog& d : dialogs) {
        for (const Place& c : places) {
            SCOPED_TRACE(std::string(d.what) + ", " + c.what);
            main->setGeometry(c.place);
            main->show();
            main->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(main));
            Owner ownerDialog;
            std::unique_ptr<ZlDialog> dialog = d.make(ownerDialog);
            QWidget* owner = ownerDialog ? static_cast<QWidget*>(ownerDialog.get()) : main;
            // Its place is read once it shows; then it is closed. One still
            // up at the deadline is closed, so the test never waits on it.
            struct PlaceOnShow : QObject {
                QDialog* dialog = nullptr;
                QRect place;
                QWidget* owner = nullptr;
                bool eventFilter(QObject* watched, QEvent* event) override
                {
                    if (watched == dialog && event->type() == QEvent::Show && place.isNull()) {
                        QTimer::singleShot(0, dialog, [this] {
                            place = dialog->frameGeometry();
                            owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
                            dialog->close();
                        });
                    }
                    return false;
                }
            } shown;
            shown.dialog = dialog.get();
            dialog->installEventFilter(&shown);
            QTimer::singleShot(10000, dialog.get(), [&dialog] { dialog->close(); });
            dialog->Load();
            ZlWidgetPrompt production;
            production.RunModal(*dialog);
            ASSERT_FALSE(shown.place.isNull());
            EXPECT_EQ(shown.owner, owner);
            // Centred on the owner's frame, as far as the screen lets it.
            const QRect frame = owner->frameGeometry();
            QRect centred(QPoint(), shown.place.size());
            centred.moveCenter(frame.center());
            centred.moveLeft(qMax(area.left(), qMin(centred.left(), area.right() - centred.width() + 1)));
            centred.moveTop(qMax(area.top(), qMin(centred.top(), area.bottom() - centred.height() + 1)));
            const auto measures = [](const QRect& r) {
                return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
                       std::to_string(r.height());
            };
            const std::string both = "dialog " + measures(shown.place) + " window " + measures(frame);
            EXPECT_TRUE(frame.intersects(shown.place)) << both;
            EXPECT_LE((shown.place.topLeft() - centred.topLeft()).manhattanLength(), 4) << both;
        }
    }
    EXPECT_EQ(mdlZLAdmin::OverwriteMode, 0);
}

ZL_DB_ENGINES(ImportOptionsPlace);

}  // namespace
