// Benchmark of the administration program on both engines: the start-up road
// to the shown main window with 10,000 recipients (against 2,000 ms), the
// audit list filled and copied with 100,000 rows (against 3,000 ms), and
// audit rows written a second by logchange. Prints each figure with its
// ratio to the limit; no arguments.
#include "bench/BenchAdminRoad.h"
#include "bench/BenchPostgres.h"
#include "bench/BenchSmoke.h"

#include "admin/shell/frmAuditLog.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "database/DatabaseCreation.h"
#include "shared/process/ProcessContext.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/widgets/ZlPrompt.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlError>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace BenchAdmin;

const int kRecipients = BenchSmoke::Size(10000, 200);
const int kAudit = BenchSmoke::Size(100000, 1000);

bool RunEngine(const QString& name, const QString& pgInfo)
{
    AdminRoad road("admin", name, pgInfo, [](DBObject& db) {
        Fill(db, QStringLiteral("users"), QStringLiteral("\"user\", \"full_name\""),
             QStringLiteral("('user%1', 'Recipient %1')"), kRecipients);
        Fill(db, QStringLiteral("audit"),
             QStringLiteral("\"time_stamp\", \"machine_name\", \"machine_login\", \"zladmin_login\", \"change_object\", "
                            "\"change_type\""),
             QStringLiteral("('2026-01-01 10:00:00', 'bench', 'root', '', 'Recipient:user%1', 'Modified')"), kAudit);
    });
    QElapsedTimer t;
    t.start();
    if (!road.Start())
        return false;
    QCoreApplication::processEvents();
    Report(qPrintable(QStringLiteral("road to the shown main window, %1 recipients (ms)").arg(kRecipients)),
           double(t.elapsed()), "ms", 2000);
    // The tree's object branches fill on the next ticks; let them finish, so
    // that the figures below time the audit list alone (zlbench_tree times the fill).
    QElapsedTimer fill;
    fill.start();
    while (zladmin::MainWindow()->tree()->FillMode == 0 && fill.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    bool ok = true;
    {
        zladmin::frmAuditLog list;
        t.restart();
        list.Load();
        const QString text = list.ClipboardText();
        Report(qPrintable(QStringLiteral("audit list filled and copied, %1 rows (ms)").arg(kAudit + 1)),
               double(t.elapsed()), "ms", 3000);
        if (list.AuditGrid.ListCount() < kAudit) {
            std::printf("  THE LIST HELD ONLY %d ROWS of %d\n", list.AuditGrid.ListCount(), kAudit);
            ok = false;
        }
        (void)text;
    }
    const int rows = BenchSmoke::Size(2000, 50);
    t.restart();
    for (int i = 0; i < rows; ++i)
        mdlZLAdmin::logchange(QStringLiteral("Recipient:bench"), QStringLiteral("Modified"));
    Report("logchange rows a second", rows * 1000.0 / qMax<qint64>(1, t.elapsed()), "rows/s", 0);

    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    return BenchAdmin::RunBothEngines(argc, argv, "admin", RunEngine);
}
