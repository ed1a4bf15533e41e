// The groups table has no key: one of several identical rows is told apart
// by the engine's own row identity (rowid on SQLite, ctid on PostgreSQL).
#include "scheduler/GroupCleanup.h"

#include "shared/db/DBObject.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"

#include <QCoreApplication>

namespace zlsched {

namespace {

void processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

}  // namespace

void cleanup_groups(DBObject& SchedDb)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    try {
        // Only the member side: a row whose group key has no users row stays.
        SchedDb.Execute(QStringLiteral("DELETE FROM \"groups\" WHERE NOT EXISTS (SELECT 1 FROM \"users\" "
                                       "WHERE \"users\".\"user\" = \"groups\".\"user\")"),
                        -1);
    } catch (const ZlError&) {
    }
    processEvents();

    std::unique_ptr<RecordSet> rs;
    try {
        rs = SchedDb.OpenRecordset(QStringLiteral("SELECT \"group\", \"user\" FROM \"groups\" GROUP BY \"group\", "
                                                  "\"user\" HAVING COUNT(*) > 1"),
                                   8, true, true, -1);
        const QString identity = SchedDb.Engine() == SqlEngine::Postgres ? QStringLiteral("ctid")
                                                                          : QStringLiteral("rowid");
        // A NULL group or member matches nothing and so deletes nothing.
        const QString deleteOne = QStringLiteral("DELETE FROM \"groups\" WHERE %1 = (SELECT %1 FROM \"groups\" "
                                                 "WHERE \"group\" = ? AND \"user\" = ? LIMIT 1)")
                                      .arg(identity);
        while (!rs->Eof()) {
            const QVariantList params{mdlDatabase::BindValue(rs->Fields(QStringLiteral("Group"))),
                                      mdlDatabase::BindValue(rs->Fields(QStringLiteral("User")))};
            try {
                SchedDb.Execute(deleteOne, -1, params);
            } catch (const ZlError&) {
            }
            rs->MoveNext();
        }
    } catch (const ZlError&) {
        // The duplicates query or its rows failed: the duplicates wait for
        // the next start.
    }
    processEvents();
    mdlDatabase::CloseRecordset(&SchedDb, rs);
}

void check_full_names(DBObject& SchedDb)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    try {
        SchedDb.Execute(
            QStringLiteral("UPDATE \"users\" SET \"full_name\" = \"user\" WHERE (\"full_name\" = '')"), -1);
    } catch (const ZlError&) {
    }
}

}  // namespace zlsched
