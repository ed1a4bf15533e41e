// The pieces of SQL every report shares, written so that both engines give
// the same rows in the same order: a text column ordered case-blind for A-Z
// and then by its UTF-8 bytes (SQLite's NOCASE; on PostgreSQL lower() in the
// C collation), and the record readers a report needs (a Null reads as the
// empty text, a yes/no as "True"/"False"). Values reach SQL bound, never
// pasted. Nothing here fails on its own; the database layer's errors pass.
#pragma once

#include "shared/db/DBObject.h"
#include "shared/text/VbValue.h"

#include <QDateTime>
#include <QString>

class RecordSet;

namespace zladmin::reports {

// The ORDER BY term of a text column ("\"user\"") on the object's engine.
QString OrderText(const DBObject& db, const QString& column);
// A text column compared and ordered by its exact text (letter case counts).
QString ExactText(const DBObject& db, const QString& column);
// A stored time selected as its text ("yyyy-MM-dd HH:mm:ss"), so that no
// driver reads it as a local time (which would move a time inside a
// daylight-saving gap): the select-list term, named as.
QString TimeAsText(const QString& column, const QString& as);
// A time text as a date value without a zone; Null for Null or no time.
VbValue WallTime(const QVariant& text);
// "yyyy-MM-dd HH:mm:ss" as a moment in UTC (invalid when it reads as none).
QDateTime WallText(const QString& text);
// The text of a field, Null as "".
QString Text(const RecordSet& rs, const char* name);
QString Text(const StreamRow& row, const char* name);
// A yes/no field as "True" or "False" (Null false).
QString FlagText(const RecordSet& rs, const char* name);
bool Flag(const RecordSet& rs, const char* name);
// The number text of a whole-number field (" 160", "-1"); Null gives "".
QString NumberField(const RecordSet& rs, const char* name);

// The PIN or address a recipient is reached at: its emailto when its
// carrier's protocol code is "eml" (exactly), its id otherwise, empty when
// the carrier has no row.
QString PinText(DBObject& db, const QString& carrier, const QString& id, const QString& emailTo);

}  // namespace zladmin::reports
