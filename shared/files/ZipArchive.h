// Zip archives of old logs, shared by the scheduler's log trimming and the
// servers' daily log archive: one file added to an archive (created when
// missing). Fails by its result, with the reason in error; nothing raises.
#pragma once

#include <QString>

namespace mdlZLCommon {

// Adds one file to a zip archive (created when missing) as entryName, or as
// entryName.1, .2 ... when an entry of that name is there already. True when
// the archive was written with the new entry; error tells why not.
bool ZipAddFile(const QString& zipPath, const QString& filePath, const QString& entryName, QString& error);

}  // namespace mdlZLCommon
