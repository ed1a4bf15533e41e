// The column tables the administration program's exchange commands and the
// service's sync share: the 15 of a carriers row, the 50 of a users row
// (recipients and group headers, one layout), and the 26 of a messages row.
// A users line lower-cases its key (and, for recipients, its failover) and
// writes hold times as the time of day alone. Nothing here fails.
#pragma once

#include "shared/exchange/ExchangeColumns.h"

#include <QList>
#include <QStringList>

namespace exchange {

// Field positions of the users layout.
enum UserField {
    kUserKey = 0, kUserFullName = 1, kUserCarrier = 3, kUserWebService = 10, kUserMailService = 9,
    kUserGroup = 15, kUserDisplayGroup = 16, kUserTemplate = 17, kUserCustom = 18, kUserText1 = 19,
    kUserImage1 = 29, kUserGroupList = 34, kUserFailover = 40, kUserHoldStart = 46, kUserHoldStop = 47,
    kUserPriority = 49
};

const ColumnTable& CarrierColumns();
const ColumnTable& UserColumns();
// A users row's fields in file order.
QList<Field> UserLine(const RecordSet& rs, bool lowerFailover);
// A stored time as its time of day ("" when none).
QString TimeOfDayText(const VbValue& stored);

// The messages layout ("creator_name " keeps its blank in the names line).
const ColumnTable& MessageColumns();
QList<Field> MessageLine(const RecordSet& rs);
// A stored date as the files write it: the time alone on day zero, the date
// alone at midnight, else both; "" when none.
QString DateTimeText(const VbValue& stored);

}  // namespace exchange
