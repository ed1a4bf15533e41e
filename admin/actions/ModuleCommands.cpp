/*
 * Turns a table of subjects into pairs of start and stop commands, each ending in a single UPDATE
 * of run flags. RegisterModuleCommands binds two handlers to each table entry; a handler calls
 * Request, which logs the request, has UpdateText compose the statement and runs it under the
 * error guard. The command for one connector takes its target from mdlZLAdmin::PathHead at the
 * moment it runs, so the node in question must be the current one by then.
 */
#include "admin/actions/ModuleCommands.h"

#include "admin/actions/NodeActions.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"

#include <QCoreApplication>

#include <vector>

namespace zladmin::actions {

namespace {

// One subject's pair of commands: its audit object, table and flag columns.
struct Subject {
    const char* startItem;
    const char* stopItem;
    const char* auditObject;  // nullptr: "Connector" + the node's number
    const char* table;
    std::vector<const char*> modules;  // column stems: "sched" -> sched_run, sched_pause
    bool oneConnector = false;
};

// The registered handlers keep references to these entries, so the list has to stay static and
// unchanged; a list built per call would leave them dangling.
const std::vector<Subject>& Subjects()
{
    static const std::vector<Subject> subjects = {
        {"scheduler_start", "scheduler_stop", "Scheduler", "control", {"sched"}},
        {"rizedavi_start", "rizedavi_stop", "RizEdavi", "control", {"rizedavi"}},
        {"roverid_start", "roverid_stop", "RovErid", "control", {"roverid"}},
        {"dazazuzaz_start", "dazazuzaz_stop", "DazAzuzaz", "control", {"dazazuzaz"}},
        {"vedezo_start", "vedezo_stop", "VedEzo", "control", {"vedezo"}},
        {"zovera_start", "zovera_stop", "ZovEra", "control", {"zovera"}},
        {"services_start", "services_stop", "All Interfaces", "control",
         {"rizedavi", "roverid", "dazazuzaz", "vedezo", "zovera"}},
        {"connector_start", "connector_stop", nullptr, "dialers", {""}, true},
        {"connectors_start", "connectors_stop", "All Connectors", "dialers", {""}},
    };
    return subjects;
}

// Gives the quoted column name: "sched" with "run" becomes "sched_run", and an empty stem drops
// the underscore as well.
QString Column(const char* stem, const char* flag)
{
    const QString s = QLatin1String(stem);
    return QLatin1Char('"') + (s.isEmpty() ? QString() : s + QLatin1Char('_')) + QLatin1String(flag) +
           QLatin1Char('"');
}

// UPDATE "control" SET "x_run" = TRUE, "x_pause" = FALSE, ... [WHERE "num" = ?]
QString UpdateText(const Subject& s, bool start)
{
    QStringList pairs;
    for (const char* stem : s.modules) {
        pairs << Column(stem, "run") + QStringLiteral(" =") + (start ? mdlDatabase::SqlTrue() : mdlDatabase::SqlFalse());
        // A stop leaves the pause flag as it stands. Starting all interfaces therefore sets ten
        // columns, two for each of five stems, while stopping them sets five.
        if (start)
            pairs << Column(stem, "pause") + QStringLiteral(" =") + mdlDatabase::SqlFalse();
    }
    QString sql = QStringLiteral("UPDATE \"") + QLatin1String(s.table) + QStringLiteral("\" SET ") +
                  pairs.join(QStringLiteral(", "));
    // This placeholder pairs with the one value Request binds under the same oneConnector test;
    // the two must change together. Without the condition the UPDATE reaches every row of the
    // table.
    if (s.oneConnector)
        sql += QStringLiteral(" WHERE (\"num\" = ?)");
    return sql;
}

void Request(const Subject& s, bool start)
{
    const QByteArray item = QByteArray(start ? s.startItem : s.stopItem);
    // The connector commands' procedure texts carry the form's name.
    const QByteArray procedure = s.oneConnector || QByteArray(s.table) == "dialers" ? "treeform " + item : item;
    mdlZLAdmin::ErrorRetryCount = 0;
    mdlZLAdmin::ErrorWarningCount = 0;
    QVariantList params;
    QString object = QLatin1String(s.auditObject ? s.auditObject : "");
    // For the node "Connector12" the number text is "12": the audit object is "Connector12" again,
    // and the leading number of "12" is bound to the WHERE clause.
    if (s.oneConnector) {
        const QString number = ConnectorNumber(mdlZLAdmin::PathHead);
        object = QStringLiteral("Connector") + number;
        params << mdlZLAdmin::LeadingNumber(number);
    }
    // The request is logged ahead of the UPDATE and outside its guard, so running the UPDATE again
    // does not log the request a second time.
    mdlZLAdmin::logchange(object, QLatin1String(start ? "Start Requested" : "Stop Requested"));
    const QString sql = UpdateText(s, start);
    Guarded(procedure.constData(), [&] { mdlZLAdmin::AdminDb->Execute(sql, -1, params); });
    QCoreApplication::processEvents();
}

}  // namespace

QString ConnectorNumber(const QString& nodeText) { return nodeText.mid(9); }

void RegisterModuleCommands()
{
    for (const Subject& s : Subjects()) {
        RegisterCommandOnce(QLatin1String(s.startItem), [&s] { Request(s, true); });
        RegisterCommandOnce(QLatin1String(s.stopItem), [&s] { Request(s, false); });
    }
}

}  // namespace zladmin::actions
