// The synchronisation import page on both engines: a new database's values,
// what Apply stores (the interval's leading number, a type stored with its
// box clear, the folder's trailing "/"), one audit row a click, a stored type
// no item shows kept, and edits dropped without a question when it is left.
#include "MainWindowFixture.h"

#include "admin/shell/frmSyncImport.h"
#include "admin/shell/treeform.h"

#include <QTest>

namespace {

using namespace mdlZLAdmin;
using zladmin::frmSyncImport;

class SyncImportPage : public MainWindowFixture {
protected:
    frmSyncImport* open()
    {
        return qobject_cast<frmSyncImport*>(zladmin::MainWindow()->tree()->ShowPanel(QStringLiteral("frmSyncImport")));
    }
    QString column(const char* name)
    {
        return rawValue(QStringLiteral("SELECT \"%1\" FROM \"settings\"").arg(QLatin1String(name)));
    }
    QString yes(bool on) const
    {
        return pg() ? (on ? QStringLiteral("true") : QStringLiteral("false")) : (on ? QStringLiteral("1") : QStringLiteral("0"));
    }
};

TEST_P(SyncImportPage, StoresWhatTheFieldsHold)
{
    frmSyncImport* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->chkEnabled.isChecked());
    EXPECT_EQ(page->txtInterval.text(), QStringLiteral("60"));
    EXPECT_EQ(page->txtFolder.text(), QString());
    for (ZlComboBox* list : {&page->lstCarrierType, &page->lstRecipientType, &page->lstGroupType, &page->lstSecurityType})
        EXPECT_EQ(list->Text(), QStringLiteral("Add/Update/Remove"));
    EXPECT_FALSE(page->apply.isEnabled());
    EXPECT_FALSE(ChangesMade);
    screenshot(zladmin::MainWindow(), QStringLiteral("frmSyncImport"));

    QTest::mouseClick(&page->chkEnabled, Qt::LeftButton, {}, QPoint(6, page->chkEnabled.height() / 2));
    typeAndLeave(page->txtInterval, QStringLiteral("15 min"));
    typeAndLeave(page->txtFolder, QStringLiteral("/srv/it's %in"));
    EXPECT_EQ(page->txtFolder.text(), QStringLiteral("/srv/it's %in/"));
    page->lstCarrierType.setListIndex(0);
    page->lstGroupType.setListIndex(1);
    QTest::mouseClick(&page->chkSecurity, Qt::LeftButton, {}, QPoint(6, page->chkSecurity.height() / 2));
    EXPECT_TRUE(page->apply.isEnabled());
    const int before = auditRows().size();
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_EQ(column("import_enabled"), yes(true));
    EXPECT_EQ(column("import_time"), QStringLiteral("15"));
    EXPECT_EQ(column("import_folder"), QStringLiteral("/srv/it's %in/"));
    EXPECT_EQ(column("import_carriers"), yes(false));
    EXPECT_EQ(column("import_carriers_type"), QStringLiteral("0"));  // stored although its box is clear
    EXPECT_EQ(column("import_groups_type"), QStringLiteral("1"));
    EXPECT_EQ(column("import_recipients_type"), QStringLiteral("3"));
    EXPECT_EQ(column("import_security"), yes(true));
    EXPECT_EQ(auditRows().size(), before + 1);
    EXPECT_EQ(auditRows().last(), QStringLiteral("Database/Synchronization/Import|Modified|"));
    EXPECT_FALSE(page->apply.isEnabled());
    EXPECT_FALSE(ChangesMade);
}

TEST_P(SyncImportPage, OddValuesAndLeavingWithoutQuestion)
{
    // A type only an imported settings file could bring: no item, kept.
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"import_security_type\" = 7, \"import_folder\" = 'D'"));
    frmSyncImport* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->lstSecurityType.ListIndex(), -1);
    typeAndLeave(page->txtFolder, QStringLiteral("D"));
    EXPECT_EQ(page->txtFolder.text(), QStringLiteral("D"));  // one character: no "/"
    typeAndLeave(page->txtInterval, QString());
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_EQ(column("import_security_type"), QStringLiteral("7"));
    EXPECT_EQ(column("import_time"), QStringLiteral("0"));

    // Edits dropped when the tree opens another page; no box.
    typeAndLeave(page->txtFolder, QStringLiteral("/elsewhere/"));
    ASSERT_NE(zladmin::MainWindow()->tree()->ShowPanel(QStringLiteral("about_form")), nullptr);
    EXPECT_EQ(column("import_folder"), QStringLiteral("D"));
    EXPECT_TRUE(prompt->boxes.empty());
}

ZL_DB_ENGINES(SyncImportPage);

}  // namespace
