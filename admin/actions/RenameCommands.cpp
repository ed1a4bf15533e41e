#include "admin/actions/RenameCommands.h"

#include "admin/actions/CascadeRun.h"
#include "admin/actions/NodeActions.h"
#include "admin/groups/frmRename.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/db/MailboxNames.h"
#include "shared/db/RecordSet.h"
#include "shared/files/MailboxFolders.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/webpages/WebPages.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <optional>

namespace zladmin::actions {

namespace {

using mdlZLAdmin::PathHead;

enum class Kind { Recipient, Group, DisplayGroup };

struct KindTexts {
    const char* procedure;
    const char* caption;
    const char* label;
    const char* inUse;
    const char* wait;
    const char* auditPrefix;
    const char* nodePrefix;
    const char* branchKey;
};

const KindTexts& TextsOf(Kind kind)
{
    static const KindTexts recipient{"recipient_rename",
                                     "Rename Recipient",
                                     "New recipient name",
                                     "That recipient or group name already exists.",
                                     "Renaming Recipient",
                                     "Recipient:",
                                     "recipient_",
                                     "recipients"};
    static const KindTexts group{"group_rename",  "Rename Group", "New group name",
                                 "That group or recipient name already exists.",
                                 "Renaming",      "Group:",       "group_",
                                 "groups"};
    static const KindTexts display{"display_group_rename",
                                   "Rename Display-Group",
                                   "New display-group name",
                                   "That group or recipient name already exists.",
                                   "Renaming Display-group",
                                   "Display-group:",
                                   "display_group_",
                                   "display_groups"};
    return kind == Kind::Recipient ? recipient : kind == Kind::Group ? group : display;
}

CascadeStatement Move(const char* table, const char* column, const QString& k, const QString& n)
{
    return {QStringLiteral("UPDATE \"") + QLatin1String(table) + QStringLiteral("\" SET \"") + QLatin1String(column) +
                QStringLiteral("\" = ? WHERE (\"") + QLatin1String(column) + QStringLiteral("\" = ?)"),
            {n, k}};
}

// The rename window with K and its full name; false on Cancel.
bool AskNewName(const KindTexts& t, const QString& k)
{
    const QString fullName = Guarded(t.procedure, [&] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"full_name\" FROM \"users\" WHERE (\"user\" = ?) LIMIT 1"), 8, true, true, -1, {k});
        return rs->Eof() ? QString() : rs->Fields(0).toText();
    });
    frmRename dialog(MainWindow());
    dialog.Load();
    dialog.setWindowTitle(QLatin1String(t.caption));
    dialog.lblNewName.setText(QLatin1String(t.label));
    dialog.txtNewName.setText(k);
    dialog.txtNewFullName.setText(fullName);
    Prompt().RunModal(dialog);
    return !mdlZLAdmin::RenameNewName.isEmpty();
}

bool KeyInUse(const KindTexts& t, const QString& n)
{
    return Guarded(t.procedure, [&] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT 1 FROM \"users\" WHERE (\"user\" = ?) LIMIT 1"), 8, true, true, -1, {n});
        return !rs->Eof();
    });
}

void RefuseName(const QString& text) { MsgBox(text, ZlButtons::OK, QStringLiteral("Name in use")); }

bool FolderThere(const QString& folder)
{
    const QString f = mdlZLCommon::RemoveBackslash(folder);
    return !f.isEmpty() && (mdlZLCommon::IsSymLink(f) || QFileInfo::exists(f));
}

// Who other than owner holds name as a local mailbox (the one owner test);
// nullopt when it is free for owner's mailbox ownName.
std::optional<QString> OtherOwnerOf(const QString& name, const QString& owner, const QString& ownName,
                                    const char* procedure)
{
    return Guarded(procedure, [&] {
        return MailboxNames::LocalNames(*mdlZLAdmin::AdminDb).OtherOwner(name, owner, ownName);
    });
}

QString KeepsItsName(const QString& mailbox, const QString& why)
{
    return QStringLiteral("Mailbox \"") + mailbox + QStringLiteral("\" keeps its name: ") + why;
}

// The line of a mailbox's "aliases" file that the rule of the family's own
// files passes over ("" when it is read or there is none): the move reads
// it first and does nothing without it.
QString AliasesPassedOver(const QString& mailbox)
{
    QStringList names;
    MailboxFolders::Failure failure;
    if (MailboxFolders::Exists(mailbox) && !MailboxFolders::ReadAliases(mailbox, names, &failure) && failure.refused)
        return failure.text;
    return QString();
}

// What moves on disk, worked out before anything changes so that a folder
// of the new name refuses the rename first.
struct FolderPlan {
    QString webFrom, webTo;        // "" when no web folder moves
    QString mailboxFrom;           // the local mailbox named by K; "" none
    QString refusal;               // the folder of N that is there already
    QStringList passedOver;        // the lines of what stays, written once the rename goes ahead
};

FolderPlan PlanFolders(const WebSettings& web, const QString& k, const QString& n, const char* procedure)
{
    FolderPlan plan;
    const QString from = WebFolderOf(web, k);
    if (!from.isEmpty() && mdlZLCommon::isdir(from) && !mdlZLCommon::IsSymLink(from)) {
        plan.webFrom = from;
        plan.webTo = WebFolderOf(web, n);
        if (FolderThere(plan.webTo))
            plan.refusal = plan.webTo;
    }
    const QString mailbox = FirstLocalMailbox(k, procedure);
    // Only a mailbox that carries the old key moves with it: one named
    // otherwise keeps its name, its folder and its aliases.
    if (!mailbox.isEmpty() && MailboxFolders::SameName(mailbox, k)) {
        if (!MailboxFolders::IsSafeName(mailbox) || !MailboxFolders::IsMailboxName(n)) {
            plan.passedOver << SkippedNameLine(QStringLiteral("Mailbox"), MailboxFolders::IsSafeName(mailbox) ? n : mailbox);
        } else if (const auto holder = OtherOwnerOf(n, k, mailbox, procedure)) {
            // Mail to a name pages its first owner: the new key as this
            // mailbox's name would take the other recipient's mail.
            plan.passedOver << KeepsItsName(mailbox, QLatin1Char('"') + n + QStringLiteral("\" is the mailbox of \"") +
                                                         *holder + QLatin1Char('"'));
        } else if (const QString line = MailboxFolders::Refusal(mailbox); !line.isEmpty()) {
            // A folder the home's rule refuses is nobody's to move: the row
            // keeps naming it, so that its mail is not stranded under a
            // name no row has.
            plan.passedOver << KeepsItsName(mailbox, line);
        } else if (const QString aliases = AliasesPassedOver(mailbox); !aliases.isEmpty()) {
            // A mailbox whose "aliases" file is passed over cannot move whole
            // (its aliases would go on naming the old folder): it keeps its
            // name with its row, rather than the row moving and the folder
            // staying under a name no row has, for the nightly check to
            // take with its mail.
            plan.passedOver << KeepsItsName(mailbox, aliases);
        } else {
            plan.mailboxFrom = mailbox;
            if (MailboxFolders::Exists(mailbox) && FolderThere(MailboxFolders::Folder(n)))
                plan.refusal = MailboxFolders::Folder(n);
        }
    }
    return plan;
}

// What a recipient's and a group's rename begin with: the row itself, its
// messages and mailboxes, and the local mailbox's name when it moves.
CascadeList OwnerHead(const QString& k, const QString& n, const QString& f, const FolderPlan& plan)
{
    CascadeList list{
        {QStringLiteral("UPDATE \"users\" SET \"user\" = ?, \"full_name\" = ? WHERE (\"user\" = ?)"), {n, f, k}},
        Move("messages", "user", k, n), Move("mailboxes", "zluser", k, n)};
    if (!plan.mailboxFrom.isEmpty())
        list.push_back({QStringLiteral("UPDATE \"mailboxes\" SET \"mailuser\" = ? WHERE ((\"zluser\" = ?) AND "
                                       "(\"server\" = '') AND (\"mailuser\" = ?))"),
                        {n, n, plan.mailboxFrom}});
    return list;
}

CascadeList RecipientStatements(const QString& k, const QString& n, const QString& f, const FolderPlan& plan)
{
    CascadeList list = OwnerHead(k, n, f, plan);
    for (const CascadeStatement& s :
         {Move("ahm", "recipient", k, n), Move("asciitable", "user", k, n), Move("oncalltable", "user", k, n),
          Move("users", "failover", k, n), Move("dialers", "reply_recipient", k, n),
          CascadeStatement{QStringLiteral("UPDATE \"templates\" SET \"name\" = ? WHERE ((\"name\" = ?) AND "
                                          "(\"type\" = 40))"),
                           {n, k}},
          Move("groups", "user", k, n)})
        list.push_back(s);
    return list;
}

CascadeList GroupStatements(const QString& k, const QString& n, const QString& f, const FolderPlan& plan)
{
    CascadeList list = OwnerHead(k, n, f, plan);
    for (const CascadeStatement& s :
         {Move("ahm", "recipient", k, n), Move("asciitable", "user", k, n), Move("oncalltable", "user", k, n),
          Move("oncalltable", "group", k, n), Move("users", "failover", k, n),
          Move("dialers", "reply_recipient", k, n), Move("groups", "group", k, n), Move("groups", "user", k, n)})
        list.push_back(s);
    return list;
}

void MoveFolders(const FolderPlan& plan, const QString& n)
{
    QString failure;
    if (!plan.webFrom.isEmpty() && !MailboxFolders::RenameNoReplace(plan.webFrom, plan.webTo, &failure))
        ReportFolderFailure(failure);
    QCoreApplication::processEvents();
    failure.clear();
    if (!plan.mailboxFrom.isEmpty() && MailboxFolders::Exists(plan.mailboxFrom) &&
        !MailboxFolders::MoveMailbox(plan.mailboxFrom, n, &failure))
        ReportFolderFailure(failure);
    QCoreApplication::processEvents();
}

// The pages of the groups that list N, then the web-form user list.
void RewritePages(const KindTexts& t, const QString& n)
{
    QStringList groups = Guarded(t.procedure, [&] {
        QStringList g;
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"group\" FROM \"groups\" WHERE (\"user\" = ?)"), 8, true, true, -1, {n});
        for (; !rs->Eof(); rs->MoveNext())
            g << rs->Fields(0).toText();
        return g;
    });
    QCoreApplication::processEvents();
    for (QString& g : groups)
        mdlZLAdmin::UpdateGroupList(g);
    mdlZLAdmin::update_cgi_userlist();
}

void RenameNode(const KindTexts& t, const QString& n)
{
    treeform* form = Tree();
    if (!form)
        return;
    const QString key = form->tree.SelectedItem();
    if (!key.isEmpty() && form->tree.Exists(key)) {
        form->tree.SetText(key, n);
        form->tree.SetKey(key, QLatin1String(t.nodePrefix) + n);
    }
    // A sorted branch already placed the renamed node (SetText); sorting
    // ten thousand siblings again would change nothing.
    if (form->tree.Exists(QLatin1String(t.branchKey)) && !form->tree.Sorted(QLatin1String(t.branchKey)))
        form->tree.SetSorted(QLatin1String(t.branchKey), true);
}

void Rename(Kind kind)
{
    const KindTexts& t = TextsOf(kind);
    mdlZLAdmin::ErrorRetryCount = 0;
    mdlZLAdmin::ErrorWarningCount = 0;
    const QString k = PathHead;
    if (!AskNewName(t, k))
        return;
    const QString n = mdlZLAdmin::RenameNewName;
    const QString f = mdlZLAdmin::RenameNewFullName;
    if (KeyInUse(t, n)) {
        RefuseName(QLatin1String(t.inUse));
        return;
    }
    WebSettings web;
    FolderPlan plan;
    if (kind != Kind::DisplayGroup) {
        web = ReadWebSettings(t.procedure);
        plan = PlanFolders(web, k, n, t.procedure);
        if (!plan.refusal.isEmpty()) {
            RefuseName(QStringLiteral("A folder named ") + n + QStringLiteral(" already exists: ") +
                       mdlZLCommon::RemoveBackslash(plan.refusal));
            return;
        }
    }
    for (const QString& line : plan.passedOver)
        mdlZLAdmin::WriteAdminLog(line);
    mdlZLAdmin::ShowWait(QLatin1String(t.wait));
    const QString audit = QStringLiteral("Renamed to:") + n;
    if (kind == Kind::DisplayGroup) {
        RunCascade(t.procedure, QLatin1String(t.auditPrefix) + k, audit,
                   {Move("groups", "group", k, n),
                    {QStringLiteral("UPDATE \"users\" SET \"user\" = ?, \"full_name\" = ? WHERE (\"user\" = ?)"),
                     {n, f, k}}});
    } else {
        RunCascade(t.procedure, QLatin1String(t.auditPrefix) + k, audit,
                   kind == Kind::Recipient ? RecipientStatements(k, n, f, plan) : GroupStatements(k, n, f, plan));
        MoveFolders(plan, n);
        if (web.enabled)
            RewritePages(t, n);
    }
    RenameNode(t, n);
    QCoreApplication::processEvents();
    ShowDefaultPanel();
    mdlZLAdmin::HideWait();
    // The tree shows the new name while the mailbox kept the old one: the
    // operator is told so in a box, as the mail page tells its refusals,
    // not by the log alone.
    ReportFolderFailure(plan.passedOver.join(QLatin1Char('\n')));
}

}  // namespace

void recipient_rename() { Rename(Kind::Recipient); }
void group_rename() { Rename(Kind::Group); }
void display_group_rename() { Rename(Kind::DisplayGroup); }

void RegisterRenameCommands()
{
    RegisterCommandOnce(QStringLiteral("recipient_rename"), recipient_rename);
    RegisterCommandOnce(QStringLiteral("group_rename"), group_rename);
    RegisterCommandOnce(QStringLiteral("display_group_rename"), display_group_rename);
}

}  // namespace zladmin::actions
