// Every page, modal form and modeless window the administration program
// registers, and the main window with its tree, walked for texts that need
// more room than they have; each gets its screenshot. Pages and dialogs that
// later units register are walked as soon as they are in the registries.
#include "AdminFixture.h"

#include "support/TextFitWalk.h"

#include "admin/tree/TreeRegistry.h"

#include <QApplication>
#include <QDialog>

namespace {

using namespace zladmin;

class TextFit : public AdminFixture {
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        if (HasFatalFailure())
            return;
        openMainWindow();
        // Pages of one object read its name from PathHead, as the tree's
        // dispatch leaves it: every kind of object has one named so.
        rawExec(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\") VALUES ('someone', 'snp')"));
        rawExec(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ('someone', 'someone')"));
        mdlZLAdmin::PathHead = QStringLiteral("someone");
    }

    static void Report(const QString& name, const QStringList& cuts)
    {
        for (const QString& cut : cuts)
            ADD_FAILURE() << name.toStdString() << ": " << cut.toStdString();
    }
};

TEST_P(TextFit, EveryRegisteredPageShowsItsTextsWhole)
{
    tadmin* main = MainWindow();
    ASSERT_NE(main, nullptr);
    Report(QStringLiteral("tadmin"), CheckTextFit(main, QStringLiteral("admin"), QStringLiteral("tadmin")));
    const QStringList names = PanelNames();
    EXPECT_TRUE(names.contains(QStringLiteral("frmSetup")));
    for (const QString& name : names) {
        mdlZLAdmin::PathHead = QStringLiteral("someone");
        ASSERT_NE(main->tree()->ShowPanel(name), nullptr) << name.toStdString();
        Report(name, CheckTextFit(main, QStringLiteral("admin"), QStringLiteral("page_") + name));
    }
}

TEST_P(TextFit, EveryRegisteredDialogShowsItsTextsWhole)
{
    tadmin* main = MainWindow();
    QList<WindowOpener> openers;
    for (const QString& name : tree::ModalNames())
        openers.append({name, [main, name] { return static_cast<QWidget*>(tree::FindModal(name)(main)); }, {}});
    for (const QString& name : tree::ModelessNames()) {
        // A modeless opener shows its window itself: the walk takes the
        // window that was not there before.
        const auto open = [main, name]() -> QWidget* {
            const QWidgetList before = QApplication::topLevelWidgets();
            tree::OpenModeless(name, main, 0);
            for (QWidget* window : QApplication::topLevelWidgets())
                if (!before.contains(window) && window->isVisible())
                    return window;
            return nullptr;
        };
        openers.append({name, open, [](QWidget* window) { window->close(); }});
    }
    const QStringList walked = WalkTextFit(QStringLiteral("admin"), openers);
    EXPECT_TRUE(walked.contains(QStringLiteral("frmSecurity")));
}

ZL_DB_ENGINES(TextFit);

}  // namespace
