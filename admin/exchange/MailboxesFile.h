// The mailboxes file "mailboxes.csv": the local mailboxes and collection
// accounts with their stored (scrambled) passwords, export_mailboxes and
// import_mailboxes. A local mailbox is keyed by its owner and an empty
// server, a collection account by owner, name and server; an imported local
// mailbox gets its folder and "password" file when it lacks them, never
// through a link, as its row is read (a file the database then refuses keeps
// them). A local name the mail server refuses, or one another recipient's
// mailbox holds (MailboxNames::LocalNames, the mail page's test), is passed
// over with its log line; of two owners the file gives one name, the one
// whose key it is keeps it, wherever its row stands. A password file that cannot be written stops the
// import at its row; other failures as the exchange frame reports them.
#pragma once

#include <QString>

namespace zladmin {

void export_mailboxes(QString& folder);
void import_mailboxes(QString& folder);

}  // namespace zladmin
