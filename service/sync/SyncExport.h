// The export side of the configuration sync: the common steps every
// exporter takes (start line, its selection, an old file removed first, no
// file for no rows, one line per row whose key is not blank, the count
// line) and the copy of a pass's files into an export folder. Files appear
// whole: the writer and the copy both write a hidden name afresh (never
// through a link), sync it and rename it; a folder others may write gets no
// copies. Failures go to the service's error routine through the guard.
#pragma once

#include "shared/exchange/ExchangeColumns.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class RecordSet;

namespace zlsync {

struct SyncEnv;

struct ExportKind {
    const char* startText;  // "Exporting Carriers file: "
    const char* countText;  // " Carrier records exported"
    QString query;
    QVariantList params;
    QString keyColumn;  // a row whose key is blank is not written
    QStringList names;  // the column-names line
    // The fields of a row's line.
    std::function<QList<exchange::Field>(const RecordSet&)> line;
    // Called for every row read (written or not), e.g. to keep its id.
    std::function<void(const RecordSet&)> seen;
};

// The rows written; -1 when an old file could not be replaced.
int ExportFile(SyncEnv& env, const QString& path, const ExportKind& kind);

// The text after the last "/" (or "\") of a path.
QString FileNamePart(const QString& path);

// The ten file words in the order the copies take them.
const QStringList& ExportFileWords();

// Copies source + word + run + ".tmp" to target + word + run + ".csv" for
// every word whose file exists; a target without its final "/" gets one.
// A target others may write is refused with a log line.
void CopyExportFiles(SyncEnv& env, const QString& sourceFolder, const QString& targetFolder, qint64 run);

// The copy failure text of a file word.
QString CopyFailureText(const QString& word);

}  // namespace zlsync
