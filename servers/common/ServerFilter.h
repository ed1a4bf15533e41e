// The socket servers' filter hook: a drop file's text handed to the site's
// libzlfilter.so (the program folder's, by absolute path) through the shared
// filter block. One lock around load, call and release, so connections never
// race on the library; it stays loaded once bound. Failures leave the text
// as it was and are logged ("zlfilter.dll" in the texts, as operators know
// them); an empty result means the filter deleted the message.
#pragma once

#include <QString>
#include <QStringList>

class ProfileIni;
class TLog;

struct FilterSettings {
    QString Filter;           // the filter's settings file; empty: no filter
    QString FilterDebugFile;
    bool FilterAppendDebug = false;
};

namespace ServerFilter {

// The keys Filter, FilterDebugFile (both trimmed) and FilterAppendDebug.
FilterSettings ReadSettings(const ProfileIni& ini);
// Their start-log lines, in that order ("FilterDebufFile" as operators know it).
QStringList SettingsLines(const FilterSettings& settings);

// Runs the filter over text for the file tmpName, logging into log under
// context; textCut is the most characters handed over (15,399 for SNPP,
// 15,398 for the others).
// prefix goes before each log text ("- ", the UDP server's "").
QString RunFilter(TLog& log, const QString& context, const FilterSettings& settings, const QString& tmpName,
                  const QString& text, int textCut, const QString& prefix = QStringLiteral("- "));

}  // namespace ServerFilter
