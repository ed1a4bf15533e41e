/*
 * Sets up and releases the working state shared by the readers, and fills its pattern rules from a
 * settings row. LoadPatternSettings takes the symbol columns first, because the delimiter among
 * them decodes the patterns; symbols() later hands the first character of each to the pattern
 * code. Subfolders are opened under the polled folder's path, and refusals pass through a set in
 * the state that keeps repeated lines out of the log. The time helpers measure a pass in seconds
 * since midnight.
 */
#include "inputs/ascii/RizEdaviState.h"

#include "shared/input/InputFilters.h"
#include "shared/input/InputPatterns.h"
#include "shared/db/RecordSet.h"
#include "shared/forms/WindowMessages.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/net/mdlZLCommonNet.h"

#include <unistd.h>

RizEdaviState::RizEdaviState()
{
    creator_machine = mdlZLCommon::GetComputerName().left(40);
    temp_folder = InputFilters::ExchangeFolder();
}

RizEdaviState::~RizEdaviState()
{
    // Closing the descriptor also gives up the lock when the state goes while Running is still 1.
    // UpdateIntegrationRunning sets the field to -1 after its own close, so the descriptor is not
    // closed twice.
    if (runningEventFd >= 0)
        ::close(runningEventFd);
}

mdlZLCommon::PatternSymbols RizEdaviState::symbols() const
{
    mdlZLCommon::PatternSymbols s;
    // A longer column counts by its first character only ("**" gives "*"), and an empty one gives
    // an empty symbol. Built anew at each call, so it follows the settings last loaded.
    s.single = rizedavi_single_wildcard.left(1);
    s.multiple = rizedavi_multiple_wildcard.left(1);
    s.delimiter = rizedavi_ascii_delimiter.left(1);
    s.eor = rizedavi_eor.left(1);
    // The file input drops its own multiple wildcard from a pattern's ends.
    s.trim = s.multiple;
    return s;
}

namespace RizEdavi {

// The folder is returned even when it could not be opened, so the caller has to test IsOpen()
// before writing. A missing folder gives no log line here.
OwnFolder OpenSubfolder(RizEdaviState& state, const QString& sub)
{
    OwnFolder folder(mdlZLCommon::AddBackslash(state.rizedavi_path) + sub, OwnFolder::Rule::Owned);
    // Whoever may write the polled folder can rename a subfolder and put a
    // link in its place: our copies, holding their text and owned by the
    // service, would land (and replace files) where the link points.
    if (!folder.IsOpen() && !folder.Missing())
        LogFolderRefusalOnce(state, folder);
    return folder;
}

void LogFolderRefusalOnce(RizEdaviState& state, const OwnFolder& folder)
{
    const QString line = folder.RefusalLine();
    // The whole line is the key, so the same folder refused with a different line is logged again.
    if (state.folder_refusals_logged.contains(line))
        return;
    state.folder_refusals_logged.insert(line);
    mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"), line);
}

namespace {

QString text(const RecordSet& rs, const QString& column) { return mdlDatabase::NzText(rs.Fields(column)); }

qint32 number(const RecordSet& rs, const QString& column)
{
    // A column that gives no whole number counts as 0, just as flag() below falls back to false.
    return rs.Fields(column).toCLng().value_or(0);
}

bool flag(const RecordSet& rs, const QString& column) { return rs.Fields(column).toCBool().value_or(false); }


}  // namespace

void LoadPatternSettings(RizEdaviState& state, const RecordSet& rs)
{
    state.rizedavi_single_wildcard = text(rs, QStringLiteral("rizedavi_single_wildcard"));
    state.rizedavi_multiple_wildcard = text(rs, QStringLiteral("rizedavi_multiple_wildcard"));
    state.rizedavi_ascii_delimiter = text(rs, QStringLiteral("rizedavi_ascii_delimiter"));
    state.rizedavi_eor = text(rs, QStringLiteral("rizedavi_eor"));
    // Taken before the first decoding, since the patterns and field rules below all need it.
    const QString delimiter = state.rizedavi_ascii_delimiter.left(1);
    state.rizedavi_record_start_pattern = text(rs, QStringLiteral("rizedavi_record_start_pattern"));
    // Decodes in place. The raw column is fetched anew just before, so a pattern is not decoded
    // twice and any trimming from an earlier pass is gone.
    mdlZLCommon::DecodeAscii(state.rizedavi_record_start_pattern, delimiter);
    state.rizedavi_record_start_offset = number(rs, QStringLiteral("rizedavi_record_start_offset"));
    state.rizedavi_record_end_pattern = text(rs, QStringLiteral("rizedavi_record_end_pattern"));
    mdlZLCommon::DecodeAscii(state.rizedavi_record_end_pattern, delimiter);
    state.rizedavi_record_end_offset = number(rs, QStringLiteral("rizedavi_record_end_offset"));
    state.rizedavi_recipient = InputPatterns::ReadFieldRule(rs, QStringLiteral("rizedavi_recipient"), delimiter);
    state.rizedavi_from = InputPatterns::ReadFieldRule(rs, QStringLiteral("rizedavi_from"), delimiter);
    state.rizedavi_message = InputPatterns::ReadFieldRule(rs, QStringLiteral("rizedavi_message"), delimiter);
    state.rizedavi_reg_int = flag(rs, QStringLiteral("rizedavi_reg_int"));
}

// Keeps the milliseconds as a fraction: 00:01:30.500 gives 90.5.
double SecondsOfDay(const QDateTime& t) { return t.time().msecsSinceStartOfDay() / 1000.0; }

bool BudgetLasts(double startSeconds, const QDateTime& now, double seconds)
{
    // The end is exclusive: 5 seconds begun at 36000 still last at 36004.9 and are over at 36005.
    return SecondsOfDay(now) - startSeconds < seconds;
}

}  // namespace RizEdavi
