/*
 * Shows the state flags of the control table, all read by one query. The column order of the
 * SELECT decides which box gets which value, so the query and the boxes array in RefreshStatus
 * have to change together.
 */
#include "admin/status/interfaces_status.h"

#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/status/StatusPages.h"
#include "shared/db/RecordSet.h"
#include "shared/widgets/ZlTwips.h"

namespace zladmin {

interfaces_status::interfaces_status(QWidget* parent)
    : StatusPage(QStringLiteral("interfaces_status"), QStringLiteral("Interfaces Status"), parent)
{
    resize(ZlTwips::Size(4200, 3200));
    AddBox(frizedavi, "frizedavi", QStringLiteral("RizEdavi"), 0);
    AddBox(froverid, "froverid", QStringLiteral("RovErid"), 1);
    AddBox(fdazazuzaz, "fdazazuzaz", QStringLiteral("DazAzuzaz"), 2);
    AddBox(fvedezo, "fvedezo", QStringLiteral("VedEzo"), 3);
    AddBox(fzovera, "fzovera", QStringLiteral("ZovEra"), 4);
    AddBox(fgui, "fgui", QStringLiteral("GUI Client"), 5);
    AddRefresh(refresh, "refresh", 6);
    connect(&refresh, &QPushButton::clicked, this, &interfaces_status::RefreshStatus);
}

void interfaces_status::RefreshStatus()
{
    ResetErrorCounters();
    auto rs = Read(QStringLiteral("SELECT \"rizedavi_state\", \"roverid_state\", \"vedezo_state\", "
                                  "\"dazazuzaz_state\", \"zovera_state\", \"sched_state\" FROM \"control\""),
                   "interfaces_status RefreshStatus");
    // This follows the SELECT, not the page: fvedezo comes before fdazazuzaz here, while the page
    // shows them the other way round. Column 5, sched_state, goes to fgui.
    QLineEdit* boxes[] = {&frizedavi, &froverid, &fvedezo, &fdazazuzaz, &fzovera, &fgui};
    // Without a row every box gets Null and so shows "Stopped".
    for (int i = 0; i < 6; ++i)
        ShowState(*boxes[i], rs->Eof() ? VbValue::Null() : rs->Fields(i));
}

}  // namespace zladmin
