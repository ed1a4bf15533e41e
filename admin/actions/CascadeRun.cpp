/*
 * Runs the database, folder and screen steps that the tree's commands put together. Database work
 * goes through Guarded under the caller's procedure name, while folder steps stay outside the
 * transaction, because a rollback can't bring a removed folder back. A caller reads the mailbox
 * name and web settings before its cascade, since the cascade may delete the rows they come from.
 * The screen steps work on the main window's tree and on CurrentPanelName, and do nothing to a
 * tree that is gone.
 */
#include "admin/actions/CascadeRun.h"

#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/db/RecordSet.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/webpages/WebPages.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCoreApplication>

namespace zladmin::actions {

void RunCascade(const char* procedure, const QString& auditObject, const QString& auditChange,
                const CascadeList& statements)
{
    Guarded(procedure, [&] {
        mdlZLAdmin::AdminDb->Transaction([&] {
            if (CascadeStepHook)
                CascadeStepHook(0);
            mdlZLAdmin::InsertAuditRow(auditObject, auditChange);
            // Counted inside the transaction body, so a body that runs again numbers its steps
            // from 1 again; two statements give the hook 0, 1, 2.
            int step = 0;
            for (const CascadeStatement& s : statements) {
                if (CascadeStepHook)
                    CascadeStepHook(++step);
                mdlZLAdmin::AdminDb->Execute(s.sql, 30, s.params);
            }
        });
    });
    // Queued events run here and may change shared state such as PathHead, so callers work from
    // their own copy of the key.
    QCoreApplication::processEvents();
}

void ReportFolderFailure(const QString& failure)
{
    if (!failure.isEmpty())
        MsgBox(failure, ZlButtons::OK, mdlZLAdmin::AppTitle);
}

QString SkippedNameLine(const QString& what, const QString& name)
{
    return what + QStringLiteral(" \"") + name + QStringLiteral("\" names no folder of its own: its folder step was skipped");
}

void LogSkippedName(const QString& what, const QString& name) { mdlZLAdmin::WriteAdminLog(SkippedNameLine(what, name)); }

QString FirstLocalMailbox(const QString& key, const char* procedure)
{
    return Guarded(procedure, [&] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"mailuser\" FROM \"mailboxes\" WHERE ((\"zluser\" = ?) AND (\"server\" = '')) "
                           "LIMIT 1"),
            8, true, true, -1, {key});
        return rs->Eof() ? QString() : rs->Fields(0).toText();
    });
}

WebSettings ReadWebSettings(const char* procedure)
{
    return Guarded(procedure, [&] {
        WebSettings w;
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"zovera_path\", \"zovera_enabled\" FROM \"settings\""));
        // Without a settings row the defaults stay: an empty path and enabled false, which turns
        // the web steps off.
        if (!rs->Eof()) {
            w.zoveraPath = rs->Fields(0).toText();
            // A value that does not read as a boolean counts as off.
            w.enabled = rs->Fields(1).toCBool().value_or(false);
        }
        return w;
    });
}

QString WebFolderOf(const WebSettings& web, const QString& key)
{
    // No web path means there is no folder step to skip, so nothing is logged.
    if (web.zoveraPath.isEmpty())
        return QString();
    const QString name = key.trimmed().toLower();
    const QString folder = WebPages::PageFolder(web.zoveraPath, name);
    if (folder.isEmpty())
        LogSkippedName(QStringLiteral("Web page key"), name);
    return folder;
}

treeform* Tree() { return MainWindow() ? MainWindow()->tree() : nullptr; }

void ShowDefaultPanel()
{
    // Set before the panel opens, and set even when there is no tree to show it in.
    mdlZLAdmin::CurrentPanelName = mdlZLAdmin::about_form_name;
    if (treeform* form = Tree())
        tree::OpenPanel(*form, mdlZLAdmin::about_form_name, mdlZLAdmin::PathHead);
    QCoreApplication::processEvents();
}

void RemoveSelectedNode()
{
    treeform* form = Tree();
    if (!form)
        return;
    const QString key = form->tree.SelectedItem();
    // An empty key means that nothing is selected; Exists keeps Remove from being called with a
    // key the tree no longer holds.
    if (!key.isEmpty() && form->tree.Exists(key))
        form->tree.Remove(key);
    QCoreApplication::processEvents();
}

bool Confirmed(const QString& question)
{
    return MsgBoxDefaultNo(question, QStringLiteral("Confirmation")) == ZlAnswer::Yes;
}

}  // namespace zladmin::actions
