/*
 * Turns the settings columns of one field into a pattern rule, and rewrites a field's value
 * through the lookup rows of one module. Both work on data read fresh from the database at each
 * call and keep no state between calls.
 */
#include "shared/input/InputPatterns.h"

#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/mdlZLCommonProcess.h"

namespace InputPatterns {

mdlZLCommon::FieldRule ReadFieldRule(const RecordSet& rs, const QString& column, const QString& delimiter)
{
    // Columns are found by joining the field's prefix and a suffix; a number that does not convert
    // counts as 0 and a flag as false.
    auto text = [&](const char* suffix) { return mdlDatabase::NzText(rs.Fields(column + QLatin1String(suffix))); };
    auto number = [&](const char* suffix) { return rs.Fields(column + QLatin1String(suffix)).toCLng().value_or(0); };
    auto flag = [&](const char* suffix) { return rs.Fields(column + QLatin1String(suffix)).toCBool().value_or(false); };
    mdlZLCommon::FieldRule rule;
    rule.is_static = flag("_static");
    rule.name = text("_name");
    rule.start_pattern = text("_start_pattern");
    mdlZLCommon::DecodeAscii(rule.start_pattern, delimiter);
    rule.start_offset = number("_start_offset");
    rule.end_pattern = text("_end_pattern");
    mdlZLCommon::DecodeAscii(rule.end_pattern, delimiter);
    rule.end_offset = number("_end_offset");
    rule.lookup = flag("_lookup");
    return rule;
}

bool ApplyLookup(DBObject& db, int module, QString& value, const mdlZLCommon::PatternSymbols& symbols,
                 const char* procedure)
{
    // The guarded step only reads: its list starts empty on each run, so a repeated read neither
    // doubles rows nor applies a substitution twice to value.
    const QList<mdlZLCommon::LookupRow> rows = Guarded(procedure, [&] {
        QList<mdlZLCommon::LookupRow> r;
        auto rs = db.OpenRecordset(
            QStringLiteral("SELECT \"data_in\", \"data_out\" FROM \"lookup\" WHERE \"module\" = ? ORDER BY \"id\""), 8,
            true, true, -1, {module});
        for (; !rs->Eof(); rs->MoveNext())
            r.append({mdlDatabase::NzText(rs->Fields(QStringLiteral("data_in"))),
                      mdlDatabase::NzText(rs->Fields(QStringLiteral("data_out")))});
        return r;
    });
    mdlZLCommon::WaitMs(0);
    return mdlZLCommon::ApplyLookupRows(rows, value, symbols);
}

}  // namespace InputPatterns
