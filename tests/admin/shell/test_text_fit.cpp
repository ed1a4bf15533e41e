// Every page, modal form and modeless window the administration program
// registers, and the main window with its tree, walked for texts that need
// more room than they have; each gets its screenshot. Pages and dialogs that
// later units register are walked as soon as they are in the registries.
#include "MainWindowFixture.h"

#include "support/FixtureModes.h"
#include "support/TextFitWalk.h"

#include "admin/shell/StartupDialogs.h"
#include "admin/shell/first_setup.h"
#include "admin/shell/frmLogin.h"
#include "admin/shell/frmMDIWait.h"
#include "admin/shell/frmOverwrite.h"
#include "admin/shell/frmServiceLogin.h"
#include "admin/tree/TreeRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

namespace {

using namespace zladmin;

class TextFit : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Pages of one object read its name from PathHead, as the tree's
        // dispatch leaves it: every kind of object has one named so.
        rawExec(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\") VALUES ('someone', 'snp')"));
        rawExec(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ('someone', 'someone')"));
        // The web page editor opens only for an object with a web page to
        // make: the interface on, its service on, one template.
        FixtureModes::Folder(path(QStringLiteral("web/templates")));
        writeFile(path(QStringLiteral("web/templates/basic.htm")), "<p>~~~user~~~</p>");
        QSqlQuery q(raw());
        q.prepare(QStringLiteral("UPDATE \"settings\" SET \"zovera_enabled\" = TRUE, \"zovera_path\" = ?"));
        q.addBindValue(path(QStringLiteral("web/")));
        q.exec();
        rawExec(QStringLiteral("UPDATE \"users\" SET \"web_service\" = TRUE"));
        // The mail page stays open only while its object takes mail.
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"roverid_enabled\" = TRUE"));
        rawExec(QStringLiteral("UPDATE \"users\" SET \"mail_service\" = TRUE"));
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
    const QStringList walked = WalkTextFit(QStringLiteral("admin"), openers);
    EXPECT_TRUE(walked.contains(QStringLiteral("frmSecurity")));

    // A modeless window is shown through the prompt interface, whose script
    // hands it to the walk and leaves it open; the walk then closes it.
    for (const QString& name : tree::ModelessNames()) {
        bool seen = false;
        QPointer<QWidget> shown;
        prompt->onWindow(name, [&](QWidget& w) {
            seen = true;
            shown = &w;
            Report(name, CheckTextFit(&w, QStringLiteral("admin"), name));
        });
        tree::OpenModeless(name, main, 0);
        EXPECT_TRUE(seen) << name.toStdString() << " showed no window";
        if (shown)  // one run as a waited-for window is gone already
            shown->close();
    }
    EXPECT_TRUE(prompt->drained());
}

// The start-up road's and the accounts' dialogs, which no registry lists.
TEST_P(TextFit, TheStartUpAndAccountDialogsShowTheirTextsWhole)
{
    tadmin* main = MainWindow();
    const QList<WindowOpener> openers = {
        {QStringLiteral("walk_wait_form"), [&]() -> QWidget* { return new wait_form; }, {}},
        {QStringLiteral("walk_frmEnterPassword"), [&]() -> QWidget* { return new frmEnterPassword; }, {}},
        {QStringLiteral("walk_frmRightClick"), [&]() -> QWidget* { return new frmRightClick; }, {}},
        {QStringLiteral("walk_first_setup"), [&]() -> QWidget* { return new first_setup; }, {}},
        {QStringLiteral("walk_frmLogin"), [&]() -> QWidget* { return new frmLogin; }, {}},
        {QStringLiteral("walk_frmOverwrite"), [&]() -> QWidget* { return new frmOverwrite; }, {}},
        {QStringLiteral("walk_frmServiceLogin"), [&]() -> QWidget* { return new frmServiceLogin; }, {}},
        {QStringLiteral("walk_frmMDIWait"), [&]() -> QWidget* { return new frmMDIWait(main); }, {}},
    };
    EXPECT_EQ(WalkTextFit(QStringLiteral("admin"), openers).size(), openers.size());
}

ZL_DB_ENGINES(TextFit);

}  // namespace
