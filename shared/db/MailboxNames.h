// The mailboxes rows looked up by a mailbox or alias name under the folders'
// own rule (MailboxFolders::SameName), never under the engine's collation:
// the pages' duplicate tests, the nightly purge and the mail input all ask
// here, so a name matches its row exactly when it matches its folder. The
// rows are read and compared in the program; a failing statement throws the
// ZlError of the database layer for the caller's guard.
#pragma once

#include <QSet>
#include <QString>

#include <optional>

class DBObject;

namespace MailboxNames {

// zluser of the first local mailbox row (server empty) whose mailuser is
// name by the rule, in zluser order; rows of exceptOwner (compared as keys
// are, by the engine) are passed over when it is given.
std::optional<QString> LocalOwner(DBObject& db, const QString& name, const std::optional<QString>& exceptOwner = {});

// The NameKey of every mailuser of the table, local mailboxes and POP
// accounts alike.
QSet<QString> AllNameKeys(DBObject& db);

}  // namespace MailboxNames
