#include "shared/db/MailboxNames.h"

#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/files/MailboxFolders.h"
#include "shared/text/RecipientKeys.h"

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

namespace {

// Owners are recipient keys: one key when their lower case is, never by a
// wider fold ("ſam" is not "sam").
bool sameOwner(const QString& a, const QString& b) { return RecipientKeys::LookupKey(a) == RecipientKeys::LookupKey(b); }

}  // namespace

LocalNames::LocalNames(DBObject& db)
{
    auto rs = db.OpenRecordset(QStringLiteral("SELECT \"zluser\", \"mailuser\" FROM \"mailboxes\" WHERE "
                                              "COALESCE(\"server\", '') = '' ORDER BY \"zluser\""),
                               8, true, true);
    for (; !rs->Eof(); rs->MoveNext()) {
        const QString name = rs->Fields(QStringLiteral("mailuser")).toText();
        rows_.push_back({rs->Fields(QStringLiteral("zluser")).toText(), name, MailboxFolders::NameKey(name)});
    }
}

std::optional<QString> LocalNames::OtherOwner(const QString& name, const QString& owner,
                                              const std::optional<QString>& ownName) const
{
    const QString key = MailboxFolders::NameKey(name);
    std::optional<QString> own = ownName;
    bool holdsIt = false;  // owner's own row already bears the name
    for (const Row& row : rows_) {
        if (!sameOwner(row.owner, owner)) {
            if (row.key == key)
                return row.owner;
        } else {
            holdsIt = holdsIt || row.key == key;
            if (!own)
                own = row.name;
        }
    }
    // A claim gives a free name to its owner; it takes no stored one away.
    if (const auto claim = claims_.constFind(key); !holdsIt && claim != claims_.cend() && !sameOwner(*claim, owner))
        return *claim;
    // Another mailbox's alias folder under this name would merge the two.
    const QString aliasOf = MailboxFolders::AliasOwner(name);
    if (!aliasOf.isEmpty() && !(own && MailboxFolders::SameName(aliasOf, *own)))
        return aliasOf;
    return std::nullopt;
}

std::optional<QString> LocalNames::OwnName(const QString& owner) const
{
    for (const Row& row : rows_)
        if (sameOwner(row.owner, owner))
            return row.name;
    return std::nullopt;
}

void LocalNames::Claim(const std::vector<std::pair<QString, QString>>& localRows)
{
    claims_.clear();
    QSet<QString> exact;  // names claimed by an owner whose key they are letter for letter
    for (const auto& [owner, name] : localRows) {
        if (name.isEmpty() || !MailboxFolders::SameName(owner, name))
            continue;
        const QString key = MailboxFolders::NameKey(name);
        const bool isExact = RecipientKeys::LookupKey(owner) == RecipientKeys::LookupKey(name);
        if (!claims_.contains(key) || (isExact && !exact.contains(key))) {
            claims_.insert(key, owner);
            if (isExact)
                exact.insert(key);
        }
    }
}

void LocalNames::Take(const QString& owner, const QString& name)
{
    for (Row& row : rows_)
        if (sameOwner(row.owner, owner)) {
            row.name = name;
            row.key = MailboxFolders::NameKey(name);
            return;
        }
    rows_.push_back({owner, name, MailboxFolders::NameKey(name)});
}

}  // namespace MailboxNames
