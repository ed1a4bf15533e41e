// Benchmark of the status page and the modem scan, on both engines: the
// database status page's read over 1,000,000 messages against the same
// eight COUNT statements run straight through the database object in the
// same run (ratio plain / page, target at least 0.8), and the modem scan of
// sixteen mapped ports, one a Hayes double and fifteen absent, against the
// floor of sixteen half-second pauses (ratio, target at most 1.15).
#include "bench/BenchAdminRoad.h"
#include "bench/BenchPostgres.h"
#include "support/HayesPeer.h"

#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/status/db_status.h"
#include "admin/tools/frmModemScan.h"
#include "shared/db/RecordSet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace BenchAdmin;

const int Messages = BenchSmoke::Size(1000000, 5000);

void FillMessages(DBObject& db)
{
    const bool pg = db.Engine() == SqlEngine::Postgres;
    const QString t = pg ? QStringLiteral("TRUE") : QStringLiteral("1");
    const QString f = pg ? QStringLiteral("FALSE") : QStringLiteral("0");
    db.Execute(QStringLiteral("INSERT INTO \"users\" (\"user\") VALUES ('someone')"));
    // A queue's mix: mostly sent, some pending, some local, some not routed.
    const QString row = QStringLiteral("('someone', '%1', %2, %3, %4)");
    const QStringList kinds = {row.arg("c1", t, f, t), row.arg("c1", f, f, t), row.arg("(local)", f, f, t),
                               row.arg("c1", f, f, f), row.arg("c1", t, t, t)};
    QStringList batch;
    for (int i = 0; i < Messages; ++i) {
        batch << kinds[i % 10 < 6 ? 0 : 1 + i % 4];
        if (batch.size() == 1000 || i == Messages - 1) {
            db.Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"carrier\", \"sent\", \"error\", "
                                      "\"scheduled\") VALUES ") +
                       batch.join(QLatin1Char(',')));
            batch.clear();
        }
    }
}

double PlainCountsMs(DBObject& db)
{
    QElapsedTimer t;
    t.start();
    for (const QString& sql : zladmin::db_status::CountStatements())
        db.OpenRecordset(sql)->Fields(0);
    return double(t.elapsed());
}

// False when the page did not open or miscounted.
bool StatusFigures(zladmin::treeform& form)
{
    auto* page = qobject_cast<zladmin::db_status*>(form.ShowPanel(QStringLiteral("db_status")));
    if (!page) {
        std::printf("  db_status did not open\n");
        return false;
    }
    double pageMs = 1e12, plainMs = 1e12;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        page->RefreshStatus();
        pageMs = std::min(pageMs, double(t.elapsed()));
        plainMs = std::min(plainMs, PlainCountsMs(*mdlZLAdmin::AdminDb));
    }
    const bool counted = page->fmessage_records.text() == QString::number(Messages);
    if (!counted)
        std::printf("  THE PAGE COUNTED %s MESSAGES of %d\n", qPrintable(page->fmessage_records.text()), Messages);
    std::printf("  db_status RefreshStatus, %d messages %10.1f ms\n", Messages, pageMs);
    std::printf("  the eight counts straight through DBObject  %10.1f ms\n", plainMs);
    std::printf("  ratio plain / page %.2f (target at least 0.80)\n", plainMs / std::max(1.0, pageMs));
    return counted;
}

// False when the scan did not run or missed the modem.
bool ScanFigures(zladmin::treeform& form, const QString& root)
{
    HayesPeer modem;
    const QString line = root + QStringLiteral("com3");
    if (!modem.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../peers-bin/hayes"), line,
                     root + QStringLiteral("hayes.txt"))) {
        std::printf("  the Hayes double did not start\n");
        return false;
    }
    mdlZLRegistry::CreateKey(mdlZLRegistry::PortsKey, HKEY_LOCAL_MACHINE);
    for (int n = 1; n <= 16; ++n)
        mdlZLRegistry::SetValue(mdlZLRegistry::PortsKey, QStringLiteral("COM%1").arg(n),
                                VbValue(n == 3 ? line : root + QStringLiteral("absent%1").arg(n)), REG_SZ);
    auto* page = qobject_cast<zladmin::frmModemScan*>(form.ShowPanel(QStringLiteral("frmModemScan")));
    if (!page) {
        std::printf("  frmModemScan did not open\n");
        return false;
    }
    QElapsedTimer t;
    t.start();
    page->btnScan_Click();
    const double ms = double(t.elapsed());
    Report("modem scan, 16 ports (1 Hayes double, 15 absent) (ms)", ms, "ms", 16 * 500);
    if (!page->chkCom[2].isChecked())
        std::printf("  COM3 WAS NOT TICKED\n");
    return page->chkCom[2].isChecked();
}

bool RunEngine(const QString& name, const QString& pgInfo)
{
    AdminRoad road("status", name, pgInfo, FillMessages);
    if (!road.Start())
        return false;
    zladmin::treeform& form = road.form();
    const bool counted = StatusFigures(form);
    return ScanFigures(form, road.root) && counted;
}

}  // namespace

int main(int argc, char** argv)
{
    return BenchAdmin::RunBothEngines(argc, argv, "status", RunEngine);
}
