// The settings pages of this shell, opened as the tree opens them (the panel
// switch), the audit trail and its list, and the frame's placing rules, on
// both engines with the real main window.
#include "AdminFixture.h"

#include "admin/shell/edit_sched.h"
#include "admin/shell/frmAuditLog.h"
#include "admin/shell/frmMDIWait.h"
#include "admin/shell/frmSecuritySettings.h"
#include "admin/shell/treeform.h"
#include "shared/widgets/ZlTwips.h"

#include <QTest>

namespace {

using namespace mdlZLAdmin;
using namespace zladmin;

class Pages : public AdminPageFixture {
protected:
    void SetUp() override
    {
        AdminPageFixture::SetUp();
        if (HasFatalFailure())
            return;
        main = MainWindow();
    }
    template <class Page>
    Page* open(const QString& name)
    {
        auto* page = qobject_cast<Page*>(main->tree()->ShowPanel(name));
        EXPECT_NE(page, nullptr) << name.toStdString();
        EXPECT_EQ(CurrentPanelName, name);
        return page;
    }
    tadmin* main = nullptr;
};

TEST_P(Pages, SchedulerPageClampsOnLeavingAndStoresTheLeadingNumber)
{
    auto* page = open<edit_sched>(QStringLiteral("edit_sched"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->fpoll.text(), QStringLiteral("3"));
    EXPECT_FALSE(page->apply.isEnabled());
    EXPECT_FALSE(ChangesMade);
    screenshot(main, QStringLiteral("edit_sched"));
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("0"), QStringLiteral("1")},     {QStringLiteral("-4"), QStringLiteral("1")},
        {QStringLiteral("61"), QStringLiteral("60")},   {QStringLiteral("600"), QStringLiteral("60")},
        {QStringLiteral("30"), QStringLiteral("30")},   {QStringLiteral("abc"), QStringLiteral("1")},
        {QStringLiteral("12abc"), QStringLiteral("12abc")}, {QStringLiteral("5'; DROP"), QStringLiteral("5'; DROP")},
    };
    for (const auto& [typed, shown] : cases) {
        typeOverAndLeave(page->fpoll, typed);
        EXPECT_EQ(page->fpoll.text(), shown) << typed.toStdString();
    }
    EXPECT_TRUE(page->apply.isEnabled());
    EXPECT_TRUE(ChangesMade);
    typeOverAndLeave(page->fpoll, QStringLiteral("12abc"));
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"sched_poll\" FROM \"settings\"")), QStringLiteral("12"));
    EXPECT_FALSE(page->apply.isEnabled());
    EXPECT_FALSE(ChangesMade);
    EXPECT_EQ(auditRows().last(), QStringLiteral("Scheduler/Settings|Modified|"));

    // An edit left behind is asked about once when the next page comes.
    typeOverAndLeave(page->fpoll, QStringLiteral("7"));
    prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::Yes);
    open<frmSecuritySettings>(QStringLiteral("frmSecuritySettings"));
    EXPECT_EQ(prompt->titles(), QStringList{QStringLiteral("Changes Not Saved")});
    EXPECT_EQ(prompt->boxes[0].text, QStringLiteral("Changes have been made to the scheduler's settings. Do you want "
                                                     "your changes applied before continuing?"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"sched_poll\" FROM \"settings\"")), QStringLiteral("7"));
}

TEST_P(Pages, SecurityPageOpensReadyWhenASwitchIsOnAndAsksOnlyAfterAnEdit)
{
    auto* page = open<frmSecuritySettings>(QStringLiteral("frmSecuritySettings"));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->btnApply.isEnabled());
    screenshot(main, QStringLiteral("frmSecuritySettings"));

    rawExec(QStringLiteral("UPDATE \"settings\" SET \"client_security\" = TRUE"));
    page = open<frmSecuritySettings>(QStringLiteral("frmSecuritySettings"));
    EXPECT_TRUE(page->btnApply.isEnabled());
    EXPECT_TRUE(page->chkClientSecurity.isChecked());
    EXPECT_FALSE(ChangesMade);
    open<frmSecuritySettings>(QStringLiteral("frmSecuritySettings"));  // left without a click: no question
    EXPECT_TRUE(prompt->boxes.isEmpty());

    page = qobject_cast<frmSecuritySettings*>(main->tree()->CurrentPanel());
    QTest::mouseClick(&page->chkAdminSecurity, Qt::LeftButton, {}, QPoint(6, page->chkAdminSecurity.height() / 2));
    QTest::mouseClick(&page->chkAdminSecurity, Qt::LeftButton, {}, QPoint(6, page->chkAdminSecurity.height() / 2));
    prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::No);
    page = open<frmSecuritySettings>(QStringLiteral("frmSecuritySettings"));
    EXPECT_EQ(prompt->titles(), QStringList{QStringLiteral("Changes Not Saved")});
    const int before = auditRows().size();
    QTest::mouseClick(&page->chkAdminSecurity, Qt::LeftButton, {}, QPoint(6, page->chkAdminSecurity.height() / 2));
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"admin_security\" FROM \"settings\"")),
              pg() ? QStringLiteral("true") : QStringLiteral("1"));
    EXPECT_EQ(auditRows().size(), before + 1);
    EXPECT_EQ(auditRows().last(), QStringLiteral("Program/Security/Settings|Modified|"));
}

TEST_P(Pages, AuditRowsAreCutToTheirColumnsAndCopiedAsTheListShowsThem)
{
    logchange(QStringLiteral("Recipient:a,b \"c\" 'd' %\\"), QStringLiteral("Renamed to:x"));
    logchange(QString(200, QLatin1Char('o')), QString(200, QLatin1Char('t')), QString(200, QLatin1Char('l')));
    ctx().ArchiveMode = true;
    logchange(QStringLiteral("Archive"), QStringLiteral("Never"));
    ctx().ArchiveMode = false;
    const QStringList rows = auditRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1], QStringLiteral("Recipient:a,b \"c\" 'd' %\\|Renamed to:x|"));
    EXPECT_EQ(rows[2], QString(80, QLatin1Char('o')) + QLatin1Char('|') + QString(80, QLatin1Char('t')) +
                           QLatin1Char('|') + QString(40, QLatin1Char('l')));

    frmAuditLog list;
    prompt->onWindow(QStringLiteral("frmAuditLog"), [&](QWidget&) {
        EXPECT_EQ(list.AuditGrid.ListCount(), 3);
        logchange(QStringLiteral("Later"), QStringLiteral("Added"));
        QTest::mouseClick(&list.btnRefresh, Qt::LeftButton);
        EXPECT_EQ(list.AuditGrid.ListCount(), 4);
        screenshot(&list, QStringLiteral("frmAuditLog"));
        QTest::mouseClick(&list.btnClipboard, Qt::LeftButton);
        QTest::mouseClick(&list.btnClose, Qt::LeftButton);
    });
    list.Load();
    Prompt().RunModal(list);
    const QStringList lines = prompt->clipboard.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5);  // four rows, each ended by CR LF
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(",\"Recipient:a,b \"c\" 'd' %\\\",\"Renamed to:x\",\"") + MachineName +
                                  QLatin1Char('"') + QStringLiteral(",\"") + list.AuditGrid.Cell(1, 4) +
                                  QStringLiteral("\",\"\"")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[4].isEmpty());
}

// Several waits one after the other, as a run of imports has them, without
// the events running between them: each HideWait hides the window.
TEST_P(Pages, TheWaitWindowHidesAfterEveryWaitOfARun)
{
    const auto shownWaits = [this] {
        int shown = 0;
        for (auto* w : main->findChildren<frmMDIWait*>())
            shown += w->isVisible() ? 1 : 0;
        return shown;
    };
    for (int i = 0; i < 3; ++i) {
        ShowWait(QStringLiteral("Importing"));
        EXPECT_EQ(shownWaits(), 1) << i;
        HideWait();
        EXPECT_EQ(shownWaits(), 0) << i;
    }
}

TEST_P(Pages, APanelIsCentredRightOfTheTreeAndNeverOverIt)
{
    struct Case {
        int widthTwips;
        int heightTwips;
        int windowHeightTwips;
    };
    auto* tree = main->tree();
    for (const Case c : {Case{3000, 2000, 6600}, Case{12000, 2000, 6600}, Case{3000, 9000, 6600}}) {
        ZlForm panel(QStringLiteral("probe_panel"), main->client());
        panel.resize(ZlTwips::Size(c.widthTwips, c.heightTwips));
        main->setTwipsSize(9000, c.windowHeightTwips);
        center_on_form(&panel);
        const int treeRight = tree->x() + tree->tree.x() + tree->tree.width();
        EXPECT_GE(panel.x(), treeRight + ZlTwips::ToPixels(160) - 1) << c.widthTwips;
        EXPECT_GE(panel.y(), ZlTwips::ToPixelsY(120) - 1) << c.heightTwips;
        if (c.widthTwips == 3000 && c.heightTwips == 2000) {
            const int freeMiddle = (treeRight + main->width()) / 2;
            EXPECT_NEAR(panel.x() + panel.width() / 2, freeMiddle, 2);
        }
    }
    // Dragged smaller than the minimum: back to 9000 x 6600.
    main->setTwipsSize(8000, 5000);
    main->Form_Resize();
    EXPECT_GE(main->TwipsWidth(), 9000);
    EXPECT_GE(main->TwipsHeight(), 6600);
    EXPECT_EQ(tree->width(), ZlTwips::ToPixels(main->TwipsWidth() * 0.35));
}

TEST_P(Pages, AWindowSavedAboveTheScreenOpensCentredAtItsDefaultSize)
{
    const QString key = QStringLiteral("SOFTWARE\\Tessarin\\Zephlink\\Window");
    mdlZLRegistry::CreateKey(QStringLiteral("SOFTWARE\\Tessarin\\Zephlink"), HKEY_CURRENT_USER);
    mdlZLRegistry::CreateKey(key, HKEY_CURRENT_USER);
    for (const char* name : {"Top", "Left", "Height", "Width"})
        mdlZLRegistry::SetValueCU(key, QLatin1String(name), VbValue(QStringLiteral("-60")), REG_SZ);
    tadmin other;
    other.Load();
    EXPECT_NEAR(other.TwipsWidth(), 9200, 15);
    EXPECT_NEAR(other.TwipsHeight(), 6700, 15);
    mdlZLRegistry::SetValueCU(key, QStringLiteral("Top"), VbValue(QStringLiteral("-50")), REG_SZ);
    mdlZLRegistry::SetValueCU(key, QStringLiteral("Left"), VbValue(QStringLiteral("-200")), REG_SZ);
    mdlZLRegistry::SetValueCU(key, QStringLiteral("Width"), VbValue(QStringLiteral("9900 twips")), REG_SZ);
    mdlZLRegistry::SetValueCU(key, QStringLiteral("Height"), VbValue(QStringLiteral("7000")), REG_SZ);
    tadmin kept;
    kept.Load();
    EXPECT_NEAR(kept.TwipsWidth(), 9900, 15);
    EXPECT_NEAR(kept.TwipsHeight(), 7000, 15);
}

ZL_DB_ENGINES(Pages);

}  // namespace
