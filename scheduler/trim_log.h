// Log trimming and archiving of the maintenance, one log file at a time:
// either the log is cut to its newest whole lines within log_length bytes,
// or every line before today's first line moves into yesterday's folder
// (Y2024M05D16/) and, with the zip switch on, into that folder's logs.zip.
// A file error 52..70 logs "Error trimming log: " and gives this log up; any
// other error goes to the error reporter with "Procedure: trim_log".
#pragma once

#include <QDate>
#include <QString>

namespace zlsched {

struct TrimLogSettings {
    bool ArchiveLogs = false;   // settings.ArchiveLogs
    qint32 log_length = 0;      // settings.log_length, bytes
    bool ZipLogArchive = true;  // registry Zip_Log_Archive (missing: on)
    QDate Today;                // the local date; null: the machine's today
};

// The log's name is relative to the log folder (for instance "ZLSched.log").
void trim_log(const QString& LogName, const TrimLogSettings& settings);

// "Y" yyyy "M" mm "D" dd "/" of the day before today.
QString ArchiveFolderName(const QDate& today);


}  // namespace zlsched
