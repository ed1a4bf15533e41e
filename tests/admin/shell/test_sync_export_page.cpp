// The synchronisation export page on both engines: what it stores, the
// folder fields' trailing "/", the interval's leading number, a folder too
// long for its column refused, and no question when it is left.
#include "AdminFixture.h"

#include "admin/shell/frmSyncExport.h"
#include "admin/shell/treeform.h"

#include <QTest>

namespace {

using namespace mdlZLAdmin;
using zladmin::frmSyncExport;

// Drives the page with simulated clicks and typing, then reads the settings back through raw SQL,
// so a pass shows what reached the database and not just what the page displays. The steps depend
// on their order: a successful Apply comes first, and the refused one is measured against the
// state it left.
class SyncExportPage : public AdminPageFixture {
protected:
    frmSyncExport* open()
    {
        return qobject_cast<frmSyncExport*>(zladmin::MainWindow()->tree()->ShowPanel(QStringLiteral("frmSyncExport")));
    }
};

TEST_P(SyncExportPage, StoresWhatTheFieldsHold)
{
    frmSyncExport* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->txtInterval.text(), QStringLiteral("60"));
    // Filling the fields on opening must not count as an edit.
    EXPECT_FALSE(page->apply.isEnabled());
    screenshot(zladmin::MainWindow(), QStringLiteral("frmSyncExport"));
    QTest::mouseClick(&page->chkEnabled, Qt::LeftButton, {}, QPoint(6, page->chkEnabled.height() / 2));
    typeOverAndLeave(page->txtInterval, QStringLiteral("15 min"));
    // The apostrophe and the percent sign must survive the trip into SQL unchanged.
    typeOverAndLeave(page->txtFolder[0], QStringLiteral("/srv/it's %here"));
    typeOverAndLeave(page->txtFolder[1], QStringLiteral("a"));
    typeOverAndLeave(page->txtFolder[2], QStringLiteral("/srv/done/"));
    // Longer text gains the slash, a single character does not, and an existing slash is not
    // doubled.
    EXPECT_EQ(page->txtFolder[0].text(), QStringLiteral("/srv/it's %here/"));
    EXPECT_EQ(page->txtFolder[1].text(), QStringLiteral("a"));
    EXPECT_EQ(page->txtFolder[2].text(), QStringLiteral("/srv/done/"));
    QTest::mouseClick(&page->chkSecurity, Qt::LeftButton, {}, QPoint(6, page->chkSecurity.height() / 2));  // on its box
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"export_time\" FROM \"settings\"")), QStringLiteral("15"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"export_folder1\" FROM \"settings\"")), QStringLiteral("/srv/it's %here/"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"export_folder2\" FROM \"settings\"")), QStringLiteral("a"));
    // The engines return booleans as different text, so the expected value depends on pg().
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"export_security\" FROM \"settings\"")), pg() ? QStringLiteral("true") : QStringLiteral("1"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"export_carriers\" FROM \"settings\"")), pg() ? QStringLiteral("false") : QStringLiteral("0"));
    EXPECT_EQ(auditRows().last(), QStringLiteral("Database/Syncronization/Export|Modified|"));
    EXPECT_FALSE(page->apply.isEnabled());

    // Too long for its column: refused, nothing stored; left without a question.
    typeOverAndLeave(page->txtFolder[7], QStringLiteral("/") + QString(300, QLatin1Char('d')));
    // Scripted before the click, since the box comes up while Apply is handled.
    prompt->answer(QStringLiteral("Invalid Entry"), ZlAnswer::OK);
    const int rows = auditRows().size();
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_EQ(prompt->titles(), QStringList{QStringLiteral("Invalid Entry")});
    EXPECT_EQ(auditRows().size(), rows);
    // Fields count from 0 and columns from 1, so txtFolder[7] belongs to export_folder8.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"export_folder8\" FROM \"settings\"")), QString());
    ASSERT_NE(open(), nullptr);
    // Still only the refusal's box; a question on leaving would make it 2.
    EXPECT_EQ(prompt->boxes.size(), 1);
}

ZL_DB_ENGINES(SyncExportPage);

}  // namespace
