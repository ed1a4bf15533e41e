/*
 * Shows the connector named by PathHead and the state of its row in dialers. Load replaces the
 * base version because the name box must be filled before the first read: Read takes the connector
 * number from that box. Refresh goes through the same Read with another procedure text and uses
 * the name already shown, not PathHead.
 */
#include "admin/status/connector_status.h"

#include "admin/connectors/ConnectorPages.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/status/StatusPages.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/widgets/ZlTwips.h"

namespace zladmin {

connector_status::connector_status(QWidget* parent)
    : StatusPage(QStringLiteral("connector_status"), QStringLiteral("Connector Status"), parent)
{
    resize(ZlTwips::Size(4200, 1600));
    AddBox(fconnector, "fconnector", QStringLiteral("Connector"), 0);
    fconnector.setEnabled(false);
    AddBox(fstatus, "fstatus", QStringLiteral("Status"), 1);
    AddRefresh(refresh, "refresh", 2);
    connect(&refresh, &QPushButton::clicked, this, &connector_status::RefreshStatus);
}

void connector_status::Load()
{
    ResetErrorCounters();
    mdlZLAdmin::center_on_form(this);
    fconnector.setText(mdlZLAdmin::PathHead);
    Read("connector_status load");
}

void connector_status::Read(const char* procedure)
{
    const qint32 number = ConnectorNumber(fconnector.text());
    // The qualified call picks the base class's guarded read; the Read with one argument is this
    // page's own.
    auto rs = StatusPage::Read(QStringLiteral("SELECT \"state\" FROM \"dialers\" WHERE (\"num\" =") +
                                   mdlDatabase::SqlNumber(VbValue(number)) + QStringLiteral(") LIMIT 1"),
                               procedure);
    ShowState(fstatus, rs->Eof() ? VbValue::Null() : rs->Fields(0), true);
}

}  // namespace zladmin
