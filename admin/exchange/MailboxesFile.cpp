#include "admin/exchange/MailboxesFile.h"

#include "admin/exchange/ExchangeFrame.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/DBObject.h"
#include "shared/db/MailboxNames.h"
#include "shared/db/QueryObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/exchange/ExchangeFileReader.h"
#include "shared/files/MailboxFolders.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <optional>

namespace zladmin {

using namespace exchange;

namespace {

const ColumnTable& mailboxColumns()
{
    using K = FieldKind;
    using T = Treatment;
    static const ColumnTable t({{"zluser", "zluser", K::EscapedText, T::UnescapeTrim, true, true},
                                {"mailuser", "mailuser", K::EscapedText, T::UnescapeTrim, false, true},
                                {"local_mailbox", "local_mailbox", K::YesNo, T::YesNo},
                                {"password", "password", K::EscapedText, T::Unescape},
                                {"server", "server", K::EscapedText, T::Unescape},
                                {"remove", "remove", K::YesNo, T::YesNo},
                                {"domain_mailbox", "domain_mailbox", K::EscapedText, T::Unescape},
                                {"uidl", "uidl", K::EscapedText, T::Unescape}});
    return t;
}

// A local mailbox goes by its owner; a collection account by owner, name
// and server.
QString mailboxKey(const QString& owner, const QString& name, const QString& server)
{
    return server.isEmpty() ? owner + QStringLiteral("||") : owner + QLatin1Char('|') + name + QLatin1Char('|') + server;
}

// The mailbox folder step of an imported local mailbox: its folder opened
// or made by the home's rule (a link at MailBoxes or at the mailbox's name
// the operator's is followed) and its password file written unless one is
// there. A folder the rule refuses only leaves the mailbox without its file
// (nothing is written through it); any other failure is the row's error
// (false). Either way the line says which mailbox has no password file.
bool passwordFileStep(const QString& name, const QString& scrambled)
{
    MailboxFolders::Failure failure;
    if (MailboxFolders::WritePasswordIfMissing(name, scrambled, &failure))
        return true;
    mdlZLAdmin::WriteAdminLog(QStringLiteral("Mailbox \"") + name + QStringLiteral("\" has no password file: ") +
                              failure.text);
    return failure.refused;
}

// What names a row's mailbox: its owner and name in lower case, as keys
// and names are kept, and its server (empty for a local mailbox).
struct MailboxIdentity {
    QString owner, name, server;
};
MailboxIdentity identityOf(const QStringList& fields)
{
    const ColumnTable& c = mailboxColumns();
    return {c.Decode(fields, 0).toText().toLower(), c.Decode(fields, 1).toText().toLower(), c.Decode(fields, 4).toText()};
}

// The why of a row passed over, in the program's log.
void LogRefusedMailbox(const QString& owner, const QString& name, const QString& why)
{
    LogRowRefused(QStringLiteral("Mailbox"), name + QStringLiteral("\" of \"") + owner, why);
}

}  // namespace

void export_mailboxes(QString& folder)
{
    ExportFile file;
    file.texts = {"mailboxes.csv", "Select Mailboxes Export Folder", "Exporting mailboxes", "Exporting Mailbox:",
                  "Mailboxes Table", " Mailbox records exported", QString(), "export_mailboxes"};
    file.query = QStringLiteral("SELECT * FROM [mailboxes] ORDER BY [zluser], [mailuser]");
    file.columns = mailboxColumns();
    file.rowFields = [](const RecordSet& rs) {
        QList<Field> f = mailboxColumns().RowFields(rs);
        f[0].value = f[0].value.toText().toLower();
        f[1].value = f[1].value.toText().toLower();
        return f;
    };
    RunExport(folder, file);
}

void import_mailboxes(QString& folder)
{
    std::unique_ptr<KnownKeysFor> users;
    std::optional<MailboxNames::LocalNames> names;
    KnownKeys boxes;
    ImportFile file;
    file.texts = {"mailboxes.csv", "Select Mailboxes Import Folder", "Importing Mailboxes", "Importing Mailbox:",
                  "Mailboxes Table", " Mailbox records imported", "Errors Importing Mailboxes", "import_mailboxes"};
    file.columns = mailboxColumns();
    file.errorKey = [](const QStringList& f) { return mailboxColumns().Decode(f, 0).toText().toLower(); };
    file.prepare = [&] {
        users = std::make_unique<KnownKeysFor>(KnownUsers, QStringLiteral("SELECT [user], [group] FROM [users] ORDER BY [user]"), true);
        auto rs = ExchangeDb().OpenRecordset(QStringLiteral("SELECT [zluser], [mailuser], [server] FROM [mailboxes]"));
        for (; !rs->Eof(); rs->MoveNext())
            boxes.Add(mailboxKey(rs->Fields(0).toText().toLower(), rs->Fields(1).toText().toLower(), rs->Fields(2).toText()));
        names.emplace(ExchangeDb());
        file.known = &boxes;
    };
    // The local mailboxes the file gives a name its owner's key is: each
    // such name is its owner's, whatever the file's order.
    file.scan = [&](const QString& path) {
        std::vector<std::pair<QString, QString>> local;
        ExchangeFileReader::ScanRows(path, mailboxColumns().Size(), 0, [&](const QStringList& fields) {
            const MailboxIdentity m = identityOf(fields);
            // Judged as the row itself will be: a stored name by the file-name rule.
            if (m.server.isEmpty() && (*users)->Find(m.owner) != 0 && MailboxFolders::FileNameRefusal(m.name).isEmpty())
                local.emplace_back(m.owner, m.name);
        });
        names->Claim(local);
    };
    file.build = [&](ImportRow& row) {
        const ColumnTable& c = mailboxColumns();
        const auto [owner, name, server] = identityOf(row.fields);
        const bool local = c.Decode(row.fields, 2).toCBool().value_or(false);
        const VbValue password = c.Decode(row.fields, 3);
        const QList<QPair<QString, VbValue>> values = {{"mailuser", name},
                                                       {"local_mailbox", local},
                                                       {"password", password},
                                                       {"remove", c.Decode(row.fields, 5)},
                                                       {"domain_mailbox", c.Decode(row.fields, 6)},
                                                       {"uidl", c.Decode(row.fields, 7)}};
        const bool knownOwner = (*users)->Find(owner) != 0;
        if (!knownOwner && !name.isEmpty()) {
            LogRefusedMailbox(owner, name, QStringLiteral("no such recipient"));
            return;
        }
        // A mailbox of this server stands as one folder: a name no folder of
        // its may have gets no row, no folder and no password. The file
        // carries mailboxes that exist (a backup, another home's): one an
        // older release stored as "kim@corp" comes back as it was, so the
        // rule for names typed anew does not judge it.
        if (server.isEmpty() && !name.isEmpty()) {
            if (const QString why = MailboxFolders::FileNameRefusal(name); !why.isEmpty()) {
                LogRefusedMailbox(owner, name, why);
                return;
            }
            // Mail to a name pages its first owner: a second one would take
            // the other recipient's mail.
            if (names->OtherOwner(name, owner)) {
                LogRefusedMailbox(owner, name, QStringLiteral("That mailbox name is already in use"));
                return;
            }
        }
        const QString key = mailboxKey(owner, name, server);
        const bool exists = boxes.Find(key) != 0;
        // Written while the rows are read, so that a file that cannot be
        // written ends the import at its row; a stored password file stays.
        if (knownOwner && local && MailboxFolders::IsSafeName(name))
            row.failed = !passwordFileStep(name, password.toText());
        if (exists && mdlZLAdmin::ImportOption != 1)
            return;
        QueryObject q;
        q.Clear();
        q.QueryType = exists ? 0 : 1;
        q.TableName = QStringLiteral("mailboxes");
        if (!exists) {
            q.Add(QStringLiteral("zluser"), owner);
            q.Add(QStringLiteral("server"), server);
            boxes.Add(key);
        }
        for (const auto& [column, value] : values)
            q.Add(column, value);
        if (exists) {
            q.Where = QStringLiteral("([zluser] =") + mdlDatabase::SqlText(owner) + QStringLiteral(") AND ([server] =") +
                      mdlDatabase::SqlText(server) + QLatin1Char(')');
            if (!server.isEmpty())
                q.Where += QStringLiteral(" AND ([mailuser] =") + mdlDatabase::SqlText(name) + QLatin1Char(')');
        }
        row.statements << q.Build();
        row.counted = true;
        if (server.isEmpty() && !name.isEmpty())
            names->Take(owner, name);
    };
    RunImport(folder, file);
}

}  // namespace zladmin
