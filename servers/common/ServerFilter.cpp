/*
 * Runs the site's filter over a text and turns each failure into a log line plus the unchanged
 * text, so a broken filter does not hold up messages. The settings come from the ini file through
 * ReadSettings, and an empty Filter is for the caller to test before RunFilter.
 */
#include "servers/common/ServerFilter.h"

#include "servers/common/ProfileIni.h"
#include "servers/common/ServerLog.h"
#include "servers/common/TSShared.h"
#include "shared/log/ZlError.h"
#include "shared/process/mdlZLCommonFilter.h"
#include "shared/text/ZlText.h"

#include <mutex>

namespace ServerFilter {

namespace {
std::mutex g_filterLock;
}

QString RunFilter(TLog& log, const QString& context, const FilterSettings& settings, const QString& tmpName,
                  const QString& text, int textCut, const QString& prefix)
{
    const QString general = QStringLiteral("general");
    log.Add(general, context, prefix + QStringLiteral("Running filter: ") + settings.Filter);
    // The filter works on a shortened copy. After a successful run whatever lay beyond the cut is
    // gone, while the failure paths return text at its full length.
    QString filtered = ZlText::CutChars(text, textCut);
    try {
        // Taken inside the try block, so an exception releases the lock before the handlers write
        // to the log.
        std::lock_guard l(g_filterLock);
        mdlZLCommon::RunFilterDll(filtered, settings.Filter.left(199), settings.FilterDebugFile.left(199),
                                  settings.FilterAppendDebug, tmpName.left(199));
    } catch (const ZlError& e) {
        // Why it did not load (the program rule's line of a refused one)
        // goes with the line.
        log.Add(general, context,
                e.number == 453 ? prefix + QStringLiteral("Unable to run zlfilter.dll")
                                : prefix + QStringLiteral("Unable to load zlfilter.dll: ") + e.description);
        return text;
    } catch (...) {
        log.Add(general, context, prefix + QStringLiteral("Error running filter"));
        return text;
    }
    // The empty text is still returned; FileRecord takes it as Filtered and writes no file.
    if (filtered.isEmpty())
        log.Add(general, context, prefix + QStringLiteral("Message aborted - the filter has deleted the original message"));
    return filtered;
}

FilterSettings ReadSettings(const ProfileIni& ini)
{
    FilterSettings s;
    // Trimmed again after the reader's own trim, since a quoted value can keep blanks: " " in
    // quotes becomes empty and means no filter.
    s.Filter = ini.ReadString(QStringLiteral("Filter")).trimmed();
    s.FilterDebugFile = ini.ReadString(QStringLiteral("FilterDebugFile")).trimmed();
    s.FilterAppendDebug = ini.ReadFlag(QStringLiteral("FilterAppendDebug"), false);
    return s;
}

QStringList SettingsLines(const FilterSettings& settings)
{
    return {QStringLiteral("Filter = ") + settings.Filter,
            QStringLiteral("FilterDebufFile = ") + settings.FilterDebugFile,
            QStringLiteral("FilterAppendDebug = ") + TSShared::BoolToText(settings.FilterAppendDebug)};
}

}  // namespace ServerFilter
