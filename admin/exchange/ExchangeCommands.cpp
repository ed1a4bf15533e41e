/*
 * Registers the exchange commands under their names and runs the whole set in one fixed order.
 * export_all and import_all do not call the parts directly: they join a prefix to each name in
 * ExchangeOrder and look the result up, so RegisterExchangeCommands has to have run before they
 * can do anything. import_all also loads shared key lists before the first part and releases them
 * after the last. ExchangeSummary is cleared before the parts run and shown once they are done.
 */
#include "admin/exchange/ExchangeCommands.h"

#include "admin/exchange/ArchivedPeople.h"
#include "admin/exchange/CarriersFile.h"
#include "admin/exchange/ConnectorsFile.h"
#include "admin/exchange/ExchangeFrame.h"
#include "admin/exchange/GroupsFile.h"
#include "admin/exchange/ImportArchivedCarriers.h"
#include "admin/exchange/MessagesFile.h"
#include "admin/exchange/MailboxesFile.h"
#include "admin/exchange/SecurityFile.h"
#include "admin/exchange/SettingsFile.h"
#include "admin/exchange/SmallFiles.h"
#include "admin/exchange/TemplatesFile.h"
#include "admin/exchange/UsersFile.h"
#include "admin/messages/frmExportMessages.h"
#include "admin/shell/frmOverwrite.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/tree/TreeRegistry.h"
#include "database/AdminShell.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCoreApplication>

namespace zladmin {

const QStringList& ExchangeOrder()
{
    // Each entry is the tail of a command name: "users" stands for "export_users" and
    // "import_users". An entry must match the registered name exactly, or the part is silently
    // left out.
    static const QStringList order = {"settings",  "security", "connectors", "carriers", "users",
                                      "groups",    "display_groups", "messages", "asciitable", "oncall",
                                      "ahm",       "mailboxes", "lookup",     "templates"};
    return order;
}

namespace {

// Runs a command of the set with the folder; one not built in is passed over.
void runPart(const QString& name, const QString& folder)
{
    // A fresh copy for each part, since the procedures take the folder by reference and a change
    // made by one must not reach the next.
    QString f = folder;
    if (tree::FolderProcedureKnown(name))
        tree::RunFolderProcedure(name, f);
}

// Each list is replaced by a new one before loading, so nothing from an earlier run remains in it.
void loadKnownKeys()
{
    DBObject& db = ExchangeDb();
    KnownCarriers = std::make_unique<exchange::KnownKeys>();
    KnownCarriers->Load(db, QStringLiteral("SELECT [carrier] FROM [carriers] ORDER BY [carrier]"));
    KnownUsers = std::make_unique<exchange::KnownKeys>();
    KnownUsers->Load(db, QStringLiteral("SELECT [user], [group] FROM [users] ORDER BY [user]"), true);
    // Memberships are loaded as pairs, because neither the group nor the user alone identifies a
    // row.
    KnownMemberships = std::make_unique<exchange::KnownKeys>();
    KnownMemberships->Load(db, QStringLiteral("SELECT [group], [user] FROM [groups] ORDER BY [group], [user]"), true);
    KnownMailboxes = std::make_unique<exchange::KnownKeys>();
    KnownMailboxes->Load(
        db, QStringLiteral("SELECT [zluser], [mailuser] FROM [mailboxes] WHERE ([server] = '' ) ORDER BY [zluser], [mailuser]"),
        true);
}

// Carriers, users and the rest can change once the set is done, so a list kept longer would no
// longer match the database.
void releaseKnownKeys()
{
    KnownCarriers.reset();
    KnownUsers.reset();
    KnownMemberships.reset();
    KnownMailboxes.reset();
}

}  // namespace

// With an empty folder the user is asked for both folder and message mode, and messageMode is
// ignored. With a folder given nothing is asked: -1 stands for mode 3, and other values are used
// as they are.
void export_all(QString& folder, int messageMode)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    bool alone = false;
    if (folder.isEmpty()) {
        // folder is a reference, so the caller also sees the folder chosen here, or an empty one
        // after a cancel.
        folder = BrowseExchangeFolder(QStringLiteral("Select Export Folder"));
        if (folder.isEmpty())
            return;
        frmExportMessages dialog;
        dialog.Load();
        Prompt().RunModal(dialog);
        // The dialog leaves its answer in the shared option, not in a return value.
        messageMode = mdlZLAdmin::ExportMessagesOption;
        alone = true;
    } else if (messageMode == -1) {
        messageMode = 3;
    }
    // A mode of 0 or less stops the whole export, not just the messages. Mode 1 exports everything
    // but messages, and from 2 up messages are included.
    if (messageMode <= 0)
        return;
    // Written back so that a mode given by the caller also stands in the shared option while the
    // parts run.
    mdlZLAdmin::ExportMessagesOption = messageMode;
    ExchangeSummary.clear();
    for (const QString& part : ExchangeOrder()) {
        // Messages go only when the mode asks for some.
        if (part == QLatin1String("messages") && messageMode <= 1)
            continue;
        runPart(QStringLiteral("export_") + part, folder);
    }
    CurrentAdminShell().HideWait();
    // Only a user who was asked for the folder gets the closing box; a caller that named one is
    // not held up by it.
    if (alone)
        MsgBox(ExchangeSummary, ZlButtons::OK, QStringLiteral("Export Complete"));
}

void import_all()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    const QString folder = BrowseExchangeFolder(QStringLiteral("Select Import Folder"));
    if (folder.isEmpty())
        return;
    {
        // The inner block destroys the dialog before the wait text appears and the import starts.
        frmOverwrite dialog;
        dialog.Load();
        Prompt().RunModal(dialog);
    }
    // An option below 1 ends the import before any key is loaded or any part has run.
    if (mdlZLAdmin::ImportOption < 1) {
        CurrentAdminShell().HideWait();
        return;
    }
    CurrentAdminShell().ShowWait(QStringLiteral("Preparing Import"));
    // The set's own steps pass over their failures.
    SkipFailure([] { loadKnownKeys(); });
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ExchangeSummary.clear();
    // Each part has its own SkipFailure: if security fails, connectors and the rest still run, and
    // the key lists are still released afterwards.
    for (const QString& part : ExchangeOrder())
        SkipFailure([&] { runPart(QStringLiteral("import_") + part, folder); });
    releaseKnownKeys();
    CurrentAdminShell().HideWait();
    MsgBox(ExchangeSummary, ZlButtons::OK, QStringLiteral("Import Complete"));
}

void RegisterExchangeCommands()
{
    // The initializer of a static local runs once, so calling this function again registers
    // nothing a second time.
    static const bool done = [] {
        // With no folder the 0 is only a filler, as export_all then takes the mode from its
        // dialog. With a folder the mode last set in the shared option applies.
        RegisterExchange(QStringLiteral("export_all"),
                         [](QString& folder) { export_all(folder, folder.isEmpty() ? 0 : mdlZLAdmin::ExportMessagesOption); });
        // A name that is already registered keeps its handler. import_all goes in both as a
        // command and as a folder procedure, and the latter ignores the folder it is given,
        // because import_all asks for its own.
        if (!tree::CommandKnown(QStringLiteral("import_all")))
            tree::RegisterCommand(QStringLiteral("import_all"), [] { import_all(); });
        if (!tree::FolderProcedureKnown(QStringLiteral("import_all")))
            tree::RegisterFolderProcedure(QStringLiteral("import_all"), [](QString&) { import_all(); });
        if (!tree::FolderProcedureKnown(QStringLiteral("ImportArchivedCarriers")))
            tree::RegisterFolderProcedure(QStringLiteral("ImportArchivedCarriers"), ImportArchivedCarriers);
        // The archive imports are registered as folder procedures only. They are not in
        // ExchangeOrder, so import_all does not run them.
        for (const auto& [name, procedure] :
             {std::pair{"ImportArchivedRecipients", &ImportArchivedRecipients},
              std::pair{"ImportArchivedGroups", &ImportArchivedGroups},
              std::pair{"ImportArchivedMessages", &ImportArchivedMessages}})
            if (!tree::FolderProcedureKnown(QLatin1String(name)))
                tree::RegisterFolderProcedure(QLatin1String(name), procedure);
        RegisterExchange(QStringLiteral("export_settings"), export_settings);
        RegisterExchange(QStringLiteral("import_settings"), import_settings);
        RegisterExchange(QStringLiteral("export_templates"), export_templates);
        RegisterExchange(QStringLiteral("import_templates"), import_templates);
        RegisterExchange(QStringLiteral("export_connectors"), export_connectors);
        RegisterExchange(QStringLiteral("import_connectors"), import_connectors);
        RegisterExchange(QStringLiteral("export_security"), export_security);
        RegisterExchange(QStringLiteral("import_security"), import_security);
        const std::pair<const char*, void (*)(QString&)> small[] = {
            {"export_ahm", export_ahm},           {"import_ahm", import_ahm},
            {"export_oncall", export_oncall},     {"import_oncall", import_oncall},
            {"export_asciitable", export_asciitable}, {"import_asciitable", import_asciitable},
            {"export_lookup", export_lookup},     {"import_lookup", import_lookup},
        };
        for (const auto& [name, command] : small)
            RegisterExchange(QLatin1String(name), command);
        RegisterExchange(QStringLiteral("export_mailboxes"), export_mailboxes);
        RegisterExchange(QStringLiteral("import_mailboxes"), import_mailboxes);
        RegisterExchange(QStringLiteral("export_carriers"), export_carriers);
        RegisterExchange(QStringLiteral("import_carriers"), import_carriers);
        RegisterExchange(QStringLiteral("export_users"), export_users);
        RegisterExchange(QStringLiteral("import_users"), import_users);
        // export_pininfo and import_users_simple are not in ExchangeOrder either, so they run only
        // when called by name. The second takes no folder and is therefore a plain command.
        RegisterExchange(QStringLiteral("export_pininfo"), export_pininfo);
        if (!tree::CommandKnown(QStringLiteral("import_users_simple")))
            tree::RegisterCommand(QStringLiteral("import_users_simple"), [] { import_users_simple(); });
        RegisterExchange(QStringLiteral("export_groups"), export_groups);
        RegisterExchange(QStringLiteral("import_groups"), import_groups);
        RegisterExchange(QStringLiteral("export_display_groups"), export_display_groups);
        RegisterExchange(QStringLiteral("import_display_groups"), import_display_groups);
        RegisterExchange(QStringLiteral("export_messages"), export_messages);
        RegisterExchange(QStringLiteral("import_messages"), import_messages);
        return true;
    }();
    (void)done;
}

}  // namespace zladmin
