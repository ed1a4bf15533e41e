// The folders an object's key names on disk: its mailbox folder under the
// database folder and its web page folder under zovera_path (none when empty).
// Every step checks the key with WebPages::IsPlainName (the mailbox with the
// mail server's name rule), touches regular files only, follows no link and
// never recurses, so no key reaches outside the object's folder. Results come
// back as return values; nothing asks or throws.
#pragma once

#include <QString>

namespace zladmin::recipients {

// The folder of a local mailbox whose row goes (a recipient or group
// deleted, RovErid unticked): its alias folders, then its files and the
// folder, a folder the operator linked emptied through the link and the
// link removed (MailboxFolders::RemoveMailbox), so that whoever takes the
// name later finds neither the old login nor the old mail. A name that is
// no folder name of its own is skipped with its line; a folder the home's
// rule refuses keeps everything, with its line in the program's log. The
// failure text ("" when done or nothing was there), for a caller's box.
QString RemoveMailboxFolder(const QString& mailbox);

// The line of a folder the home's rule refuses at key's name ("" when it
// opens or is missing), written to the program's log with the key it
// passes over: whose mailbox or alias it is cannot be read through it, so
// key gets no mailbox row, as Enable For Everyone passes it over.
QString PassedOverForFolder(const QString& key);

// zovera_path joined with the key; "" when there is none or the key is no
// plain name.
QString WebFolder(const QString& zoveraPath, const QString& key);
// Parks the page: default.htm and then index.htm moved to "disabled". False
// only when a default.htm there could not be moved; true when there is
// nothing to park.
bool ParkWebPage(const QString& zoveraPath, const QString& key);
// Brings a parked page back as default.htm and copies it to index.htm.
void UnparkWebPage(const QString& zoveraPath, const QString& key);

// The object's local mailbox row (server empty), added unless there is one
// or a refused folder stands at its name (PassedOverForFolder); a failing
// statement goes to the reporter under procedure and runs again.
void AddLocalMailbox(const QString& key, const char* procedure);
// The same tests and insert unguarded, for a caller's own transaction
// (which logs a refused folder first); raises the engine's error.
void InsertLocalMailbox(const QString& key);

}  // namespace zladmin::recipients
