/*
 * Edits the groups of one recipient, the reverse view of a group's member list. Load takes the
 * recipient from mdlZLAdmin::PathHead and asks Refused first; a refused page fills nothing and
 * showEvent replaces it with the default panel. Otherwise the lists hold plain group keys, without
 * a mark since only groups appear in them, and moves or copies change just the lists. apply_Click
 * compares the member list with SavedMembers, writes the difference one group at a time and makes
 * the result the new baseline.
 */
#include "admin/groups/rgroup_maint.h"

#include "admin/groups/MembershipRow.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/ObjectSelect.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSet>
#include <QTimer>

namespace zladmin::groups {

// Sets up controls and connections only; the recipient is read in Load, so nothing here may depend
// on RecipientKey.
rgroup_maint::rgroup_maint(QWidget* parent) : ZlForm(QStringLiteral("rgroup_maint"), parent)
{
    setWindowTitle(QStringLiteral("Group Maintenance"));
    resize(ZlTwips::Size(5115, 3105));
    // The lowest control, the Apply button, starts at 2640 and is 375 high, so it ends at 3015
    // within the 3105 of the window.
    PlaceControls(*this, {
        {&Label1, "Label1", "Non-member", 0, 0, 1215, 255},
        {&non_member, "non_member", nullptr, 0, 240, 2415, 2010},
        {&Label2, "Label2", "Member", 2640, 0, 1095, 255},
        {&member, "member", nullptr, 2640, 240, 2415, 2010},
        {&lblCopyFrom, "lblCopyFrom", "Copy from", 40, 2325, 735, 255},
        {&cmbRecipients, "cmbRecipients", nullptr, 840, 2280, 2295, 315},
        {&apply, "apply", "Apply", 2040, 2640, 975, 375},
    });
    // The page's shortcuts have to work while a list or the copy box has the focus, so their
    // events pass through eventFilter.
    for (QWidget* w : std::initializer_list<QWidget*>{&non_member, &member, &cmbRecipients, &Label1, &Label2})
        w->installEventFilter(this);
    connect(&lists_, &ListPair::moved, this, &rgroup_maint::MarkChanged);
    connect(&cmbRecipients, &ZlComboBox::Click, this, &rgroup_maint::cmbRecipients_Click);
    connect(&apply, &QPushButton::clicked, this, &rgroup_maint::apply_Click);
}

// Positional like the struct: non-member label and list, member label and list, copy label and
// box, then the button. Swapping two entries of one type would still compile and exchange their
// places on the page.
MembershipControls rgroup_maint::Controls()
{
    return {Label1, non_member, Label2, member, lblCopyFrom, cmbRecipients, apply};
}

// The button and the shared flag are set together here and reset together at the end of
// apply_Click.
void rgroup_maint::MarkChanged()
{
    apply.setEnabled(true);
    mdlZLAdmin::ChangesMade = true;
}

// Serves both the page's own recipient and a copy source; procedure is the name under which a
// failure is reported, so the two uses can be told apart.
QStringList rgroup_maint::GroupsOf(const QString& recipient, const char* procedure)
{
    return Guarded(procedure, [&] {
        // Lives inside the step, so a repeated run does not add to the rows of a broken one.
        QStringList groups;
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"group\" FROM \"groups\" WHERE (\"user\" = ?)"), 8, true, true, -1, {recipient});
        for (; !rs->Eof(); rs->MoveNext())
            groups << rs->Fields(0).toText();
        return groups;
    });
}

// Adds to the list without clearing it, so callers empty it first. With the tree groups East, West
// and North and the member West, it offers East and North.
void rgroup_maint::FillNonMembers(const QStringList& members)
{
    treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
    // Without the tree or its groups branch nothing is offered; the member list still shows what
    // is stored.
    if (!form || !form->GroupsNode)
        return;
    const QSet<QString> in(members.begin(), members.end());
    QStringList offered;
    for (const QString& child : form->tree.ChildKeys(form->tree.Key(form->GroupsNode)))
        if (!in.contains(form->tree.Text(child)))
            offered << form->tree.Text(child);
    non_member.AddItems(offered);
    QCoreApplication::processEvents();
}

// Tells the operator why the page can't open, and returns true for that. It must run after
// RecipientKey is set and before the lists are filled.
bool rgroup_maint::Refused()
{
    struct Kind {
        // All false to begin with, so a query without a row leaves found false and is taken as a
        // deleted recipient.
        bool found = false, emailOnly = false, adHoc = false, multiPage = false;
    };
    const Kind kind = Guarded("rgroup_maint load", [&] {
        Kind k;
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"ad_hoc\", \"multi_page\", \"email_only\" FROM \"users\" WHERE (\"user\" = ?) LIMIT 1"),
            8, true, true, -1, {RecipientKey});
        if (rs->Eof())
            return k;
        k.found = true;
        // A null flag counts as not set and so refuses nothing.
        k.adHoc = rs->Fields(0).toCBool().value_or(false);
        k.multiPage = rs->Fields(1).toCBool().value_or(false);
        k.emailOnly = rs->Fields(2).toCBool().value_or(false);
        return k;
    });
    // Tested before the kinds, because the flags mean nothing without a row.
    if (!kind.found) {
        tree::ReportObjectGone(tree::ObjectKind::Recipient, RecipientKey,
                               QStringLiteral("This recipient has been deleted"), QStringLiteral("Recipient Deleted"),
                               false);
        return true;
    }
    // The first kind that fits gives the message: a recipient both email-only and ad-hoc is told
    // about email-only. A null message means groups are allowed.
    const char* message = kind.emailOnly ? "Email-only recipients can't belong to groups"
                          : kind.adHoc   ? "Ad-Hoc recipients can't belong to groups"
                          : kind.multiPage ? "Multi-Page recipients can't belong to groups"
                                           : nullptr;
    if (!message)
        return false;
    // The recipient stays in the tree: its own node, not the "Groups" node
    // below it, is then the selected one.
    if (treeform* form = MainWindow() ? MainWindow()->tree() : nullptr) {
        const QString node = tree::ObjectKey(tree::ObjectKind::Recipient, RecipientKey);
        // The node may be absent from the tree, so it is looked up before being selected.
        if (form->tree.Exists(node))
            form->tree.SetSelected(node);
    }
    MsgBox(QLatin1String(message), ZlButtons::OK, QStringLiteral("Groups Not Enabled"));
    return true;
}

// Order matters here: key, refusal test, lists, copy box, and the Apply button off at the end.
void rgroup_maint::Load()
{
    ResetErrorCounters();
    mdlZLAdmin::center_on_form(this);
    RecipientKey = mdlZLAdmin::PathHead;
    closeOnActivate_ = Refused();
    // Leaves the lists and SavedMembers untouched; ResizeForm and showEvent check the same flag.
    if (closeOnActivate_)
        return;
    non_member.Clear();
    member.Clear();
    // The baseline that apply_Click later compares with the member list.
    SavedMembers = GroupsOf(RecipientKey, "rgroup_maint load");
    member.AddItems(SavedMembers);
    QCoreApplication::processEvents();
    FillNonMembers(SavedMembers);
    // The blank entry means copying from nobody and, when chosen, clears the member side; the
    // recipient itself is left out below, since copying from itself would bring nothing new.
    cmbRecipients.AddItem(QString());
    if (treeform* form = MainWindow() ? MainWindow()->tree() : nullptr; form && form->RecipientsNode)
        for (const QString& child : form->tree.ChildKeys(form->tree.Key(form->RecipientsNode)))
            if (form->tree.Text(child) != RecipientKey)
                cmbRecipients.AddItem(form->tree.Text(child));
    {
        // Keeps the first selection from firing Click, which would clear the lists and turn on
        // Apply before the operator did anything.
        const QSignalBlocker quiet(cmbRecipients);
        cmbRecipients.setCurrentIndex(0);
    }
    apply.setEnabled(false);
}

void rgroup_maint::showEvent(QShowEvent* event)
{
    ZlForm::showEvent(event);
    if (closeOnActivate_) {
        // Refused or gone: the default page takes this one's place.
        QTimer::singleShot(0, this, [this] {
            // The page may have been unloaded between the timer's start and its run; opening the
            // default panel then would displace whatever came after it.
            if (Unloaded())
                return;
            mdlZLAdmin::LastNodePath.clear();
            if (treeform* form = MainWindow() ? MainWindow()->tree() : nullptr)
                tree::OpenPanel(*form, mdlZLAdmin::about_form_name, mdlZLAdmin::PathHead);
        });
        return;
    }
    ResizeForm();
    non_member.setFocus();
}

void rgroup_maint::ResizeForm()
{
    // A page about to be replaced is not laid out, as Load left it unfilled.
    if (!closeOnActivate_)
        LayOutMembershipPage(*this, Controls(), 240);
}

bool rgroup_maint::eventFilter(QObject* watched, QEvent* event)
{
    // A true result ends the handling here, so a routed shortcut does not also reach the focused
    // control.
    if (RouteMembershipEvent(Controls(), watched, event, [this](QKeyEvent* key) { keyPressEvent(key); }))
        return true;
    return ZlForm::eventFilter(watched, event);
}

void rgroup_maint::keyPressEvent(QKeyEvent* event)
{
    if (IsMoveAllKey(*event)) {
        // A puts the recipient into all offered groups, the other move-all key takes it out of
        // all; the focus follows to the list that was filled.
        const bool all = event->key() == Qt::Key_A;
        lists_.MoveAll(all ? non_member : member, all ? member : non_member);
        MarkChanged();
        (all ? member : non_member).setFocus();
        return;
    }
    ZlForm::keyPressEvent(event);
}

// The copied groups replace the shown ones, and nothing is stored until Apply. SavedMembers is not
// touched, as it describes this recipient and not the source.
void rgroup_maint::cmbRecipients_Click()
{
    ResetErrorCounters();
    non_member.Clear();
    member.Clear();
    const QString from = cmbRecipients.Text();
    const QStringList copied = from.isEmpty() ? QStringList() : GroupsOf(from, "rgroup_maint cmbRecipients-click");
    member.AddItems(copied);
    FillNonMembers(copied);
    member.setFocus();
    MarkChanged();
}

// Deletes first, then inserts, with each group in its own guarded step, so a failure is reported
// for one group's statements and not for the whole batch.
void rgroup_maint::apply_Click()
{
    ResetErrorCounters();
    const QString key = RecipientKey;
    mdlZLAdmin::ShowWait(QStringLiteral("Updating Groups"));
    mdlZLAdmin::logchange(QStringLiteral("Recipient:") + key + QStringLiteral("/Groups"), QStringLiteral("Modified"));
    // Read before the changes but used only after them; a missing settings row or a null means no
    // web update.
    const bool webOn = Guarded("rgroup_maint apply", [&] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(QStringLiteral("SELECT \"zovera_enabled\" FROM \"settings\""));
        return !rs->Eof() && rs->Fields(0).toCBool().value_or(false);
    });
    QCoreApplication::processEvents();
    const QStringList now = ListPair::Entries(member);
    const QSet<QString> in(now.begin(), now.end());
    QStringList kept;
    // With East and West stored and West and North listed, East is deleted, West kept and North
    // inserted, so SavedMembers ends as West, North.
    for (const QString& group : SavedMembers) {
        if (in.contains(group)) {
            kept << group;
            continue;
        }
        const QString condition = QStringLiteral(" WHERE ((\"user\" =") + mdlDatabase::SqlText(key) +
                                  QStringLiteral(") AND (\"group\" =") + mdlDatabase::SqlText(group) +
                                  QStringLiteral("))");
        // The on-call rows go along with the membership, so the recipient keeps no periods in a
        // group it has left.
        const QStringList statements{QStringLiteral("DELETE FROM \"groups\"") + condition,
                                     QStringLiteral("DELETE FROM \"oncalltable\"") + condition};
        Guarded("rgroup_maint apply", [&] { mdlZLAdmin::AdminDb->BulkExecute(statements, false, 30); });
        QCoreApplication::processEvents();
    }
    // From here SavedMembers grows again with each inserted group, ending as the listed groups
    // without duplicates.
    SavedMembers = kept;
    QSet<QString> saved(kept.begin(), kept.end());
    for (const QString& group : now) {
        if (saved.contains(group))
            continue;
        // Marks the group as done, so a second listing of it causes no second row.
        saved.insert(group);
        SavedMembers << group;
        // The group comes first and the member second; the order is easily swapped here, where the
        // page's key is the member.
        const QString insert = MembershipInsert(group, key);
        Guarded("rgroup_maint apply", [&] { mdlZLAdmin::AdminDb->Execute(insert); });
    }
    // One update after the loop covers all groups joined and left, instead of one for each.
    if (webOn)
        mdlZLAdmin::UpdateAllGroupLists();
    mdlZLAdmin::HideWait();
    apply.setEnabled(false);
    mdlZLAdmin::ChangesMade = false;
    non_member.setFocus();
}

// A yes runs the same path as the button; Cancel is not set here, so the page goes on unloading
// either way.
void rgroup_maint::Form_Unload(int& Cancel)
{
    (void)Cancel;
    ResetErrorCounters();
    if (AskApplyChanges(QStringLiteral("Changes have been made to this recipient. Do you want your changes applied "
                                       "before continuing?")))
        apply_Click();
}

}  // namespace zladmin::groups
