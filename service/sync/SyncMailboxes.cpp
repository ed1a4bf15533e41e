// The mailboxes kind: every mailboxes row travels with the recipients and
// groups. A local mailbox is the owner's one row with an empty server, a
// collection account the owner's row for a name on a remote server; the
// import matches each by that identity, so no update gives two accounts one
// name and no account is stored twice; a local name another recipient's
// mailbox holds is passed over with its line, as the mail page refuses it,
// and of two owners a file gives one name, the one whose key it is keeps it.
// Only the table changes: folders are the mail server's and the
// administration's.
#include "service/sync/SyncExport.h"
#include "service/sync/SyncExporters.h"
#include "service/sync/SyncItems.h"
#include "service/sync/SyncKinds.h"
#include "shared/db/DBObject.h"
#include "shared/db/MailboxNames.h"
#include "shared/db/RecordSet.h"
#include "shared/exchange/ExchangeFileReader.h"
#include "shared/text/mdlZLCommonText.h"

#include <optional>

namespace zlsync {

namespace {

using exchange::FieldKind;

const QStringList& mailboxNames()
{
    static const QStringList names = {QStringLiteral("zluser"),   QStringLiteral("mailuser"),
                                      QStringLiteral("local_mailbox"), QStringLiteral("password"),
                                      QStringLiteral("server"),   QStringLiteral("remove"),
                                      QStringLiteral("domain_mailbox"), QStringLiteral("uidl")};
    return names;
}

// The list's name of a mailbox: its owner and server; the value its name.
QString slotName(const QString& owner, const QString& server) { return owner + QLatin1Char('|') + server; }

class Mailboxes : public ImportKind {
public:
    explicit Mailboxes(ImportPass& pass) : pass_(pass)
    {
        pass.Guarded(
            [&] {
                auto rs = pass.env.db.OpenRecordset(
                    QStringLiteral("SELECT \"zluser\", \"mailuser\", \"server\" FROM \"mailboxes\""
                                   " ORDER BY \"zluser\", \"mailuser\""));
                for (; !rs->Eof(); rs->MoveNext())
                    remember(rs->Fields(0).toText(), rs->Fields(2).toText(), rs->Fields(1).toText());
                names_.emplace(pass.env.db);
            },
            nullptr);
        pass.Yield();
    }
    const char* Pattern() const override { return "mailboxes*.csv"; }
    const char* ImportingText() const override { return "Importing Mailboxes file: "; }
    const char* StatsText() const override { return "Mailbox import stats: "; }
    int Fields() const override { return 8; }
    bool IsHeader(const QStringList& f) const override
    {
        return f[0].trimmed().toLower() == QLatin1String("zluser") ||
               f[1].trimmed().toLower() == QLatin1String("mailuser");
    }
    void BeginFile() override { fileKeys_.Clear(); }
    // The local mailboxes the file gives a name its owner's key is: each
    // such name is its owner's, whatever the file's order.
    void ScanFile(const QString& path, const struct stat& st) override
    {
        if (!names_)
            return;
        std::vector<std::pair<QString, QString>> local;
        exchange::ExchangeFileReader::ScanRows(
            path, Fields(), KeyField(),
            [&](const QStringList& f) {
                // As Row takes them, the key trimmed as the pass trims it.
                const QString owner = mdlZLCommon::UnescapeText(mdlZLCommon::TrimWhitespace(f[0])).toLower();
                const QString name = mdlZLCommon::UnescapeText(f[1]).toLower();
                if (mdlZLCommon::UnescapeText(f[4]).isEmpty() && pass_.users.Find(owner) >= 0 &&
                    MailboxNameAllowed(name, true))
                    local.emplace_back(owner, name);
            },
            &st);
        names_->Claim(local);
    }
    bool RemovalRuns(const FileCounts&) const override { return pass_.settings.PeopleRemove(); }

    void Row(QStringList& f, FileCounts& counts) override
    {
        const QString owner = mdlZLCommon::UnescapeText(f[0]).toLower();
        const QString name = mdlZLCommon::UnescapeText(f[1]).toLower();
        const QString server = mdlZLCommon::UnescapeText(f[4]);
        if (pass_.users.Find(owner) < 0)
            return;
        fileKeys_.Add(slotName(owner, server), VbValue(name));
        if (!MailboxNameAllowed(name, server.isEmpty())) {
            pass_.Log(QStringLiteral("Mailbox name refused - row skipped: ") + name);
            return;
        }
        // Mail to a local name pages its first owner: a second owner would
        // take the other recipient's mail.
        const bool local = server.isEmpty();
        if (local && !name.isEmpty() && (!names_ || names_->OtherOwner(name, owner))) {
            pass_.Log(QStringLiteral("Mailbox name refused - row skipped: ") + name +
                      QStringLiteral(" (That mailbox name is already in use)"));
            return;
        }
        RowValues row;
        row.add(QStringLiteral("zluser"), owner);
        row.add(QStringLiteral("mailuser"), name);
        row.add(QStringLiteral("local_mailbox"), FlagValue(f[2]));
        row.add(QStringLiteral("password"), mdlZLCommon::UnescapeText(f[3]));
        row.add(QStringLiteral("server"), server);
        row.add(QStringLiteral("remove"), FlagValue(f[5]));
        row.add(QStringLiteral("domain_mailbox"), mdlZLCommon::UnescapeText(f[6]));
        row.add(QStringLiteral("uidl"), mdlZLCommon::UnescapeText(f[7]));
        const SyncSettings& s = pass_.settings;
        const QString slot = slotName(owner, server);
        const int known = local ? known_.Find(slot) : known_.FindPair(slot, name);
        if (known >= 0) {
            if (!UpdatesKnown(s.recipientsType) && !UpdatesKnown(s.groupsType))
                return;
            ++counts.updated;
            RowValues where;
            where.add(QStringLiteral("zluser"), stored_[size_t(known)].owner);
            row.values[0] = stored_[size_t(known)].owner;  // the stored owner keeps its letters
            where.add(QStringLiteral("server"), stored_[size_t(known)].server);
            if (!local)
                where.add(QStringLiteral("mailuser"), known_.Value(known).toText());
            UpdateRow(pass_.env.db, QStringLiteral("mailboxes"), row, where);
            // A later file's removal names the row by what it holds now.
            if (local)
                known_.SetValue(known, VbValue(name));
        } else if (InsertsNew(s.recipientsType) || InsertsNew(s.groupsType)) {
            ++counts.added;
            remember(owner, server, name);
            InsertRow(pass_.env.db, QStringLiteral("mailboxes"), row);
        } else {
            return;
        }
        if (local && !name.isEmpty())
            names_->Take(owner, name);
    }

    // Only local mailboxes go; collection accounts are never removed. A
    // local mailbox is its owner's one row, so one the file holds under
    // another name (updated to it, or refused) is no absent row.
    void RemoveAbsent(FileCounts& counts) override
    {
        for (int i = 0; i < known_.Slots(); ++i) {
            if (!known_.Alive(i) || !stored_[size_t(i)].server.isEmpty() || fileKeys_.Find(known_.Name(i)) >= 0)
                continue;
            const QString owner = stored_[size_t(i)].owner, name = known_.Value(i).toText();
            known_.Remove(i);
            // Counted as the table took it: a row another program removed
            // meanwhile is no deletion of this pass.
            pass_.Guarded(
                [&] {
                    pass_.env.db.Execute(QStringLiteral("DELETE FROM \"mailboxes\" WHERE (\"zluser\" = ?)"
                                                        " AND (\"mailuser\" = ?) AND (\"server\" = '')"),
                                         -1, {owner, name});
                    if (pass_.env.db.RecordsAffected() > 0)
                        ++counts.deleted;
                },
                &counts);
            pass_.KeepAlive();
        }
    }

private:
    // The owner and server of each entry as stored, which the statements name.
    struct Stored {
        QString owner, server;
    };
    void remember(const QString& owner, const QString& server, const QString& name)
    {
        known_.Add(slotName(owner, server), VbValue(name));
        stored_.push_back({owner, server});
    }

    ImportPass& pass_;
    // Unloaded when the table could not be read: no local name is taken then.
    std::optional<MailboxNames::LocalNames> names_;
    SyncKeys known_, fileKeys_;
    std::vector<Stored> stored_;
};

}  // namespace

std::unique_ptr<ImportKind> MailboxesKind(ImportPass& pass) { return std::make_unique<Mailboxes>(pass); }

void ExportMailboxes(SyncEnv& env, const QString& path)
{
    ExportFile(env, path,
               {"Exporting Mailboxes file: ", " Mailbox records exported",
                QStringLiteral("SELECT \"zluser\", \"mailuser\", \"local_mailbox\", \"password\", \"server\", \"remove\","
                               " \"domain_mailbox\", \"uidl\" FROM \"mailboxes\" ORDER BY \"zluser\", \"mailuser\""),
                {}, QStringLiteral("zluser"), mailboxNames(),
                [](const RecordSet& rs) {
                    return QList<exchange::Field>{
                        {FieldKind::EscapedText, VbValue(rs.Fields(0).toText().toLower())},
                        {FieldKind::EscapedText, VbValue(rs.Fields(1).toText().toLower())},
                        {FieldKind::YesNo, rs.Fields(2)},
                        {FieldKind::EscapedText, VbValue(rs.Fields(3).toText())},
                        {FieldKind::EscapedText, VbValue(rs.Fields(4).toText())},
                        {FieldKind::YesNo, rs.Fields(5)},
                        {FieldKind::EscapedText, VbValue(rs.Fields(6).toText())},
                        {FieldKind::EscapedText, VbValue(rs.Fields(7).toText())}};
                },
                {}});
}

}  // namespace zlsync
