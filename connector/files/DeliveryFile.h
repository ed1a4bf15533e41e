// The delivery file of a file carrier and what surrounds it: the folder and
// extension a carrier row names (refused when they would leave the folder),
// the write under a hidden temporary name renamed when complete and synced,
// the message file a sender may name for copying (only a regular file, no
// link, inside the allowed folders), and the folder's post-processing batch.
// Nothing throws: a refusal is an empty result or false with its reason.
#pragma once
#include <QString>
#include <QStringList>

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
// is no regular file, is a link, or lies outside every allowed folder.
QString AllowedMessageFile(const QString& name, const QStringList& folders);
// The batch to run after a delivery file in folder: "pstprocv.bat", else
// "pstproc.bat" (names compared without letter case); empty when neither.
QString PostProcessBatch(const QString& folder, bool& visible);

}  // namespace DeliveryFile
