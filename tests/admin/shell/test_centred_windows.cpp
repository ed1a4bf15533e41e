// Every window of the administration program that its Load centres, on both
// engines: with the main window at the screen's corners and in its middle,
// each shows where its rule puts it by the size it shows at (over the main
// window or the dialog it is opened from, or on the screen), its title bar
// on the screen. Windows are made as their openers make them and shown
// without a modal loop.
#include "MainWindowFixture.h"

#include "support/CentredWindows.h"

#include "admin/groups/frmOnCallSched.h"
#include "admin/groups/frmRename.h"
#include "admin/interfaces/frmAddAlias.h"
#include "admin/interfaces/frmAddAscii.h"
#include "admin/interfaces/frmAddPOPMail.h"
#include "admin/interfaces/frmAdvAscii.h"
#include "admin/interfaces/frmAliases.h"
#include "admin/interfaces/frmPOPMail.h"
#include "admin/messages/frmExportMessages.h"
#include "admin/messages/frmPend.h"
#include "admin/reports/frmPrintPreview.h"
#include "admin/reports/frmServerList.h"
#include "admin/shell/StartupDialogs.h"
#include "admin/shell/first_setup.h"
#include "admin/shell/frmAuditLog.h"
#include "admin/shell/frmChangeOwner.h"
#include "admin/shell/frmLogin.h"
#include "admin/shell/frmNewUser.h"
#include "admin/shell/frmOverwrite.h"
#include "admin/shell/frmSecurity.h"
#include "admin/shell/frmServiceLogin.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/templates/frmCopyTemplate.h"
#include "admin/tools/frmBrowseFolders.h"
#include "shared/registry/mdlZLRegistry.h"

#include <memory>

namespace {

using namespace zladmin;
using zladmin::groups::frmAddOncall;
using zladmin::groups::frmOnCallSched;

class AdminCentredWindows : public MainWindowFixture {};

// A window made and loaded as its opener does it.
template <typename Window, typename... Args>
QWidget* Loaded(Args&&... args)
{
    auto* window = new Window(std::forward<Args>(args)...);
    window->Load();
    return window;
}

TEST_P(AdminCentredWindows, EachStandsWhereItsLoadPutsIt)
{
    tadmin* main = MainWindow();
    ASSERT_NE(main, nullptr);
    QWidget* from = main->tree();
    // The lists that dialogs of their own are opened from, shown over the
    // main window as their openers show them.
    frmSecurity users(from);
    users.Load();
    frmOnCallSched schedule(main);
    schedule.Load();
    frmAliases aliases(QStringLiteral("someone"), main);
    aliases.Load();
    frmPOPMail mail(QStringLiteral("someone"), main);
    mail.Load();
    frmAdvAscii ascii(main);
    ascii.Load();
    const auto shown = [](QWidget* w) {
        return [w] {
            if (!w->isVisible()) {
                w->show();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
            }
            return w;
        };
    };
    const QList<CentredWindow> windows = {
        {QStringLiteral("wait_form"), Centring::OnScreen, [] { return Loaded<wait_form>(); }},
        // A main window whose stored place lay above the screen opens centred
        // on it at its default size.
        {QStringLiteral("tadmin"), Centring::OnScreen,
         [] {
             const QString key = QStringLiteral("SOFTWARE\\Tessarin\\Zephlink\\Window");
             mdlZLRegistry::CreateKey(key, HKEY_CURRENT_USER);
             for (const char* name : {"Top", "Left", "Height", "Width"})
                 mdlZLRegistry::SetValueCU(key, QLatin1String(name), VbValue(QStringLiteral("-60")), REG_SZ);
             return Loaded<tadmin>();
         }},
        {QStringLiteral("frmEnterPassword"), Centring::OnScreen, [] { return Loaded<frmEnterPassword>(); }},
        {QStringLiteral("frmLogin"), Centring::OnScreen, [] { return Loaded<frmLogin>(); }},
        {QStringLiteral("first_setup"), Centring::OnScreen, [] { return Loaded<first_setup>(); }},
        // A window of its own, which Qt shows in the middle of the screen.
        {QStringLiteral("frmBrowseFolders"), Centring::ScreenMiddle, [] { return Loaded<frmBrowseFolders>(); }},
        {QStringLiteral("frmRightClick"), Centring::OverOwner, [] { return Loaded<frmRightClick>(); }},
        {QStringLiteral("frmOverwrite"), Centring::OverOwner, [] { return Loaded<frmOverwrite>(); }},
        {QStringLiteral("frmSecurity"), Centring::OverOwner, [from] { return Loaded<frmSecurity>(from); }},
        {QStringLiteral("frmServiceLogin"), Centring::OverOwner, [from] { return Loaded<frmServiceLogin>(from); }},
        {QStringLiteral("frmAuditLog"), Centring::OverOwner, [] { return Loaded<frmAuditLog>(); }},
        {QStringLiteral("frmPend"), Centring::OverOwner, [main] { return Loaded<frmPend>(main); }},
        {QStringLiteral("frmExportMessages"), Centring::OverOwner, [from] { return Loaded<frmExportMessages>(from); }},
        {QStringLiteral("frmRename"), Centring::OverOwner, [from] { return Loaded<frmRename>(from); }},
        {QStringLiteral("frmOnCallSched"), Centring::OverOwner, [main] { return Loaded<frmOnCallSched>(main); }},
        {QStringLiteral("frmPrintPreview"), Centring::OverOwner,
         [] {
             frmPrintPreview& preview = frmPrintPreview::Open();
             preview.Load();
             return static_cast<QWidget*>(&preview);
         },
         {}, [](QWidget* w) { static_cast<frmPrintPreview*>(w)->Unload(); }},
        {QStringLiteral("frmCopyTemplate"), Centring::OverOwner, [main] { return Loaded<frmCopyTemplate>(main); }},
        {QStringLiteral("frmServerList"), Centring::OverOwner, [main] { return Loaded<frmServerList>(main); }},
        {QStringLiteral("frmAliases"), Centring::OverOwner,
         [main] { return Loaded<frmAliases>(QStringLiteral("someone"), main); }},
        {QStringLiteral("frmPOPMail"), Centring::OverOwner,
         [main] { return Loaded<frmPOPMail>(QStringLiteral("someone"), main); }},
        {QStringLiteral("frmAdvAscii"), Centring::OverOwner, [main] { return Loaded<frmAdvAscii>(main); }},
        {QStringLiteral("frmNewUser"), Centring::OverOwner, [&users] { return Loaded<frmNewUser>(users); },
         shown(&users)},
        {QStringLiteral("frmChangeOwner"), Centring::OverOwner,
         [&users] { return Loaded<frmChangeOwner>(users, QStringLiteral("someone")); }, shown(&users)},
        {QStringLiteral("frmAddOncall"), Centring::OverOwner, [&schedule] { return Loaded<frmAddOncall>(schedule, true); },
         shown(&schedule)},
        {QStringLiteral("frmAddAlias"), Centring::OverOwner,
         [&aliases] { return Loaded<frmAddAlias>(aliases, &aliases); }, shown(&aliases)},
        {QStringLiteral("frmAddPOPMail"), Centring::OverOwner, [&mail] { return Loaded<frmAddPOPMail>(mail, &mail); },
         shown(&mail)},
        {QStringLiteral("frmAddAscii"), Centring::OverOwner, [&ascii] { return Loaded<frmAddAscii>(ascii, &ascii); },
         shown(&ascii)},
    };
    EXPECT_EQ(ExpectCentredWherever(*main, QStringLiteral("zladmin"), windows).size(), windows.size());
}

ZL_DB_ENGINES(AdminCentredWindows);

}  // namespace
