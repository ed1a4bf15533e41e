// The mailboxes rows looked up by a mailbox or alias name under the folders'
// own rule (MailboxFolders::SameName), never under the engine's collation:
// the pages' duplicate tests, the nightly purge and the mail input all ask
// here, so a name matches its row exactly when it matches its folder. The
// rows are read and compared in the program; a failing statement throws the
// ZlError of the database layer for the caller's guard.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>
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
// roads that give a mailbox a name of their own (the mailboxes import, the
// sync, the rename, Enable For Everyone): a name belongs to one recipient,
// since mail to it pages the first owner LocalOwner finds. Loaded once from
// the table; a road that stores rows tells it each one (Take), so that two
// rows of one file are judged alike. Owners are recipient keys, one key
// when their lower case is (RecipientKeys::LookupKey).
class LocalNames {
public:
    explicit LocalNames(DBObject& db);
    // Who holds name other than owner: the owner of another local mailbox of
    // that name (by MailboxFolders::NameKey), else the recipient whose claim
    // of the file being read the name is (Claim), else the mailbox whose
    // alias folder the name is, unless that mailbox is owner's own (ownName;
    // by default the name of owner's stored row). nullopt: name is free for
    // owner.
    std::optional<QString> OtherOwner(const QString& name, const QString& owner,
                                      const std::optional<QString>& ownName = {}) const;
    // The name of owner's local mailbox, stored or taken; nullopt: none.
    std::optional<QString> OwnName(const QString& owner) const;
    // owner's local mailbox is now name (it has one).
    void Take(const QString& owner, const QString& name);

    // The local mailboxes (owner, name) of a file a road is about to take
    // in, in file order, that the road would store. A name whose owner's key
    // it is belongs to that owner, whatever the file's order: another
    // owner's row of the name is the one passed over (an older import could
    // store two owners of one name, and the recipient named so is the one
    // mail to it means). Among such owners the one whose key is the name
    // letter for letter goes first, then the first in the file. Replaces the
    // claims of the file read before.
    void Claim(const std::vector<std::pair<QString, QString>>& localRows);

private:
    struct Row {
        QString owner, name;
        QString key;  // MailboxFolders::NameKey(name), folded once
    };
    std::vector<Row> rows_;  // in zluser order, as LocalOwner finds them
    QHash<QString, QString> claims_;  // NameKey of the name -> owner
};

}  // namespace MailboxNames
