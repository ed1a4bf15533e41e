// The folders an object's key names on disk: its mailbox folder under the
// database folder and its web page folder under zovera_path. Every step first
// passes the key through WebPages::IsPlainName (the mailbox through the
// mail server's own name rule), touches regular files only,
// follows no link and never recurses, so no key can reach a file outside the
// object's own folder. An empty zovera_path means no web folder. Results are
// reported by the return value; nothing here asks or throws (the mailbox
// row's statements go to the reporter).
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

}  // namespace zladmin::recipients
