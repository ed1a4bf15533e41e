// The walk through the exchange files an archive start merges: one kind's
// files in the folder (regular files that have stood still), oldest first,
// each read into one transaction and deleted once it committed. A file of
// another version, or one its reader stopped in, is named in a box and
// renamed "<name>.bad" (never over a file of that name: ".bad.1" ... then)
// with nothing of it kept, so it does not come back at every start; one that
// cannot be renamed is named in a box too; a file the database refuses leaves no row and no known key
// behind and stays.
#pragma once

#include "shared/exchange/ExchangeFileReader.h"
#include "shared/exchange/KnownKeys.h"
#include "shared/files/OutsideFiles.h"
#include "shared/text/VbValue.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include <sys/stat.h>

namespace zladmin {

// The folder's files whose name begins with prefix and ends ".csv" (any
// letter case: they come from other installations; hidden ones, a writer's
// temporaries, left out), oldest first, equal times in the listing's order.
// Only regular files (no link) are listed, and only once they have stood
// still: the first look at a file is followed by a second at least two
// seconds later (the program waits for it); one still changing is left for
// the next start. Each file comes with the look that listed it: the file
// read is that very one.
struct ArchiveFile {
    QString path;
    struct stat st;
};
using ArchiveFileList = QList<ArchiveFile>;
ArchiveFileList ArchiveFiles(const QString& folder, const QString& prefix);
// The looks of the archive imports, one memory for the program's run.
OutsideFiles::StandStill& ArchiveStillness();

// Reads the rows of one opened file (numbered from 1) inside its
// transaction; false when the reading stopped before the file's end (a row
// cut short or without its key).
using ArchiveRows = std::function<bool(exchange::ExchangeFileReader& reader, int fileNumber)>;

// Every file through rows; the key lists the caller keeps are dropped back
// to where they stood before a file the database refused.
void ImportArchiveFiles(const ArchiveFileList& files, const QList<exchange::KnownKeys*>& lists, const ArchiveRows& rows);

// A number field of an archive file: the number (whole ones as whole
// numbers), Null for the null marker; none when it is no number or one its
// whole-number column cannot hold, which passes the row over.
std::optional<VbValue> ArchiveNumberField(const QString& field);

}  // namespace zladmin
