// mdlZLAdmin::group_loop_check: whether a candidate member group already
// holds the group, followed depth first through the stored memberships.
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ZlError.h"
#include "shared/widgets/ZlPrompt.h"

#include <QHash>
#include <QSet>

namespace mdlZLAdmin {

namespace {

struct LoopSearch {
    QString group;
    // The keys on the chain from the candidate down to the level in hand;
    // compared case-blind as the database compares keys.
    QSet<QString> chain;
    bool aborted = false;

    void Abort(const QString& key)
    {
        // One box per candidate: a broken chain can be met at many levels.
        if (aborted)
            return;
        aborted = true;
        MsgBox(QStringLiteral("Unable to complete group loop check. A group loop is probable in ") + key, ZlButtons::OK,
               QStringLiteral("Group loop check aborted"));
    }

    // Every stored group-in-group membership, read once per check: a walk
    // down a long chain then costs one statement, not one per level.
    QHash<QString, QStringList> memberGroups;
    bool loaded = false;

    void LoadMemberships()
    {
        auto rs = AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"groups\".\"group\", \"groups\".\"user\" FROM \"groups\", \"users\" WHERE "
                           "((\"groups\".\"user\" = \"users\".\"user\") AND (\"users\".\"group\" =") +
            mdlDatabase::SqlTrue() + QStringLiteral("))"));
        for (; !rs->Eof(); rs->MoveNext())
            memberGroups[rs->Fields(0).toText().toLower()] << rs->Fields(1).toText();
        loaded = true;
    }

    QStringList MemberGroups(const QString& key)
    {
        if (!loaded)
            LoadMemberships();
        return memberGroups.value(key.toLower());
    }

    bool Leads(const QString& key)
    {
        QStringList members;
        try {
            members = MemberGroups(key);
        } catch (const ZlError&) {
            Abort(key);
            return false;
        }
        chain.insert(key.toLower());
        bool found = false;
        for (const QString& member : members) {
            if (member == group) {
                found = true;
                break;
            }
            // Back on its own chain without reaching the group: a loop among
            // other groups, which would never end if followed.
            if (chain.contains(member.toLower())) {
                Abort(key);
                continue;
            }
            if (Leads(member)) {
                found = true;
                break;
            }
        }
        chain.remove(key.toLower());
        return found;
    }
};

}  // namespace

bool group_loop_check(const QString& group, const QString& candidate)
{
    LoopSearch search{group, {}, false, {}, false};
    return search.Leads(candidate);
}

}  // namespace mdlZLAdmin
