/*
 * Fills the database page with the file size and the record counts. CountStatements builds the
 * SQL, and RefreshStatus runs the statements one after the other and puts result i into box i, so
 * both lists must keep the same order and length. Queued events run after each count, which lets
 * the boxes fill one by one while later counts are still to come.
 */
#include "admin/status/db_status.h"

#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace zladmin {

db_status::db_status(QWidget* parent)
    : StatusPage(QStringLiteral("db_status"), QStringLiteral("Database Status"), parent)
{
    resize(ZlTwips::Size(4800, 4200));
    AddBox(fdb_size, "fdb_size", QStringLiteral("Database File Size (Kb)"), 0);
    AddBox(fcarrier_records, "fcarrier_records", QStringLiteral("Carrier Records"), 1);
    AddBox(fuser_records, "fuser_records", QStringLiteral("Recipient Records"), 2);
    AddBox(fgroup_records, "fgroup_records", QStringLiteral("Group Records"), 3);
    AddBox(fdisplay_group_records, "fdisplay_group_records", QStringLiteral("Display-group Records"), 4);
    AddBox(fmessage_records, "fmessage_records", QStringLiteral("Message Records"), 5);
    AddBox(flocal, "flocal", QStringLiteral("Local Messages"), 6);
    AddBox(fsched, "fsched", QStringLiteral("Scheduled Messages"), 7);
    AddBox(fpending, "fpending", QStringLiteral("Pending Messages"), 8);
    AddRefresh(btnRefresh, "btnRefresh", 9);
    connect(&btnRefresh, &QPushButton::clicked, this, &db_status::btnRefresh_Click);
}

QStringList db_status::CountStatements()
{
    using namespace mdlDatabase;
    const QString count = QStringLiteral("SELECT COUNT(*) as cnt FROM ");
    // Selects messages that are neither sent nor in error. The text stops at the open comparison
    // with "scheduled", so each use must append SqlTrue() or SqlFalse() straight after it.
    const QString waiting = QStringLiteral("\"sent\" =") + SqlFalse() + QStringLiteral("AND \"error\" =") +
                            SqlFalse() + QStringLiteral("AND \"scheduled\" =");
    // Splits the messages whose scheduled flag is true: the Local box counts those whose carrier
    // matches this pattern, the Pending box those whose carrier does not. The Scheduled box counts
    // the rows whose flag is false, whatever their carrier.
    const QString local = SqlLike(QStringLiteral("(*"));
    return {
        count + QStringLiteral("\"carriers\""),
        count + QStringLiteral("\"users\""),
        count + QStringLiteral("\"users\" WHERE \"group\" =") + SqlTrue() + QStringLiteral("AND \"display_group\" =") +
            SqlFalse(),
        count + QStringLiteral("\"users\" WHERE \"display_group\" =") + SqlTrue(),
        count + QStringLiteral("\"messages\""),
        count + QStringLiteral("\"messages\" WHERE \"carrier\" LIKE") + local + QStringLiteral("AND ") + waiting +
            SqlTrue(),
        count + QStringLiteral("\"messages\" WHERE ") + waiting + SqlFalse(),
        count + QStringLiteral("\"messages\" WHERE \"carrier\" NOT LIKE") + local + QStringLiteral("AND ") + waiting +
            SqlTrue(),
    };
}

void db_status::RefreshStatus()
{
    ResetErrorCounters();
    // The division is on whole numbers and drops the remainder: 2047 bytes show as 1, and 1023
    // bytes show as 0.
    if (mdlZLAdmin::UsingSqlServer)
        fdb_size.setText(QStringLiteral("N/A"));
    else
        fdb_size.setText(QString::number(QFileInfo(mdlZLAdmin::AdminDb->DbFile()).size() / 1024));
    QLineEdit* boxes[] = {&fcarrier_records, &fuser_records, &fgroup_records, &fdisplay_group_records,
                          &fmessage_records, &flocal, &fsched, &fpending};
    const QStringList statements = CountStatements();
    for (int i = 0; i < statements.size(); ++i) {
        auto rs = Read(statements[i], "db_status RefreshStatus");
        boxes[i]->setText(rs->Eof() ? QStringLiteral("0") : rs->Fields(QStringLiteral("cnt")).toText());
        // The counts of a large queue take a while: the window keeps answering.
        QCoreApplication::processEvents();
    }
}

void db_status::btnRefresh_Click()
{
    // The button is disabled before any events run. RefreshStatus handles events between its
    // counts, so a second click on an enabled button would start another refresh inside the
    // running one.
    btnRefresh.setEnabled(false);
    QCoreApplication::processEvents();
    RefreshStatus();
    btnRefresh.setEnabled(true);
}

}  // namespace zladmin
