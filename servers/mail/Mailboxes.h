// The local POP3 mailboxes: folders under MailBoxes/ with a scrambled
// "password" file and a "lock" file while a session holds the mailbox. The
// password look-ups shared by the POP3 login and SMTP AUTH (exact, constant
// time), the login with its exclusive lock, the unlock, and the removal of
// locks a crash left. A name that could be no stored folder's
// (MailboxFolders::IsFileName) names no mailbox; a name finds its folder
// without regard to case (MailboxFolders).
// Nothing raises.
#pragma once

#include <QString>

#include <optional>

namespace Mailboxes {

// boxesDir ends with "/". The "password" file is believed only as a file
// the family takes as its own (OwnFolder::OpenOwnFileAt); passedOver takes
// the line of one passed over (no password then).
std::optional<QString> MailboxPassword(const QString& boxesDir, const QString& mailbox, QString* passedOver = nullptr);
bool MailboxPasswordMatches(const QString& boxesDir, const QString& mailbox, const QString& password,
                            QString* passedOver = nullptr);
// "OK" (lock made) or "Maibox Folder Not Found" (no such folder, or a name
// no folder can have), the folder's refusal line when it is there and the
// home's rule refuses it ("Folder is writable by its group - not used:
// <folder> (...; fix: ...)"), "Invalid Mailbox", the line of a "password"
// file passed over ("File is not owned by root or the service - passed
// over: <file> (...)"), "Invalid Password", "Mailbox Locked".
QString CheckMailboxLogin(const QString& boxesDir, const QString& mailbox, const QString& password);
void UnlockMailbox(const QString& boxesDir, const QString& mailbox);
// Every MailBoxes/*/lock: no session runs before the listener opens.
void RemoveStaleLocks(const QString& boxesDir);
// Equal texts, compared in time that does not depend on where they differ.
bool SameSecret(const QString& a, const QString& b);

}  // namespace Mailboxes
