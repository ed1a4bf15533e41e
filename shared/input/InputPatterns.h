// What the pattern-driven inputs (watched files, serial records) share
// beyond the text rules: a field's seven settings read from the settings
// row under the interface's prefix (its patterns decoded), and the lookup
// substitution of a field through the `lookup` rows of one module. Database
// errors go to the program's error handler under the caller's procedure
// and the read runs again.
#pragma once

#include "shared/text/mdlZLCommonPattern.h"

#include <QString>

class DBObject;
class RecordSet;

namespace InputPatterns {

// The columns <column>_static, _name, _start_pattern, _start_offset,
// _end_pattern, _end_offset and _lookup (column: "dazazuzaz_recipient");
// the two patterns decoded with the delimiter.
mdlZLCommon::FieldRule ReadFieldRule(const RecordSet& rs, const QString& column, const QString& delimiter);

// The rows of `lookup` of one module in id order, applied to value; true
// when the value changed.
bool ApplyLookup(DBObject& db, int module, QString& value, const mdlZLCommon::PatternSymbols& symbols,
                 const char* procedure);

}  // namespace InputPatterns
