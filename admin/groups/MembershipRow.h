// The row of one membership (the "groups" table's group and user) as the
// INSERT the membership pages and the exchange imports write; the values go
// through the query builder's quoting. Nothing here fails.
#pragma once

#include <QString>

namespace zladmin::groups {

QString MembershipInsert(const QString& group, const QString& user);

}  // namespace zladmin::groups
