// The texts of one listed queue row, shared by every list window of the
// client: the message on one line (escapes undone, a tab as four blanks, CR
// and LF one blank each), the "Sent To" cell and the day number that serves as
// the time columns' sort key. Nothing here fails: a missing value gives "".
#pragma once

#include "shared/text/VbValue.h"

#include <QString>
#include <QStringList>

namespace zlc {

// The stored message on one line, never cut.
QString QueueMessageText(const VbValue& message);
// user, then ":" and the PIN as stored when the PIN is not blank.
QString SentToText(const VbValue& user, const VbValue& pin);
// The date in general date form; "" when it is missing.
QString QueueDateText(const VbValue& date);
// The date as days since 1899-12-30 with the time as fraction; "0" when missing.
QString QueueDayNumber(const VbValue& date);
// The cells joined by tabs: the row text of a list row.
inline QString QueueRowText(const QStringList& cells) { return cells.join(QLatin1Char('\t')); }

}  // namespace zlc
