#include "shared/db/MailboxNames.h"

#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/files/MailboxFolders.h"

namespace MailboxNames {

std::optional<QString> LocalOwner(DBObject& db, const QString& name, const std::optional<QString>& exceptOwner)
{
    QString sql = QStringLiteral("SELECT \"zluser\", \"mailuser\" FROM \"mailboxes\" WHERE COALESCE(\"server\", '') = ''");
    QVariantList params;
    if (exceptOwner) {
        sql += QStringLiteral(" AND \"zluser\" <> ?");
        params << *exceptOwner;
    }
    sql += QStringLiteral(" ORDER BY \"zluser\"");
    auto rs = db.OpenRecordset(sql, 8, true, true, -1, params);
    const QString key = MailboxFolders::NameKey(name);
    for (; !rs->Eof(); rs->MoveNext())
        if (MailboxFolders::NameKey(rs->Fields(QStringLiteral("mailuser")).toText()) == key)
            return rs->Fields(QStringLiteral("zluser")).toText();
    return std::nullopt;
}

QSet<QString> AllNameKeys(DBObject& db)
{
    QSet<QString> keys;
    auto rs = db.OpenRecordset(QStringLiteral("SELECT \"mailuser\" FROM \"mailboxes\""), 8, true, true);
    for (; !rs->Eof(); rs->MoveNext())
        keys.insert(MailboxFolders::NameKey(rs->Fields(QStringLiteral("mailuser")).toText()));
    return keys;
}

}  // namespace MailboxNames
