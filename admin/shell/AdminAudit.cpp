// mdlZLAdmin::logchange: one audit row per administrative change.
#include "admin/shell/AdminOsUser.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/DBObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/ZlText.h"

namespace mdlZLAdmin {

void logchange(const QString& changeObject, const QString& changeType)
{
    logchange(changeObject, changeType, LoginName);
}

void InsertAuditRow(const QString& changeObject, const QString& changeType, const QString& adminLogin)
{
    if (ctx().ArchiveMode || !AdminDb)
        return;
    // Texts longer than their columns are cut, so that a long name never
    // turns the row into a failed statement.
    const QVariantList values = {ZlText::CutChars(MachineName, 40),
                                 ZlText::CutChars(OsUserNameOr(QStringLiteral("NotLoggedIn")), 40),
                                 ZlText::CutChars(adminLogin, 40), ZlText::CutChars(changeObject, 80),
                                 ZlText::CutChars(changeType, 80)};
    AdminDb->Execute(QStringLiteral("INSERT INTO \"audit\" (\"time_stamp\", \"machine_name\", \"machine_login\", "
                                    "\"zladmin_login\", \"change_object\", \"change_type\") VALUES (") +
                         mdlDatabase::SqlNow() + QStringLiteral(", ?, ?, ?, ?, ?)"),
                     -1, values);
}

void InsertAuditRow(const QString& changeObject, const QString& changeType)
{
    InsertAuditRow(changeObject, changeType, LoginName);
}

void logchange(const QString& changeObject, const QString& changeType, const QString& adminLogin)
{
    ErrorTries = 0;
    ErrorCycles = 0;
    Guarded("logchange", [&] { InsertAuditRow(changeObject, changeType, adminLogin); });
}

}  // namespace mdlZLAdmin
