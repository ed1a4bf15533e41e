// The folders an object's key names on disk: its mailbox folder under the
// database folder and its web page folder under zovera_path (none when empty).
// Every step checks the key with WebPages::IsPlainName (the mailbox with the
// mail server's name rule), touches regular files only, follows no link and
// never recurses, so no key reaches outside the object's folder. Results come
// back as return values; nothing asks or throws.
#pragma once

#include <QString>

namespace zladmin::recipients {

// Deletes the regular files of the mailbox folder (MailboxFolders) and then
// the folder when it is empty; subfolders and links stay (and so does the
// folder then).
void ClearMailboxFolder(const QString& key);

// zovera_path joined with the key; "" when there is none or the key is no
// plain name.
QString WebFolder(const QString& zoveraPath, const QString& key);
// Parks the page: default.htm and then index.htm moved to "disabled". False
// only when a default.htm there could not be moved; true when there is
// nothing to park.
bool ParkWebPage(const QString& zoveraPath, const QString& key);
// Brings a parked page back as default.htm and copies it to index.htm.
void UnparkWebPage(const QString& zoveraPath, const QString& key);

// The object's local mailbox row (server empty), added unless there is one;
// a failing statement goes to the reporter under procedure and runs again.
void AddLocalMailbox(const QString& key, const char* procedure);
// The same test and insert unguarded, for a caller's own transaction;
// raises the engine's error.
void InsertLocalMailbox(const QString& key);

}  // namespace zladmin::recipients
