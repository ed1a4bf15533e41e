/*
 * Shows the module named by PathHead and its flag from the control table. RefreshStatus reads
 * PathHead anew each time, lets StateColumn turn it into a column name and queries that one
 * column.
 */
#include "admin/status/service_status.h"

#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/status/StatusPages.h"
#include "shared/db/RecordSet.h"
#include "shared/widgets/ZlTwips.h"

namespace zladmin {

service_status::service_status(QWidget* parent)
    : StatusPage(QStringLiteral("service_status"), QStringLiteral("Service Status"), parent)
{
    resize(ZlTwips::Size(4200, 1600));
    AddBox(fservice, "fservice", QStringLiteral("Service"), 0);
    fservice.setEnabled(false);
    AddBox(fstatus, "fstatus", QStringLiteral("Status"), 1);
    AddRefresh(refresh, "refresh", 2);
    connect(&refresh, &QPushButton::clicked, this, &service_status::RefreshStatus);
}

QString service_status::StateColumn(const QString& module)
{
    static const QHash<QString, QString> columns = {
        {QStringLiteral("Scheduler"), QStringLiteral("sched_state")},
        {QStringLiteral("RizEdavi"), QStringLiteral("rizedavi_state")},
        {QStringLiteral("RovErid"), QStringLiteral("roverid_state")},
        {QStringLiteral("ZovEra"), QStringLiteral("zovera_state")},
        {QStringLiteral("VedEzo"), QStringLiteral("vedezo_state")},
        {QStringLiteral("DazAzuzaz"), QStringLiteral("dazazuzaz_state")},
        {QStringLiteral("GUI Client"), QStringLiteral("sched_state")},
    };
    // A module that is not in the table gives an empty string, which RefreshStatus takes as
    // nothing to read.
    return columns.value(module);
}

void service_status::RefreshStatus()
{
    ResetErrorCounters();
    fservice.setText(mdlZLAdmin::PathHead);
    const QString column = StateColumn(mdlZLAdmin::PathHead);
    // Without a column the module name is already shown, but the status box keeps its earlier
    // text.
    if (column.isEmpty())
        return;
    // A column name cannot be a bound parameter, so it is put into the SQL text; it can only be
    // one of the values in StateColumn's table.
    auto rs = Read(QStringLiteral("SELECT \"%1\" FROM \"control\"").arg(column), "service_status RefreshStatus");
    ShowState(fstatus, rs->Eof() ? VbValue::Null() : rs->Fields(0));
}

}  // namespace zladmin
