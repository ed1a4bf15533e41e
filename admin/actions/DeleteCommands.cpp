/*
 * Builds the SQL of each delete as a list of statements and runs it behind a question to the user.
 * The object is taken from PathHead, or from LastNodePath for a template, and what the later steps
 * need is read before the rows go. Folders, web files and the tree node follow after the commit,
 * so a failed cascade is never met by folders already removed. Recipient and group share one
 * routine with a flag; the carrier, display group and template have their own shorter ones.
 */
#include "admin/actions/DeleteCommands.h"

#include "admin/actions/CascadeRun.h"
#include "admin/actions/NodeActions.h"
#include "admin/recipients/ObjectFolders.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/treeform.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/MailboxFolders.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlPrompt.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTextEdit>
#include <QPlainTextEdit>

namespace zladmin::actions {

namespace {

using mdlZLAdmin::PathHead;

// The counters are shared by the whole program, so a command zeroes them first and does not
// inherit what an earlier one left.
void ResetErrorCounters()
{
    mdlZLAdmin::ErrorRetryCount = 0;
    mdlZLAdmin::ErrorWarningCount = 0;
}

// The unsent messages of the object closed as failed at this moment; lock
// cleared. onlyFree leaves a row a connector holds to that connector.
CascadeStatement CloseUnsent(const char* column, const QString& key, bool onlyFree)
{
    // Column names can't be bound as parameters, so they are pasted in and must be literals from
    // the code; the key is bound. The test on "sent" leaves messages already sent as they are.
    QString sql = QStringLiteral("UPDATE \"messages\" SET \"sent\" =") + mdlDatabase::SqlTrue() +
                  QStringLiteral(", \"scheduled\" =") + mdlDatabase::SqlTrue() + QStringLiteral(", \"error\" =") +
                  mdlDatabase::SqlTrue() + QStringLiteral(", \"date_time_sent\" =") + mdlDatabase::SqlNow() +
                  QStringLiteral(", \"last_try\" =") + mdlDatabase::SqlNow() + QStringLiteral(", \"lock\" =") +
                  mdlDatabase::SqlFalse() + QStringLiteral(" WHERE ((\"") + QLatin1String(column) +
                  QStringLiteral("\" = ?) AND (\"sent\" =") + mdlDatabase::SqlFalse() + QLatin1Char(')');
    // Goes inside the outer parenthesis that the return line closes, so the lock test joins the
    // other two with AND.
    if (onlyFree)
        sql += QStringLiteral(" AND (\"lock\" =") + mdlDatabase::SqlFalse() + QLatin1Char(')');
    return {sql + QLatin1Char(')'), {key}};
}

// Table and column become part of the SQL text and must be literals from the code; only the key is
// bound.
CascadeStatement Delete(const char* table, const char* column, const QString& key)
{
    return {QStringLiteral("DELETE FROM \"") + QLatin1String(table) + QStringLiteral("\" WHERE (\"") +
                QLatin1String(column) + QStringLiteral("\" = ?)"),
            {key}};
}

// Empties a reference to the key instead of deleting the row that holds it. The extra text lands
// right after the first assignment, so it must start with a comma, as the carrier's "dedicated"
// part does. The WHERE still sees the old value of the column, so rows pointing at another object
// stay untouched.
CascadeStatement Clear(const char* table, const char* column, const QString& key, const QString& extra = QString())
{
    return {QStringLiteral("UPDATE \"") + QLatin1String(table) + QStringLiteral("\" SET \"") + QLatin1String(column) +
                QStringLiteral("\" = ''") + extra + QStringLiteral(" WHERE (\"") + QLatin1String(column) +
                QStringLiteral("\" = ?)"),
            {key}};
}

// Type and name together pick the template, so a carrier (30) and a recipient (40) with the same
// name don't lose each other's.
CascadeStatement DeleteTemplate(int type, const QString& name)
{
    return {QStringLiteral("DELETE FROM \"templates\" WHERE ((\"type\" = ?) AND (\"name\" = ?))"), {type, name}};
}

// The first local mailbox with its alias folders, and the web page folder.
void RemoveObjectFolders(const QString& mailbox, const WebSettings& web, const QString& key)
{
    // Empty when the object had no local mailbox; the web folder is still dealt with below.
    if (!mailbox.isEmpty()) {
        // A refused folder keeps everything, its line in the log and the box.
        ReportFolderFailure(zladmin::recipients::RemoveMailboxFolder(mailbox));
        QCoreApplication::processEvents();
    }
    const QString folder = WebFolderOf(web, key);
    QString failure;
    // The rows are already gone by now, so a failure is shown and the command carries on.
    if (!folder.isEmpty() && !MailboxFolders::ClearFolder(folder, &failure))
        ReportFolderFailure(failure);
}

// Recipient and group alike: the rows that name K, in the order the
// commands list them; group adds its member list and its own on-call rows.
CascadeList PersonStatements(const QString& k, bool group)
{
    // Unsent messages held by a connector are left alone here (onlyFree is true). References in
    // "users" and "dialers" are cleared rather than deleted, because those rows belong to other
    // objects.
    CascadeList list{CloseUnsent("user", k, true), Delete("mailboxes", "zluser", k), Delete("ahm", "recipient", k),
                     Delete("asciitable", "user", k),
                     Delete("oncalltable", group ? "group" : "user", k), Clear("users", "failover", k),
                     Clear("dialers", "reply_recipient", k)};
    // Rows under "group" are the group's own members; the shared delete on "user" further down
    // removes the memberships that the object itself has in other groups.
    if (group) {
        list.push_back(Delete("groups", "group", k));
    } else {
        list.push_back(DeleteTemplate(40, k));
    }
    list.push_back(Delete("groups", "user", k));
    // Groups have a row in "users" as well, so this runs for both kinds.
    list.push_back(Delete("users", "user", k));
    return list;
}

void DeletePerson(bool group)
{
    const char* procedure = group ? "group_delete" : "recipient_delete";
    ResetErrorCounters();
    // A copy, because the event handling and panel changes below can give PathHead another value
    // while the command still needs the old one.
    const QString k = PathHead;
    if (!Confirmed(group ? QStringLiteral("Are you sure you want to delete this group?")
                         : QStringLiteral("Are you sure you want to delete this recipient?"))) {
        // The recipient's end steps run after a No as well; the group's do not.
        if (!group)
            ShowDefaultPanel();
        mdlZLAdmin::HideWait();
        return;
    }
    mdlZLAdmin::ShowWait(group ? QStringLiteral("Deleting Group") : QStringLiteral("Deleting Recipient"));
    // Both reads must come before RunCascade: it deletes the "mailboxes" rows, and a later lookup
    // would find no mailbox and leave its folder behind.
    const WebSettings web = ReadWebSettings(procedure);
    const QString mailbox = FirstLocalMailbox(k, procedure);
    RunCascade(procedure, (group ? QStringLiteral("Group:") : QStringLiteral("Recipient:")) + k,
               QStringLiteral("Deleted"), PersonStatements(k, group));
    RemoveObjectFolders(mailbox, web, k);
    // Runs after the commit, so the lists are rebuilt without the deleted object. The two calls
    // come in opposite order for group and recipient.
    if (web.enabled) {
        if (group) {
            mdlZLAdmin::update_cgi_userlist();
            mdlZLAdmin::UpdateAllGroupLists();
        } else {
            mdlZLAdmin::UpdateAllGroupLists();
            mdlZLAdmin::update_cgi_userlist();
        }
    }
    QCoreApplication::processEvents();
    // Works on the selected node, not on k, so the selection must still be the deleted object at
    // this point.
    RemoveSelectedNode();
    ShowDefaultPanel();
    mdlZLAdmin::HideWait();
}

// The template panel's boxes emptied and counted as unchanged.
void EmptyTemplatePanel()
{
    treeform* form = Tree();
    QWidget* panel = form ? form->CurrentPanel() : nullptr;
    // Another panel, or a template panel that is hidden, keeps its contents and its changed state.
    if (!panel || panel->objectName() != QLatin1String("frmTemplate") || !panel->isVisible())
        return;
    // The boxes may be single-line or multi-line widgets, so each cast is tried in turn; a box
    // that isn't found fails all three and is passed over.
    for (const char* box : {"txtSettings", "txtSubject", "txtBody"}) {
        QWidget* w = panel->findChild<QWidget*>(QLatin1String(box));
        if (auto* line = qobject_cast<QLineEdit*>(w))
            line->setText(QString());
        else if (auto* text = qobject_cast<QTextEdit*>(w))
            text->setPlainText(QString());
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
            plain->setPlainText(QString());
    }
    // Comes after the boxes are emptied, so that a change handler set off by the new text can't
    // leave the panel counted as edited.
    if (auto* apply = panel->findChild<QWidget*>(QStringLiteral("btnApply")))
        apply->setEnabled(false);
    mdlZLAdmin::PanelChanged = false;
}

// The text before the last "\" ("" when there is none or only at the start).
QString BeforeLast(const QString& path)
{
    const qsizetype p = path.lastIndexOf(QLatin1Char('\\'));
    return p <= 0 ? QString() : path.left(p);
}

QString AfterLast(const QString& path)
{
    // Without a backslash the whole text is the last part, where BeforeLast gives an empty one.
    const qsizetype p = path.lastIndexOf(QLatin1Char('\\'));
    return p < 0 ? path : path.mid(p + 1);
}

}  // namespace

// Reads the path from its end: the last part is the template node itself, the one before it the
// object, and the one before that the branch. "Top\Carriers\Desk\Template" gives object "Desk",
// branch "Carriers", type 30 and name "Desk". An unknown branch keeps type 0 with an empty name.
TemplateTarget TemplateOfPath(const QString& nodePath)
{
    TemplateTarget t;
    const QString p1 = BeforeLast(nodePath);
    t.object = AfterLast(p1);
    t.branch = AfterLast(BeforeLast(p1));
    const QString& b = t.branch;
    if (b == QLatin1String("Zephlink")) {
        t.type = 0;
        t.name = QStringLiteral("global");
    } else if (b == QLatin1String("Interfaces")) {
        t.type = 10;
        static const std::pair<const char*, const char*> names[] = {
            {"RizEdavi", "rizedavi"}, {"RovErid", "roverid"}, {"DazAzuzaz", "dazazuzaz"},
            {"VedEzo", "vedezo"},     {"ZovEra", "zovera"},   {"GUI Client", "gui"}};
        // The node's caption is matched exactly, with case; an object not in the table keeps type
        // 10 and an empty name.
        for (const auto& [node, name] : names)
            if (t.object == QLatin1String(node)) {
                t.name = QLatin1String(name);
                break;
            }
    } else if (b == QLatin1String("Connectors")) {
        t.type = 20;
        // The name is what follows the word, which has 9 letters: "Connector3" gives "3". Without
        // the word the name is empty.
        const qsizetype at = t.object.indexOf(QLatin1String("Connector"));
        t.name = at < 0 ? QString() : t.object.mid(at + 9);
    } else if (b == QLatin1String("Carriers")) {
        t.type = 30;
        t.name = t.object;
    } else if (b == QLatin1String("Recipients")) {
        t.type = 40;
        t.name = t.object;
    }
    return t;
}

void carrier_delete()
{
    ResetErrorCounters();
    const QString k = PathHead;
    // One matching row is enough to refuse, so the query fetches no more. Groups count too, as
    // they also have rows in "users".
    const bool used = Guarded("carrier_delete", [&] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT 1 FROM \"users\" WHERE (\"carrier\" = ?) LIMIT 1"), 8, true, true, -1, {k});
        return !rs->Eof();
    });
    QCoreApplication::processEvents();
    if (used) {
        MsgBox(QStringLiteral("Carriers Can't Be Deleted With Active Users"), ZlButtons::OK,
               QStringLiteral("CAN'T DELETE CARRIER"));
        return;
    }
    if (!Confirmed(QStringLiteral("You are sure you want to delete this carrier?")))
        return;
    mdlZLAdmin::ShowWait(QStringLiteral("Deleting Carrier"));
    // Unlike the person deletes, this closes unsent messages even when a connector holds them
    // (onlyFree is false). A dialer that loses its carrier also loses its "dedicated" mark in the
    // same update. The carrier's own row goes last, after the references to it.
    RunCascade("carrier_delete", QStringLiteral("Carrier:") + k, QStringLiteral("Deleted"),
               {CloseUnsent("carrier", k, false), DeleteTemplate(30, k), Clear("dialers", "reply_carrier", k),
                Clear("dialers", "carrier", k, QStringLiteral(", \"dedicated\" =") + mdlDatabase::SqlFalse()),
                Clear("carriers", "failover", k), Delete("carriers", "carrier", k)});
    RemoveSelectedNode();
    ShowDefaultPanel();
    mdlZLAdmin::HideWait();
}

void recipient_delete() { DeletePerson(false); }

void group_delete() { DeletePerson(true); }

void display_group_delete()
{
    ResetErrorCounters();
    const QString k = PathHead;
    if (!Confirmed(QStringLiteral("Are you sure you want to delete this display group?"))) {
        mdlZLAdmin::HideWait();
        return;
    }
    mdlZLAdmin::ShowWait(QStringLiteral("Deleting Display-group"));
    // A display group is removed through its member rows and its "users" row alone; no message,
    // mailbox or folder step takes part.
    RunCascade("display_group_delete", QStringLiteral("Display-group:") + k, QStringLiteral("Deleted"),
               {Delete("groups", "group", k), Delete("users", "user", k)});
    RemoveSelectedNode();
    ShowDefaultPanel();
    mdlZLAdmin::HideWait();
}

void template_delete()
{
    ResetErrorCounters();
    if (!Confirmed(QStringLiteral("You are sure you want to delete this template?")))
        return;
    // Taken from the node's path, because the type depends on the branch above the object and not
    // just on the object's name.
    const TemplateTarget t = TemplateOfPath(mdlZLAdmin::LastNodePath);
    // The row and its audit row go together (the audit row after the delete
    // in the one transaction).
    Guarded("template_delete", [&] {
        mdlZLAdmin::AdminDb->Transaction([&] {
            // DeleteTemplate supplies the SQL text alone; the values are passed again and must
            // keep the order type, name to match its placeholders.
            mdlZLAdmin::AdminDb->Execute(DeleteTemplate(t.type, t.name).sql, -1, {t.type, t.name});
            mdlZLAdmin::InsertAuditRow(QStringLiteral("Template:") + t.branch + QLatin1Char('-') + t.object,
                                       QStringLiteral("deleted"));
        });
    });
    QCoreApplication::processEvents();
    // The template's node stays in the tree, so the panel on show is emptied instead of being
    // replaced by the default one.
    EmptyTemplatePanel();
}

void RegisterDeleteCommands()
{
    RegisterCommandOnce(QStringLiteral("carrier_delete"), carrier_delete);
    RegisterCommandOnce(QStringLiteral("recipient_delete"), recipient_delete);
    RegisterCommandOnce(QStringLiteral("group_delete"), group_delete);
    RegisterCommandOnce(QStringLiteral("display_group_delete"), display_group_delete);
    RegisterCommandOnce(QStringLiteral("template_delete"), template_delete);
}

}  // namespace zladmin::actions
