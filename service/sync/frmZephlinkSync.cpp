// The service form's configuration sync: the import pass and the exporters
// over the supervisor's connection, log and web-form settings. The import
// pass reports its own errors; an exporter's failure goes to the service's
// error routine under its procedure's name and the exporter runs again.
#include "service/frmZephlink.h"

#include "service/sync/SyncExport.h"
#include "service/sync/SyncExporters.h"
#include "service/sync/SyncPass.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/ZlError.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/webpages/WebPages.h"

#include <QCoreApplication>

namespace {

zlsync::SyncEnv envOf(frmZephlink& form)
{
    zlsync::SyncEnv env{form.db()};
    env.log = [&form](const QString& text) { form.log("detail", text); };
    env.running = [] {
        mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("running"),
                                    QString());
    };
    env.yield = [] { QCoreApplication::processEvents(); };
    env.rebuildWeb = [&form] {
        form.UpdateAllGroupLists();
        form.update_cgi_userlist();
    };
    env.zovera_enabled = form.zovera_enabled;
    env.zovera_path = form.zovera_path;
    env.zoveracgi_path = form.zoveracgi_path;
    env.zoveracgi_url = form.zoveracgi_url;
    env.importDay = mdlDatabase::NowCorrected().date();
    env.stillness = &form.SyncStillness;
    return env;
}

// Runs an exporter until it ends, its failures handed to errorsub, which
// retries or halts the service.
template <typename F>
auto guarded(frmZephlink& form, const char* procedure, F&& exporter)
{
    return RetriedAfter(
        [&form, procedure](const ZlError& e) {
            form.errorsub.HandleError(e, QStringLiteral("Procedure: ") + QLatin1String(procedure));
        },
        [&form, &exporter] {
            zlsync::SyncEnv env = envOf(form);
            return exporter(env);
        });
}

}  // namespace

void frmZephlink::SyncImport()
{
    zlsync::SyncEnv env = envOf(*this);
    zlsync::ImportPass pass(env);
    pass.Run();
}

void frmZephlink::ExportCarriers(const QString& file)
{
    guarded(*this, "ExportCarriers", [&](zlsync::SyncEnv& env) { zlsync::ExportCarriers(env, file); });
}

void frmZephlink::ExportCarrierTemplates(const QString& file)
{
    guarded(*this, "ExportCarrierTemplates", [&](zlsync::SyncEnv& env) { zlsync::ExportCarrierTemplates(env, file); });
}

void frmZephlink::ExportRecipients(const QString& file)
{
    guarded(*this, "ExportRecipients", [&](zlsync::SyncEnv& env) { zlsync::ExportRecipients(env, file); });
}

void frmZephlink::ExportRecipientTemplates(const QString& file)
{
    guarded(*this, "ExportRecipientTemplates",
            [&](zlsync::SyncEnv& env) { zlsync::ExportRecipientTemplates(env, file); });
}

void frmZephlink::ExportGroups(const QString& headersFile, const QString& membersFile)
{
    guarded(*this, "ExportGroups",
            [&](zlsync::SyncEnv& env) { zlsync::ExportGroups(env, headersFile, membersFile); });
}

void frmZephlink::ExportMailboxes(const QString& file)
{
    guarded(*this, "ExportMailboxes", [&](zlsync::SyncEnv& env) { zlsync::ExportMailboxes(env, file); });
}

void frmZephlink::ExportOnCall(const QString& file)
{
    guarded(*this, "ExportOnCall", [&](zlsync::SyncEnv& env) { zlsync::ExportOnCall(env, file); });
}

void frmZephlink::ExportAhm(const QString& file)
{
    guarded(*this, "ExportAhm", [&](zlsync::SyncEnv& env) { zlsync::ExportAhm(env, file); });
}

void frmZephlink::ExportSecurity(const QString& file)
{
    guarded(*this, "ExportSecurity", [&](zlsync::SyncEnv& env) { zlsync::ExportSecurity(env, file); });
}

QList<qint64> frmZephlink::ExportMessages(const QString& file, qint32 ageDays)
{
    return guarded(*this, "ExportMessages",
                   [&](zlsync::SyncEnv& env) { return zlsync::ExportMessages(env, file, ageDays); });
}

void frmZephlink::MarkMessagesArchived(const QList<qint64>& messageIds)
{
    guarded(*this, "ExportMessages", [&](zlsync::SyncEnv& env) { zlsync::MarkMessagesArchived(env, messageIds); });
}

void frmZephlink::CopyExportFiles(const QString& sourceFolder, const QString& destinationFolder, qint64 runNumber)
{
    zlsync::SyncEnv env = envOf(*this);
    zlsync::CopyExportFiles(env, sourceFolder, destinationFolder, runNumber);
}

void frmZephlink::UpdateAllGroupLists() { WebPages::UpdateAllGroupLists(db(), "UpdateAllGroupLists"); }

void frmZephlink::update_cgi_userlist() { WebPages::UpdateCgiUserList(db(), "update_cgi_userlist"); }
