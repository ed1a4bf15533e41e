// The server's connection file of a folder (SqlServerConnectionString.txt of
// the database folder, or of the archive folder): its text names the server
// every program of the family logs into, and what stands there says which
// engine holds the database. So it is believed only as a file the family
// takes as its own (OwnFolder's rule, inside its folder, never through a
// link). Read is the one answer to "is there a connection file, and what
// does it say" for every program and page:
// - none there: the folder's SQLite file;
// - a text that is empty or blanks only: the SQLite file too, with a line;
// - any other text: the server it names, the keys it leaves out libpq's own;
// - one of ours that cannot be read, or whose text libpq would take only in
//   part (a NUL in it, more than 16 MiB of it): the server, whose open then
//   fails with the system's error or that line (its defaults would name a
//   server nobody chose);
// - one that stands there and the rule passes over: no database at all,
//   never the SQLite file in its place; its line names the file.
// Before any of these, the folder: one that is there and that the rule
// refuses or this account may not open holds nothing for it, neither file,
// and is named as the folder with its own cause.
// The name is found in any case; the exact spelling first where several
// stand there. Nothing here throws but ServerDatabase and ThrowRefused.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ConnectionFile {

enum class Look { Missing, Taken, Blank, PassedOver, Unreadable };

// The folder itself, judged before any file in it: a folder that is not
// there, that the rule refuses, or that this account may not open holds no
// file for it (Look stays Missing), and says so as the folder.
// Unopenable is a folder that will not mend itself (the walk failed with
// EACCES, EPERM, ENOTDIR, ELOOP or ENAMETOOLONG); Unreachable one that
// cannot be reached now for any other error (EIO, ESTALE, ENOTCONN,
// ETIMEDOUT of a network or FUSE mount that does not answer): it is taken
// as a missing folder is, a start that needs it ending into the restart,
// with its own line.
enum class Folder { Open, Missing, Refused, Unopenable, Unreachable };

// True for an error of the folder's walk that no retry mends (Unopenable);
// false for one that may pass (Unreachable).
bool FolderErrorLasts(int err);

struct Reading {
    Folder folder = Folder::Open;
    // Refused: the rule's line with its owner, mode and fix ("Folder ... -
    // not used: <path> (owner ..., mode ...; fix: ...)"); Unopenable and
    // Unreachable: the folder with the system's cause ("Folder cannot be
    // opened (Permission denied) - not used: <path>").
    QString folderLine;
    // Unopenable and Unreachable: the system's error.
    int folderError = 0;
    Look look = Look::Missing;
    // The file's path as spelt in its folder (the exact name where none is).
    QString path;
    // The whole text of a file taken (Taken, Blank).
    QString text;
    // PassedOver: the rule's line ("File ... - passed over: ... (owner ...,
    // mode ...; fix: ...)"); Blank: the line that says the SQLite file is
    // used; Unreadable for what it holds (a NUL, more than 16 MiB): the line
    // that says so.
    QString line;
    // Unreadable: the system's error.
    int error = 0;
    // The folder's database is the server's.
    bool Server() const { return look == Look::Taken || look == Look::Unreadable; }
    // The folder's database is none: the file stands there and is not ours.
    bool Refused() const { return look == Look::PassedOver; }
    // The folder stands there and holds nothing for this account: refused
    // by the rule or not to be opened (Folder::Refused, Folder::Unopenable).
    // A folder that cannot be reached now is not one of these: it is taken
    // as a missing one (FolderUnreachable).
    bool FolderHoldsNothing() const { return folder == Folder::Refused || folder == Folder::Unopenable; }
    // The folder cannot be reached now: what a missing folder gets, and its
    // line (folderLine) where anything is said.
    bool FolderUnreachable() const { return folder == Folder::Unreachable; }
};

// The tests' way to a folder whose walk fails with err (no disk fails on
// demand); 0 ends it. Read then takes every folder as not opened for err.
void SetFolderErrorForTest(int err);

QString Name();
// The file's path in folder: the name as it is spelt there, in any case.
QString PathIn(const QString& folder);
// What folder holds at the name. With logOnce the line of a file passed
// over or blank goes to the program's log, once, and again only when what
// stands there changes (every program opens its database again and again).
Reading Read(const QString& folder, bool logOnce = true);
// True when folder's database is the server's (Reading::Server).
bool Present(const QString& folder);
// The folder's SQLite file as every look and open takes it: zephlink.mdb
// (the name in any case) as a regular file; a link there is followed only
// when it is the operator's (root's or ours: the folder is held to the
// rule already) to a regular file in a folder held to the same rule, and
// then path is that file, which the engine opens. A link of another
// account's, or one into a folder that holds nothing for this account, is
// passed over: not found, its line (logged once with log).
struct SqliteLook {
    bool found = false;
    // The file to open when found; else the name as spelt in the folder.
    QString path;
    QString line;
};
SqliteLook SqliteFile(const QString& folder, bool logOnce = true);
// True when folder holds a database to open: the server's, else its SQLite
// file (SqliteFile) where the folder holds anything for this account and
// no connection file is passed over.
bool DatabaseIn(const QString& folder);
// The line of what refuses every open of folder's database and does not
// mend itself: the folder refused or not to be opened, its connection file
// passed over, or a link at its SQLite file passed over. Empty otherwise (a
// folder or file missing included).
QString RefusalIn(const QString& folder);
// True for the server, false for the SQLite file; a folder that holds
// nothing for this account and a file passed over open neither (ThrowRefused),
// nor does a folder that cannot be reached now (its error, with its line).
bool ServerDatabase(const QString& folder);
// The error a folder that holds nothing or a file passed over gives an
// open: 70 with the folder's line and the folder as its source, else 70
// with the file's line and its path.
[[noreturn]] void ThrowRefused(const Reading& reading);

// ---- The connection page's writer -----------------------------------------
// Each returns "" when done, else the path concerned and the reason (a
// folder that cannot be used: its own line, Read's folderLine); the names
// of the other spellings it removed go to *removed (their paths).
// The file as the whole of bytes under the exact name, made afresh inside
// the folder (0640, synced, renamed over the name: no reader sees half a
// text, a link there is replaced, never written through), then every other
// spelling of the name removed, so that no hand-made one stays in force.
QString Write(const QString& folder, const QByteArray& bytes, QStringList* removed);
// Every spelling removed (a missing folder holds none).
QString RemoveAll(const QString& folder, QStringList* removed);
// The exact name made read-only (0440) through the descriptor the rule
// opened it by, never by its path; true when done or nothing is there.
bool MakeReadOnly(const QString& folder);

}  // namespace ConnectionFile
