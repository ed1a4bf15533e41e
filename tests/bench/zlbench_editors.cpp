// Benchmark of the object editors on both engines: the membership page's
// Apply moving 5,000 recipients into an empty group and back, against the
// same statements run straight through DBObject::BulkExecute in the same run
// (ratio, target at least 0.5); the failover fill of the Add User page with
// 10,000 recipients and 1,000 groups in the tree (ms against 1,000 ms); and
// the group loop check down a chain of 1,000 groups (ms against 2,000 ms).
// Prints each figure; no arguments.
#include "bench/BenchAdminRoad.h"
#include "bench/BenchPostgres.h"

#include "admin/groups/group_maint.h"
#include "admin/recipients/add_user.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/db/QueryObject.h"
#include "shared/db/mdlDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace BenchAdmin;

const int kMembers = BenchSmoke::Size(5000, 100);
const int kRecipients = BenchSmoke::Size(10000, 200);
const int kGroups = BenchSmoke::Size(1000, 50);

bool WaitUntil(const std::function<bool()>& done, int ms = 120000)
{
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

void FillObjects(DBObject& db)
{
    const bool pg = db.Engine() == SqlEngine::Postgres;
    const QString no = pg ? QStringLiteral("FALSE") : QStringLiteral("0");
    const QString yes = pg ? QStringLiteral("TRUE") : QStringLiteral("1");
    const QString columns = QStringLiteral("\"user\", \"full_name\", \"group\"");
    Fill(db, QStringLiteral("users"), columns, QStringLiteral("('user%1', 'Recipient %1', ") + no + QLatin1Char(')'),
         kRecipients);
    Fill(db, QStringLiteral("users"), columns, QStringLiteral("('group%1', 'Group %1', ") + yes + QLatin1Char(')'),
         kGroups);
    db.Execute(QStringLiteral("INSERT INTO \"users\" (") + columns + QStringLiteral(") VALUES ('target', 'Target', ") +
               yes + QStringLiteral(")"));
    // The chain: group0 holds group1, which holds group2, ... group999.
    QStringList chain;
    for (int i = 0; i < kGroups - 1; ++i)
        chain << QStringLiteral("('group%1', 'group%2')").arg(i).arg(i + 1);
    db.Execute(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ") + chain.join(QLatin1Char(',')));
    Fill(db, QStringLiteral("carriers"), QStringLiteral("\"carrier\", \"dial_type\""), QStringLiteral("('c%1', 'tap')"),
         1);
}

// The statements the page's two Applies run, built the same way.
QStringList Inserts(const QString& group)
{
    QStringList list;
    QueryObject q;
    for (int i = 0; i < kMembers; ++i) {
        q.Clear();
        q.QueryType = 1;
        q.TableName = QStringLiteral("groups");
        q.Add(QStringLiteral("group"), group);
        q.Add(QStringLiteral("user"), QStringLiteral("user%1").arg(i));
        list << q.Build();
    }
    return list;
}

QStringList Deletes(const QString& group)
{
    QStringList list;
    for (int i = 0; i < kMembers; ++i) {
        const QString condition = QStringLiteral(" WHERE ((\"group\" =") + mdlDatabase::SqlText(group) +
                                  QStringLiteral(") AND (\"user\" =") +
                                  mdlDatabase::SqlText(QStringLiteral("user%1").arg(i)) + QStringLiteral("))");
        list << QStringLiteral("DELETE FROM \"groups\"") + condition << QStringLiteral("DELETE FROM \"oncalltable\"") + condition;
    }
    return list;
}

void PressCtrl(QWidget& page, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(&page, &press);
}

bool RunEngine(const QString& name, const QString& pgInfo)
{
    AdminRoad road("editors", name, pgInfo, FillObjects);
    if (!road.Start())
        return false;
    zladmin::treeform& form = road.form();
    bool ok = WaitUntil([&] { return form.FillMode != 0; });

    // Membership Apply: in and back out, then the same statements directly.
    mdlZLAdmin::PathHead = QStringLiteral("target");
    auto* page = dynamic_cast<zladmin::groups::group_maint*>(form.ShowPanel(QStringLiteral("group_maint")));
    if (!page) {
        std::printf("  group_maint did not open\n");
        return false;
    }
    const auto recipientsOnly = [&] {
        // Ctrl+A takes every non-member; the first 5,000 recipients stay.
        PressCtrl(*page, Qt::Key_A);
        for (int i = page->member_list.ListCount() - 1; i >= 0; --i) {
            const QString entry = page->member_list.Cell(i, 0);
            if (!entry.startsWith(QLatin1String("user")) || entry.mid(4).toInt() >= kMembers)
                page->member_list.RemoveRow(i);
        }
    };
    recipientsOnly();
    QElapsedTimer t;
    t.start();
    page->Command3_Click();
    PressCtrl(*page, Qt::Key_R);
    page->Command3_Click();
    const double pageMs = double(t.elapsed());
    const QStringList inserts = Inserts(QStringLiteral("target2"));
    const QStringList deletes = Deletes(QStringLiteral("target2"));
    t.restart();
    mdlZLAdmin::AdminDb->BulkExecute(inserts, false, 30);
    mdlZLAdmin::AdminDb->BulkExecute(deletes, false, 30);
    const double directMs = double(t.elapsed());
    Report("group_maint Apply, 5000 members in and out (ms)", pageMs, "ms", 0);
    Report("the same statements through BulkExecute (ms)", directMs, "ms", 0);
    std::printf("  %-58s %10.2f (target at least 0.50)\n", "ratio direct / page", directMs / qMax(1.0, pageMs));

    // Failover fill: from the page's opening until the list is filled.
    t.restart();
    auto* add = dynamic_cast<zladmin::recipients::add_user*>(form.ShowPanel(QStringLiteral("add_user")));
    ok = add && WaitUntil([&] { return add->lstFailover.isEnabled(); }) && ok;
    Report("add_user failover fill, 10000 + 1000 keys (ms)", double(t.elapsed()), "ms", 1000);

    // The loop check walks the whole chain for a group it never meets.
    t.restart();
    const bool loop = mdlZLAdmin::group_loop_check(QStringLiteral("target"), QStringLiteral("group0"));
    Report("group_loop_check down a chain of 1000 groups (ms)", double(t.elapsed()), "ms", 2000);
    ok = !loop && ok;

    form.ShowPanel(mdlZLAdmin::about_form_name);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    return BenchAdmin::RunBothEngines(argc, argv, "editors", RunEngine);
}
