/*
 * Edits the member list of one group as two lists and writes to the database only on Apply. Load
 * takes the group from mdlZLAdmin::PathHead and fills the lists from the tables and the tree;
 * moving or copying entries changes just the lists and calls MarkChanged. Command3_Click compares
 * member_list with SavedMembers, the membership as stored, deletes what left and inserts what
 * came, so SavedMembers must keep step with the tables. Groups and recipients share the lists,
 * told apart by the mark before a group's key.
 */
#include "admin/groups/group_maint.h"

#include "admin/groups/MembershipRow.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace zladmin::groups {

namespace {

// Four characters with the trailing blank; KeyOf and Command3_Click cut exactly four off, so a
// mark of another length needs both changed.
const QString kMark = QStringLiteral("(G) ");

}  // namespace

// Builds and wires the controls only; the group is not known before Load. display_ is what
// separates the two pages that share this code.
group_maint::group_maint(const QString& formName, QWidget* parent, bool displayGroup)
    : ZlForm(formName, parent), display_(displayGroup)
{
    setWindowTitle(QStringLiteral("Maintain Groups"));
    resize(ZlTwips::Size(5085, 2970));
    // Each entry ends in left, top, width and height, in the units of the window size: the member
    // list starts at 2640 and is 2415 wide, so it ends at 5055, inside the 5085 of the window.
    PlaceControls(*this, {
        {&Label4, "Label4", "Non-members", 0, 0, 1095, 255},
        {&non_list, "non_list", nullptr, 0, 240, 2415, 2010},
        {&Label3, "Label3", "Members", 2640, 0, 1095, 255},
        {&member_list, "member_list", nullptr, 2640, 240, 2415, 2010},
        {&lblCopyFrom, "lblCopyFrom", "Copy from", 0, 2325, 735, 255},
        {&cmbRecipients, "cmbRecipients", nullptr, 800, 2280, 2295, 315},
        {&Command3, "Command3", "Apply", 2040, 2520, 975, 375},
    });
    // Key events go to the focused child first, so the page has to watch the children to get its
    // own shortcuts.
    for (QWidget* w : std::initializer_list<QWidget*>{&non_list, &member_list, &cmbRecipients, &Label4, &Label3})
        w->installEventFilter(this);
    connect(&lists_, &ListPair::moved, this, &group_maint::MarkChanged);
    // From here on a Click of the box replaces both lists, which is why Load blocks its signals
    // while it sets the first item.
    connect(&cmbRecipients, &ZlComboBox::Click, this, &group_maint::cmbRecipients_Click);
    connect(&Command3, &QPushButton::clicked, this, &group_maint::Command3_Click);
}

// The fields are filled by position, non-member side first; the layout and the event routing both
// work on this one bundle.
MembershipControls group_maint::Controls()
{
    return {Label4, non_list, Label3, member_list, lblCopyFrom, cmbRecipients, Command3};
}

// "(G) Sales" gives "Sales"; an entry without the mark is a recipient and comes back unchanged.
QString group_maint::KeyOf(const QString& entry) { return entry.startsWith(kMark) ? entry.mid(4) : entry; }

// Gives for example "dgroup_maint load", so reports tell the two pages apart. Callers take
// constData() of the temporary inside the call to Guarded; it lives until that call has ended, but
// a pointer kept longer would dangle.
QByteArray group_maint::Procedure(const char* step) const
{
    return objectName().toLatin1() + ' ' + step;
}

void group_maint::MarkChanged()
{
    Command3.setEnabled(true);
    mdlZLAdmin::ChangesMade = true;
}

// Returns the members in entry form. The condition on "groups"."group" drops the unmatched rows a
// LEFT JOIN would keep, so only users with a membership row in this group come back.
QStringList group_maint::MemberQuery(const QString& group)
{
    return Guarded(Procedure("load").constData(), [&] {
        // Declared inside the guarded step, so a step that runs again starts from an empty list
        // and doubles no entry.
        QStringList entries;
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"users\".\"user\", \"users\".\"group\" FROM \"users\" LEFT JOIN \"groups\" ON "
                           "\"groups\".\"user\" = \"users\".\"user\" WHERE (\"groups\".\"group\" = ?)"),
            8, true, true, -1, {group});
        for (; !rs->Eof(); rs->MoveNext()) {
            // The "group" column of "users" tells whether the member is itself a group; a null
            // counts as a recipient.
            const bool isGroup = rs->Fields(1).toCBool().value_or(false);
            entries << (isGroup ? kMark : QString()) + rs->Fields(0).toText();
        }
        return entries;
    });
}

// Expects members in entry form and adds to non_list without clearing it, so callers clear first.
// With GroupKey "West", a member "(G) East" and the tree groups East, West and North, only "(G)
// North" is offered.
void group_maint::FillNonMembers(const QSet<QString>& members)
{
    treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
    if (!form)
        return;
    QStringList offered;
    if (form->RecipientsNode)
        for (const QString& child : form->tree.ChildKeys(form->tree.Key(form->RecipientsNode))) {
            const QString text = form->tree.Text(child);
            if (!members.contains(text))
                offered << text;
        }
    if (form->GroupsNode)
        for (const QString& child : form->tree.ChildKeys(form->tree.Key(form->GroupsNode))) {
            const QString text = form->tree.Text(child);
            // The group itself is left out, as it can't be its own member; the mark is put on
            // before the lookup because the set holds marked entries.
            if (text != GroupKey && !members.contains(kMark + text))
                offered << kMark + text;
        }
    non_list.AddItems(offered);
    QCoreApplication::processEvents();
}

// Fills the page for the group selected now. The lists come before the copy box, and the Apply
// button is switched off last, so that filling does not count as a change.
void group_maint::Load()
{
    ResetErrorCounters();
    mdlZLAdmin::center_on_form(this);
    GroupKey = mdlZLAdmin::PathHead;
    closeOnActivate_ = false;
    // Only a display group is checked for its row. When it is gone the lists stay unfilled and
    // showEvent closes the page, since Load just sets the flag.
    if (display_ && !Guarded(Procedure("load").constData(), [&] {
            auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
                QStringLiteral("SELECT 1 FROM \"users\" WHERE (\"user\" = ?) LIMIT 1"), 8, true, true, -1, {GroupKey});
            return !rs->Eof();
        })) {
        closeOnActivate_ = true;
        return;
    }
    non_list.Clear();
    member_list.Clear();
    cmbRecipients.clear();
    // The baseline for the next Apply: whatever is in member_list but not here will be inserted,
    // and the reverse deleted.
    SavedMembers = MemberQuery(GroupKey);
    QCoreApplication::processEvents();
    member_list.AddItems(SavedMembers);
    const QSet<QString> saved(SavedMembers.begin(), SavedMembers.end());
    FillNonMembers(saved);
    // The blank first item stands for no source; choosing it later empties the member list.
    cmbRecipients.AddItem(QString());
    treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
    // Groups copy from groups and display groups from display groups; without a tree or branch the
    // box keeps just its blank item.
    if (QTreeWidgetItem* branch = !form ? nullptr : display_ ? form->DisplayGroupsNode : form->GroupsNode)
        for (const QString& child : form->tree.ChildKeys(form->tree.Key(branch)))
            if (form->tree.Text(child) != GroupKey)
                cmbRecipients.AddItem(form->tree.Text(child));
    {
        // Without the blocker, selecting the blank item could fire Click, and cmbRecipients_Click
        // would empty the lists just filled and mark the page changed.
        const QSignalBlocker quiet(cmbRecipients);
        cmbRecipients.setCurrentIndex(0);
    }
    Command3.setEnabled(false);
    ResizeForm();
}

void group_maint::ResizeForm() { LayOutMembershipPage(*this, Controls(), 200); }

void group_maint::showEvent(QShowEvent* event)
{
    ZlForm::showEvent(event);
    // The unload waits for the event loop, so the page is not taken down inside its own show
    // event; with the page as context, the timer does nothing once the page is destroyed.
    if (closeOnActivate_) {
        // The display group has gone: the page leaves without a word.
        QTimer::singleShot(0, this, [this] {
            if (!Unloaded())
                Unload();
        });
        return;
    }
    ResizeForm();
    non_list.setFocus();
}

// MarkChanged is called directly as well as through the moved signal; a second call leaves the
// same state.
void group_maint::MoveAll(ZlList& from, ZlList& to)
{
    lists_.MoveAll(from, to);
    MarkChanged();
}

// True means the event was used up here and goes no further; the lambda passes shortcut keys to
// this page's own handler.
bool group_maint::eventFilter(QObject* watched, QEvent* event)
{
    // Ctrl+A and Ctrl+R belong to the page whichever control has the focus.
    if (RouteMembershipEvent(Controls(), watched, event, [this](QKeyEvent* key) { keyPressEvent(key); }))
        return true;
    return ZlForm::eventFilter(watched, event);
}

void group_maint::keyPressEvent(QKeyEvent* event)
{
    if (IsMoveAllKey(*event)) {
        // A moves everything to the members, the other move-all key everything back. Afterwards
        // the group page focuses the list that was filled, while the display page goes to non_list
        // both times.
        const bool all = event->key() == Qt::Key_A;
        MoveAll(all ? non_list : member_list, all ? member_list : non_list);
        (all && !display_ ? member_list : non_list).setFocus();
        return;
    }
    ZlForm::keyPressEvent(event);
}

// Replaces the shown members with those of the chosen group instead of adding to them.
// SavedMembers stays as it is, so Apply still works out the difference from what is stored for
// this page's group.
void group_maint::cmbRecipients_Click()
{
    ResetErrorCounters();
    non_list.Clear();
    member_list.Clear();
    const QString from = cmbRecipients.Text();
    const QStringList copied = from.isEmpty() ? QStringList() : MemberQuery(from);
    member_list.AddItems(copied);
    FillNonMembers(QSet<QString>(copied.begin(), copied.end()));
    (display_ ? non_list : member_list).setFocus();
    MarkChanged();
}

// Checks for loops first, then runs deletions, insertions and the web list in that order. A
// refused membership returns before anything is written and leaves the changes pending.
void group_maint::Command3_Click()
{
    ResetErrorCounters();
    // One copy of the key serves the whole run, which handles other events between its database
    // steps.
    const QString K = GroupKey;
    mdlZLAdmin::ShowWait(QStringLiteral("Updating Group"));
    const QStringList members = ListPair::Entries(member_list);
    bool loop = false;
    for (const QString& entry : members) {
        if (!entry.startsWith(kMark))
            continue;
        const QString candidate = entry.mid(4);
        // Every group entry is looked at, also after a loop was found.
        if (candidate == K || mdlZLAdmin::group_loop_check(K, candidate))
            loop = true;
    }
    if (loop) {
        MsgBox(QStringLiteral("One of the groups that have been added will create an infinite loop. Changes have "
                              "not been saved."),
               ZlButtons::OK, QStringLiteral("Illegal Group Member"));
        mdlZLAdmin::HideWait();
        non_list.setFocus();
        return;
    }
    // Logged only after the loop check, so a refused Apply leaves no audit row.
    mdlZLAdmin::logchange(QStringLiteral("Group:") + K + QStringLiteral("/Members"), QStringLiteral("Modified"));
    const QSet<QString> now(members.begin(), members.end());
    QStringList deletions;
    QStringList kept;
    // With A and B stored and B and C listed, A is deleted, B kept and C inserted below, which
    // leaves SavedMembers as B, C.
    for (const QString& entry : SavedMembers) {
        if (now.contains(entry)) {
            kept << entry;
            continue;
        }
        // The statements go out as plain text, so both values pass through SqlText; the table
        // holds bare keys, hence KeyOf.
        const QString condition = QStringLiteral(" WHERE ((\"group\" =") + mdlDatabase::SqlText(K) +
                                  QStringLiteral(") AND (\"user\" =") + mdlDatabase::SqlText(KeyOf(entry)) +
                                  QStringLiteral("))");
        deletions << QStringLiteral("DELETE FROM \"groups\"") + condition;
        // Display groups have no on-call schedule.
        if (!display_)
            deletions << QStringLiteral("DELETE FROM \"oncalltable\"") + condition;
    }
    SavedMembers = kept;
    Guarded(Procedure("command3").constData(), [&] { mdlZLAdmin::AdminDb->BulkExecute(deletions, false, 30); });
    QCoreApplication::processEvents();
    QSet<QString> saved(SavedMembers.begin(), SavedMembers.end());
    QStringList insertions;
    for (const QString& entry : members) {
        if (saved.contains(entry))
            continue;
        // Noting the entry at once means one listed twice is inserted once.
        saved.insert(entry);
        SavedMembers << entry;
        insertions << MembershipInsert(K, KeyOf(entry));
    }
    // The deletions ran already; only the insertions are left to run.
    Guarded(Procedure("command3").constData(), [&] { mdlZLAdmin::AdminDb->BulkExecute(insertions, false, 30); });
    QCoreApplication::processEvents();
    // No settings row or a null counts as off.
    const bool webOn = Guarded(Procedure("command3").constData(), [&] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(QStringLiteral("SELECT \"zovera_enabled\" FROM \"settings\""));
        return !rs->Eof() && rs->Fields(0).toCBool().value_or(false);
    });
    // Runs after both batches, so the group list is updated once the new membership has been
    // written.
    if (webOn) {
        QString group = K;
        mdlZLAdmin::UpdateGroupList(group);
    }
    Command3.setEnabled(false);
    mdlZLAdmin::ChangesMade = false;
    mdlZLAdmin::HideWait();
    non_list.setFocus();
}

// Cancel is left alone, so this handler never stops the unload; a yes goes through the same steps
// as the button, loop check included.
void group_maint::Form_Unload(int& Cancel)
{
    (void)Cancel;
    ResetErrorCounters();
    if (AskApplyChanges(QStringLiteral("Changes have been made to this group. Do you want your changes applied "
                                       "before continuing?")))
        Command3_Click();
}

}  // namespace zladmin::groups
