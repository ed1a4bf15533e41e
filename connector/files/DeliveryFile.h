// The delivery file of a file carrier and what surrounds it: the folder and
// extension a carrier row names (refused when they would leave the folder),
// the write under a hidden temporary name renamed when complete and synced,
// the message file a sender may name for copying (only a regular file, no
// link, inside the allowed folders), and the folder's post-processing batch.
// Nothing throws: a refusal is an empty result or false with its reason.
#pragma once
#include <QString>
#include <QStringList>

#include <functional>

namespace DeliveryFile {

// The trimmed phone_number with one "/" after it; empty when it names no
// absolute folder (an empty or relative one would write into the working
// folder).
QString Folder(const QString& phoneNumber);
// The trimmed modem_settings, appended to the name as it stands; false when
// it holds "/", "\" or NUL and so would leave the folder.
bool ExtensionValid(const QString& extension);
// Writes bytes as path through a temporary name in the same folder that
// starts with "." and does not end in the extension (so a watcher of the
// pattern never sees half a file), synced, then renamed. False with the
// reason when any step fails; no temporary file is left.
bool Write(const QString& path, const QByteArray& bytes, QString& reason);
// The folders a message file may come from: the drop-file folder and the
// ";"-separated folders of the registry value Message_File_Folders.
QStringList AllowedFolders(const QString& asciiPath);
// The canonical path of the message file that name gives, or empty when it
// is no regular file, is a link, or lies outside every allowed folder (an
// empty folder allows nothing).
QString AllowedMessageFile(const QString& name, const QStringList& folders);
// That file opened for reading inside the allowed folder as judged: along
// its canonical path, each level opened inside the one before and none
// through a link (OutsideFiles::OpenResolved), so a level swapped for a
// link after the look is never followed. The descriptor (the caller's to
// close), path its canonical path; -1 with path empty when the look refuses
// it, -1 with path set (errno) when it could not be opened so.
int OpenAllowedMessageFile(const QString& name, const QStringList& folders, QString& path);
// The same file read whole: its canonical path, or empty (bytes empty) when
// it is refused or could not be opened or read.
QString ReadAllowedMessageFile(const QString& name, const QStringList& folders, QByteArray& bytes);
// Test seam: runs between the look and the open, given the canonical path.
extern std::function<void(const QString& path)> BetweenLookAndOpen;
// The batch to run after a delivery file in folder: "pstprocv.bat", else
// "pstproc.bat" (names compared without letter case); empty when neither.
QString PostProcessBatch(const QString& folder, bool& visible);

}  // namespace DeliveryFile
