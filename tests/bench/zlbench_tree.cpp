// Benchmark of the settings tree's object branches on both engines: the full
// load on the fill timer's first tick with 10,000 recipients, 1,000 groups,
// 200 display groups and 500 carriers (ms against 3,000 ms, and nodes a
// second), and the refresh of the recipients after another writer changed
// 100 of their rows (ms against 1,000 ms). Prints each figure with its ratio
// to the limit; no arguments.
#include "bench/BenchAdminRoad.h"
#include "bench/BenchPostgres.h"

#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace BenchAdmin;

// The form's passes run from the event loop: wake for each event until the
// pass has moved FillMode on, or a generous minute has gone by.
bool WaitForPass(zladmin::treeform& form, int from)
{
    QElapsedTimer limit;
    limit.start();
    while (form.FillMode == from && limit.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return form.FillMode != from;
}

// A tenth of each in the smoke run.
const int kScale = BenchSmoke::Size(10, 1);

void FillObjects(DBObject& db)
{
    const QString columns = QStringLiteral("\"user\", \"full_name\", \"group\", \"display_group\", \"creator\"");
    const bool pg = db.Engine() == SqlEngine::Postgres;
    const QString no = pg ? QStringLiteral("FALSE") : QStringLiteral("0");
    const QString yes = pg ? QStringLiteral("TRUE") : QStringLiteral("1");
    Fill(db, QStringLiteral("users"), columns,
         QStringLiteral("('user%1', 'Recipient %1', ") + no + QStringLiteral(", ") + no + QStringLiteral(", '')"),
         1000 * kScale);
    Fill(db, QStringLiteral("users"), columns,
         QStringLiteral("('group%1', 'Group %1', ") + yes + QStringLiteral(", ") + no + QStringLiteral(", '')"), 100 * kScale);
    Fill(db, QStringLiteral("users"), columns,
         QStringLiteral("('wall%1', 'Display %1', ") + yes + QStringLiteral(", ") + yes + QStringLiteral(", '')"),
         20 * kScale);
    Fill(db, QStringLiteral("carriers"), QStringLiteral("\"carrier\", \"dial_type\""),
         QStringLiteral("('carrier%1', 'tap')"), 50 * kScale);
}

bool RunEngine(const QString& name, const QString& pgInfo)
{
    AdminRoad road("tree", name, pgInfo, FillObjects);
    if (!road.Start())
        return false;
    zladmin::treeform& form = road.form();
    const int before = form.tree.Count();
    // The road's load has switched the fill timer on: its first tick is the full load.
    QElapsedTimer t;
    t.start();
    bool ok = WaitForPass(form, 0);
    const double loadMs = double(t.elapsed());
    const int nodes = form.tree.Count() - before;
    Report("full load, 10000/1000/200/500 objects (ms)", loadMs, "ms", 3000);
    Report("full load, nodes a second", nodes * 1000.0 / qMax(1.0, loadMs), "nodes/s", 0);
    if (nodes != 7880 * kScale) {
        std::printf("  THE LOAD ADDED %d NODES, not %d\n", nodes, 7880 * kScale);
        ok = false;
    }

    // Another writer: 50 recipients gone, 50 new ones.
    {
        DBObject writer;
        QStringList gone;
        for (int i = 100; i < 150; ++i)
            gone << QStringLiteral("'user%1'").arg(i);
        writer.Execute(QStringLiteral("DELETE FROM \"users\" WHERE \"user\" IN (%1)").arg(gone.join(QLatin1Char(','))));
        const bool pg = writer.Engine() == SqlEngine::Postgres;
        Fill(writer, QStringLiteral("users"), QStringLiteral("\"user\", \"full_name\", \"group\", \"display_group\""),
             QStringLiteral("('new%1', 'New %1', ") + (pg ? QStringLiteral("FALSE, FALSE)") : QStringLiteral("0, 0)")),
             50);
        writer.CloseDb();
    }
    const int recipientsBefore = form.tree.Children(QStringLiteral("recipients"));
    form.FillMode = 2;
    t.restart();
    form.fill_tree.start();
    ok = WaitForPass(form, 2) && ok;
    Report("recipients refresh after 100 rows changed (ms)", double(t.elapsed()), "ms", 1000);
    const int recipientsAfter = form.tree.Children(QStringLiteral("recipients"));
    if (recipientsAfter != recipientsBefore) {
        std::printf("  RECIPIENTS WENT FROM %d TO %d\n", recipientsBefore, recipientsAfter);
        ok = false;
    }

    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    return BenchAdmin::RunBothEngines(argc, argv, "tree", RunEngine);
}
