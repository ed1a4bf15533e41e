// The database settings page on both engines: backup codes both ways, the
// field checks, and Purge Now with its bound (a count that is no number is
// refused, never read as 0 days).
#include "AdminFixture.h"

#include "admin/shell/edit_db.h"
#include "admin/shell/treeform.h"

#include <QTest>

namespace {

using namespace mdlZLAdmin;
using zladmin::edit_db;

// Each test seeds the settings or messages table with plain SQL, opens the page through the main
// window's tree, drives its widgets and reads the tables back with SQL. What the page shows and
// what it stores are so checked apart. The two differ on purpose in places: a field can hold a
// corrected or refused text while the table keeps its old value until Apply. Message names start
// with a letter in the order the rows are expected back.
class DatabasePage : public AdminPageFixture {
protected:
    edit_db* open()
    {
        return qobject_cast<edit_db*>(zladmin::MainWindow()->tree()->ShowPanel(QStringLiteral("edit_db")));
    }
    void message(const QString& user, bool sent, int daysAgo)
    {
        const QString when = QDateTime::currentDateTime().addDays(-daysAgo).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        rawExec(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"sent\", \"date_time_requested\") VALUES ('%1', %2, '%3')")
                    .arg(user, sent ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), when));
    }
    QString remaining()
    {
        QStringList users;
        QSqlQuery q(raw(QStringLiteral("msg-reader")));
        q.exec(QStringLiteral("SELECT \"user\" FROM \"messages\" ORDER BY \"user\""));
        while (q.next())
            users << q.value(0).toString();
        return users.join(QLatin1Char(','));
    }
};

// A code is the list entry, plus 10 when messages are backed up too: 13 shows entry 3 with the
// tick, 2 shows entry 2 without it. A code with no entry, 8 or 20, selects nothing and is stored
// as 0 by Apply, though 20 still sets the tick.
TEST_P(DatabasePage, BackupCodesRoundTrip)
{
    struct Case {
        int stored;
        int shownEntry;  // -1 none
        bool ticked;
        int applied;
    };
    for (const Case c : {Case{13, 3, true, 13}, Case{2, 2, false, 2}, Case{8, -1, false, 0}, Case{20, -1, true, 0},
                         Case{0, 0, false, 0}}) {
        SCOPED_TRACE(c.stored);
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"admin_backup\" = %1").arg(c.stored));
        edit_db* page = open();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->cmbBackup.ListIndex(), c.shownEntry);
        EXPECT_EQ(page->chkBackupMessages.isChecked(), c.ticked);
        EXPECT_FALSE(page->apply.isEnabled());
        // Called directly, since loading a page leaves Apply disabled and a click on it would do
        // nothing.
        page->apply_Click();
        EXPECT_EQ(rawValue(QStringLiteral("SELECT \"admin_backup\" FROM \"settings\"")), QString::number(c.applied));
    }
    edit_db* page = open();
    screenshot(zladmin::MainWindow(), QStringLiteral("edit_db"));
    page->cmbBackup.setListIndex(0);
    page->chkBackupMessages.setChecked(true);  // "Never" with messages is still never
    EXPECT_EQ(page->BackupCode(), 0);
    page->cmbBackup.setText(QStringLiteral("weekly"));  // typed, matches no entry exactly
    EXPECT_EQ(page->BackupCode(), 0);
    page->cmbBackup.setText(QStringLiteral("Weekly"));
    // The tick is still set from above, so entry 2 gives 10 + 2.
    EXPECT_EQ(page->BackupCode(), 12);
}

TEST_P(DatabasePage, FieldChecksOnLeaving)
{
    edit_db* page = open();
    ASSERT_NE(page, nullptr);
    struct Case {
        QLineEdit* field;
        QString typed;
        QString shown;
    };
    const QString longLabel(25, QLatin1Char('L'));
    const QList<Case> cases = {
        {&page->fpurge_after, QStringLiteral("400"), QStringLiteral("365")},
        {&page->fpurge_after, QStringLiteral("-5"), QStringLiteral("-1")},
        {&page->txtMoveAfter, QStringLiteral("-3"), QStringLiteral("0")},
        {&page->txtMoveAfter, QStringLiteral("500"), QStringLiteral("365")},
        {&page->txtExtra[2], longLabel, longLabel.left(20)},
    };
    // The days field takes typing only while archiving is ticked, so the tick comes before the
    // cases.
    page->chkArchive.setChecked(true);
    for (const Case& c : cases) {
        typeOverAndLeave(*c.field, c.typed);
        EXPECT_EQ(c.field->text(), c.shown) << c.typed.toStdString();
    }
    page->chkArchive.setChecked(false);
    EXPECT_FALSE(page->txtMoveAfter.isEnabled());
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    // Unticking disables the field but does not clear it: the 365 left by the last case, 500 cut
    // to the bound, is still stored.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"archive_after\" FROM \"settings\"")), QStringLiteral("365"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"extra3_label\" FROM \"settings\"")), longLabel.left(20));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"purge_after\" FROM \"settings\"")), QStringLiteral("-1"));
    EXPECT_EQ(auditRows().last(), QStringLiteral("Database/Settings|Modified|"));
}

TEST_P(DatabasePage, PurgeNowTakesThePagesDaysAndRefusesANonNumber)
{
    message(QStringLiteral("a-old-sent"), true, 20);
    message(QStringLiteral("b-new-sent"), true, 2);
    message(QStringLiteral("c-old-unsent"), false, 20);
    message(QStringLiteral("d-today-sent"), true, 0);
    edit_db* page = open();
    ASSERT_NE(page, nullptr);

    // One answer for Purge Now and one for Apply: each must refuse the text by itself.
    prompt->answer(QStringLiteral("Invalid Entry"), ZlAnswer::OK).answer(QStringLiteral("Invalid Entry"), ZlAnswer::OK);
    typeOverAndLeave(page->fpurge_after, QStringLiteral("abc"));
    EXPECT_EQ(page->fpurge_after.text(), QStringLiteral("abc"));  // reads as 0, within the bounds
    QTest::mouseClick(&page->btnPurgeNow, Qt::LeftButton);
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_EQ(prompt->titles(), (QStringList{QStringLiteral("Invalid Entry"), QStringLiteral("Invalid Entry")}));
    // Read as 0 days, the text would have purged the sent messages of 20 and 2 days ago; all four
    // rows must stand.
    EXPECT_EQ(remaining(), QStringLiteral("a-old-sent,b-new-sent,c-old-unsent,d-today-sent"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"purge_after\" FROM \"settings\"")), QStringLiteral("30"));

    typeOverAndLeave(page->fpurge_after, QStringLiteral("10"));
    QTest::mouseClick(&page->btnPurgeNow, Qt::LeftButton);
    // With 10 days only the sent message of 20 days ago goes. The unsent one is as old and stays,
    // and the stored 30 is neither used nor changed.
    EXPECT_EQ(remaining(), QStringLiteral("b-new-sent,c-old-unsent,d-today-sent"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"purge_after\" FROM \"settings\"")), QStringLiteral("30"));

    typeOverAndLeave(page->fpurge_after, QStringLiteral("-1"));
    QTest::mouseClick(&page->btnPurgeNow, Qt::LeftButton);
    // With -1 age no longer counts: even the message sent today goes, and only the unsent one is
    // kept.
    EXPECT_EQ(remaining(), QStringLiteral("c-old-unsent"));
}

ZL_DB_ENGINES(DatabasePage);

}  // namespace
