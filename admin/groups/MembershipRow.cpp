#include "admin/groups/MembershipRow.h"

#include "shared/db/QueryObject.h"

namespace zladmin::groups {

QString MembershipInsert(const QString& group, const QString& user)
{
    QueryObject q;
    q.QueryType = 1;
    q.TableName = QStringLiteral("groups");
    q.Add(QStringLiteral("group"), group);
    q.Add(QStringLiteral("user"), user);
    return q.Build();
}

}  // namespace zladmin::groups
