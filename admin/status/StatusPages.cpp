/*
 * Turns a state flag into the word and colour a status box shows, and registers the status panels
 * under the names of their classes.
 */
#include "admin/status/StatusPages.h"

#include "admin/shell/treeform.h"
#include "admin/status/connector_status.h"
#include "admin/status/db_status.h"
#include "admin/status/global_status.h"
#include "admin/status/interfaces_status.h"
#include "admin/status/service_status.h"

#include <QLineEdit>
#include <QPalette>

namespace zladmin {

void ShowState(QLineEdit& box, const VbValue& flag, bool textOnly)
{
    // A flag that is not Null but has no boolean reading also ends as false, so it shows as
    // stopped.
    const bool running = !flag.isNull() && flag.toCBool().value_or(false);
    box.setText(running ? QStringLiteral("Running") : QStringLiteral("Stopped"));
    if (textOnly)
        return;
    // Works on a copy of the box's own palette, so its other colours stay as they were.
    QPalette palette = box.palette();
    palette.setColor(QPalette::Text, running ? QColor(0, 192, 0) : QColor(255, 0, 0));
    box.setPalette(palette);
}

void RegisterStatusPages()
{
    RegisterPanelOnce<service_status>(QStringLiteral("service_status"));
    RegisterPanelOnce<interfaces_status>(QStringLiteral("interfaces_status"));
    RegisterPanelOnce<global_status>(QStringLiteral("global_status"));
    RegisterPanelOnce<connector_status>(QStringLiteral("connector_status"));
    RegisterPanelOnce<db_status>(QStringLiteral("db_status"));
}

}  // namespace zladmin
