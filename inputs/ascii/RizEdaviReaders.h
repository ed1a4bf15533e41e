// The readers and hand-over writers of the ASCII interface's main window:
// the drop-file pass, the watched-folder scan with its pattern engine, the
// desktop hand-over by registry entries and by window messages, and the
// publication under the desktop hand-over key. Each takes the window's
// working state; failures go to the program's error handler as each
// procedure's comment says, and none leaves an exception to its caller.
#pragma once

#include "inputs/ascii/RizEdaviState.h"
#include "shared/input/InputFiles.h"

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

namespace RizEdavi {

// ---- Drop files -------------------------------------------------------------

// One pass over the polled folder: at most 100 ".asc" files, oldest first,
// for at most 10 seconds, not across midnight and no further file once the
// stop is asked for. True when the listing
// found at least one drop file.
bool check_for_messages(RizEdaviState& state);

// The source name of a file: its name without the last extension (drop
// files: without ".asc"), ".", and the next sequence value modulo 1000.
QString SourceNameOf(const QString& fileName, bool dropFile);
// The key of the undeletable set and the polled-folder listing (case-blind
// name order, at most limit, oldest first, never a symbolic link).
using InputFiles::FileIdentity;
using InputFiles::ListByAge;
// Logs "Symbolic link left alone: <path>" once per link for the run.
void LogLinksOnce(RizEdaviState& state, const QStringList& links);
// Moves the file at path into the polled folder's bad/ as name (3 tries,
// 0.5 s apart), relative to bad/ as opened (see OpenSubfolder).
bool MoveToBadFolder(RizEdaviState& state, const QString& path, const QString& name);
// Hidden files (leading ".") matching pattern lose the dot when that name is
// free, and get owner write; hidden links are left as they are.
void UnhideFiles(const QString& folder, const QString& pattern);
// The same inside the folder open at dir (a watched folder as the scan
// opened it), every rename and mode change made there.
void UnhideFilesAt(int dir, const QString& pattern);
// Drop files (".asc", any case, not hidden) whose names are not UTF-8 (an
// older tool's or a share's Latin-1) take the name those bytes have in
// Windows-1252, as outside text does, or that name with ".<n>" before
// ".asc" when it is taken, so the listing sees them; each rename is logged
// with the old name's bytes escaped ("\xf6"), a failure once for the run.
void RenameUndecodableNames(RizEdaviState& state, const QString& folder);
// A drop file's name as bytes, shown for a log line: bytes outside printable
// ASCII, and the backslash, as "\xhh".
QString EscapedName(const QByteArray& name);

// ---- Watched folders and pattern rules ----------------------------------------

// One asciitable row: whose files, where, and how they are read.
struct WatchRow {
    QString user;
    QString frm;
    QString fpath;
    QString fname;
    qint32 file_type = 0;
};

// Every asciitable row, taken in one statement so that a pass works on the
// table as one commit left it (errors: "Procedure: scan_for_files").
QList<WatchRow> ReadWatchRows(DBObject& db);

// One pass over every asciitable row (errors: "Procedure: scan_for_files";
// the scan goes on with the next statement and the file goes to bad/).
void scan_for_files(RizEdaviState& state);
// At the stop: each watched file whose offset record could still not be
// written for a cause that passes, with what of it a start may page again
// ("Offset file not written by the stop (<cause>): <file>.ptr - ...").
void SayUnwrittenRecords(const RizEdaviState& state);

// Cuts the first record out of text, queues it and returns the characters
// it used up, 0 when the text holds no complete record.
qint32 ProcessInput(RizEdaviState& state, const QString& text, const QString& sourcePath);

// The lookup substitution of one field (module 11, 12 or 13): true when the
// value changed.
bool ApplyLookup(RizEdaviState& state, int module, QString& value);

// ---- Desktop hand-over ----------------------------------------------------------

void UpdateIntegrationSettings(RizEdaviState& state);
void UpdateIntegrationRunning(RizEdaviState& state, qint32 running);
void UpdateIntegrationRecipients(RizEdaviState& state);
void UpdateIntegrationGroups(RizEdaviState& state);
// $ZEPHLINK_HOME/run/TessarinIsRunning, held (flock) while Running is 1.
QString RunningEventPath();

// One pass over Messages (5 seconds; every second complete entry).
void check_registry(RizEdaviState& state);

// The window "GET ASCII": listen (socket mode 0660) / close.
bool HookCopyData(RizEdaviState& state);
void UnhookCopyData(RizEdaviState& state);
// A WM_COPYDATA block: its first 255 bytes up to a NUL; "beepsend " texts
// (any case, at least 10 characters) are queued without the command word.
void ReceiveWM(RizEdaviState& state, const QByteArray& data);
// One pass over wm_list (5 seconds).
void check_wm_list(RizEdaviState& state);

}  // namespace RizEdavi
