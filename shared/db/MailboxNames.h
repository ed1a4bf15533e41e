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
#include <vector>

class DBObject;

namespace MailboxNames {

// zluser of the first local mailbox row (server empty) whose mailuser is
// name by the rule, in zluser order; rows of exceptOwner (compared as keys
// are, by the engine) are passed over when it is given.
std::optional<QString> LocalOwner(DBObject& db, const QString& name, const std::optional<QString>& exceptOwner = {});

// The NameKey of every mailuser of the table, local mailboxes and POP
// accounts alike.
QSet<QString> AllNameKeys(DBObject& db);

// The one owner test of a local mailbox name, for the mail page and the
// roads that store mailboxes rows of their own (the mailboxes import, the
// sync): a name belongs to one recipient, since mail to it pages the first
// owner LocalOwner finds. Loaded once from the table; a road that stores
// rows tells it each one (Take), so that two rows of one file are judged
// alike. Owners are recipient keys, compared without regard to case.
class LocalNames {
public:
    explicit LocalNames(DBObject& db);
    // Who holds name other than owner: the owner of another local mailbox of
    // that name (by MailboxFolders::NameKey), else the mailbox whose alias
    // folder the name is, unless that mailbox is owner's own (ownName; by
    // default the name of owner's stored row). nullopt: name is free for
    // owner.
    std::optional<QString> OtherOwner(const QString& name, const QString& owner,
                                      const std::optional<QString>& ownName = {}) const;
    // owner's local mailbox is now name (it has one).
    void Take(const QString& owner, const QString& name);

private:
    struct Row {
        QString owner, name;
        QString key;  // MailboxFolders::NameKey(name), folded once
    };
    std::vector<Row> rows_;  // in zluser order, as LocalOwner finds them
};

}  // namespace MailboxNames
