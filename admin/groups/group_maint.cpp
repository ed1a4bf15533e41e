#include "admin/groups/group_maint.h"

#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/db/QueryObject.h"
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

const QString kMark = QStringLiteral("(G) ");

void PlaceTwips(QWidget& w, int left, int top, int width, int height)
{
    w.setGeometry(ZlTwips::Rect(left, top, width, height));
}

int Tw(int pixels) { return ZlTwips::FromPixels(pixels); }

void ResetCounters()
{
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
}

}  // namespace

group_maint::group_maint(const QString& formName, QWidget* parent, bool displayGroup)
    : ZlForm(formName, parent), display_(displayGroup)
{
    setWindowTitle(QStringLiteral("Maintain Groups"));
    resize(ZlTwips::Size(5085, 2970));
    const struct {
        QWidget* w;
        const char* name;
        int left, top, width, height;
    } controls[] = {
        {&Label4, "Label4", 0, 0, 1095, 255},          {&non_list, "non_list", 0, 240, 2415, 2010},
        {&Label3, "Label3", 2640, 0, 1095, 255},       {&member_list, "member_list", 2640, 240, 2415, 2010},
        {&lblCopyFrom, "lblCopyFrom", 0, 2325, 735, 255}, {&cmbRecipients, "cmbRecipients", 800, 2280, 2295, 315},
        {&Command3, "Command3", 2040, 2520, 975, 375},
    };
    for (const auto& c : controls) {
        c.w->setParent(this);
        c.w->setObjectName(QLatin1String(c.name));
        PlaceTwips(*c.w, c.left, c.top, c.width, c.height);
    }
    Label4.setText(QStringLiteral("Non-members"));
    Label3.setText(QStringLiteral("Members"));
    lblCopyFrom.setText(QStringLiteral("Copy from"));
    Command3.setText(QStringLiteral("Apply"));
    for (QWidget* w : std::initializer_list<QWidget*>{&non_list, &member_list, &cmbRecipients, &Label4, &Label3})
        w->installEventFilter(this);
    connect(&lists_, &ListPair::moved, this, &group_maint::MarkChanged);
    connect(&cmbRecipients, &ZlComboBox::Click, this, &group_maint::cmbRecipients_Click);
    connect(&Command3, &QPushButton::clicked, this, &group_maint::Command3_Click);
}

QString group_maint::KeyOf(const QString& entry) { return entry.startsWith(kMark) ? entry.mid(4) : entry; }

QByteArray group_maint::Procedure(const char* step) const
{
    return objectName().toLatin1() + ' ' + step;
}

void group_maint::MarkChanged()
{
    Command3.setEnabled(true);
    mdlZLAdmin::ChangesMade = true;
}

QStringList group_maint::MemberQuery(const QString& group)
{
    return Guarded(Procedure("load").constData(), [&] {
        QStringList entries;
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"users\".\"user\", \"users\".\"group\" FROM \"users\" LEFT JOIN \"groups\" ON "
                           "\"groups\".\"user\" = \"users\".\"user\" WHERE (\"groups\".\"group\" = ?)"),
            8, true, true, -1, {group});
        for (; !rs->Eof(); rs->MoveNext()) {
            const bool isGroup = rs->Fields(1).toCBool().value_or(false);
            entries << (isGroup ? kMark : QString()) + rs->Fields(0).toText();
        }
        return entries;
    });
}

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
            if (text != GroupKey && !members.contains(kMark + text))
                offered << kMark + text;
        }
    non_list.AddItems(offered);
    QCoreApplication::processEvents();
}

void group_maint::Load()
{
    ResetCounters();
    mdlZLAdmin::center_on_form(this);
    GroupKey = mdlZLAdmin::PathHead;
    closeOnActivate_ = false;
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
    SavedMembers = MemberQuery(GroupKey);
    QCoreApplication::processEvents();
    member_list.AddItems(SavedMembers);
    const QSet<QString> saved(SavedMembers.begin(), SavedMembers.end());
    FillNonMembers(saved);
    cmbRecipients.AddItem(QString());
    treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
    if (QTreeWidgetItem* branch = !form ? nullptr : display_ ? form->DisplayGroupsNode : form->GroupsNode)
        for (const QString& child : form->tree.ChildKeys(form->tree.Key(branch)))
            if (form->tree.Text(child) != GroupKey)
                cmbRecipients.AddItem(form->tree.Text(child));
    {
        const QSignalBlocker quiet(cmbRecipients);
        cmbRecipients.setCurrentIndex(0);
    }
    Command3.setEnabled(false);
    ResizeForm();
}

void group_maint::ResizeForm()
{
    tadmin* main = MainWindow();
    treeform* form = main ? main->tree() : nullptr;
    if (!main || !form)
        return;
    const QRect outer = main->frameGeometry();
    const QPoint treeAt = form->tree.mapTo(main, QPoint(0, 0));
    int height = ZlTwips::FromPixelsY(outer.height()) - 300;
    const int left = Tw(treeAt.x()) + Tw(form->tree.width()) + 200;
    int width = Tw(outer.width()) - left - 400;
    height = qMax(height, 2000);
    width = qMax(width, 2000);
    const QPoint origin = parentWidget() ? parentWidget()->mapFrom(main, QPoint(0, 0)) : QPoint();
    setGeometry(ZlTwips::Rect(left, 120, width, height).translated(origin));
    const int listHeight = height - ZlTwips::FromPixelsY(Label3.height()) - ZlTwips::FromPixelsY(Command3.height()) - 750;
    const int half = int(std::nearbyint(double(width))) / 2;
    const int listWidth = half - 112;
    PlaceTwips(non_list, 0, 240, listWidth, listHeight);
    PlaceTwips(member_list, half + 112, 240, listWidth, listHeight);
    Label3.move(ZlTwips::ToPixels(half + 112), Label3.y());
    const int buttonTop = 240 + listHeight + 200;
    const int right = Tw(cmbRecipients.x()) + Tw(cmbRecipients.width());
    const int buttonLeft = right + ((width - right) / 2 - Tw(Command3.width()) / 2);
    Command3.move(ZlTwips::Point(buttonLeft, buttonTop));
    lblCopyFrom.move(lblCopyFrom.x(), ZlTwips::ToPixelsY(buttonTop + 70));
    cmbRecipients.move(cmbRecipients.x(), ZlTwips::ToPixelsY(buttonTop + 30));
}

void group_maint::showEvent(QShowEvent* event)
{
    ZlForm::showEvent(event);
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

void group_maint::MoveAll(ZlList& from, ZlList& to)
{
    lists_.MoveAll(from, to);
    MarkChanged();
}

bool group_maint::eventFilter(QObject* watched, QEvent* event)
{
    // Ctrl+A and Ctrl+R belong to the page whichever control has the focus.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & Qt::ControlModifier && (key->key() == Qt::Key_A || key->key() == Qt::Key_R)) {
            keyPressEvent(key);
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress && (watched == &Label4 || watched == &Label3)) {
        (watched == &Label4 ? non_list : member_list).setFocus();
        return true;
    }
    return ZlForm::eventFilter(watched, event);
}

void group_maint::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->key() == Qt::Key_A) {
            MoveAll(non_list, member_list);
            (display_ ? non_list : member_list).setFocus();
            return;
        }
        if (event->key() == Qt::Key_R) {
            MoveAll(member_list, non_list);
            non_list.setFocus();
            return;
        }
    }
    ZlForm::keyPressEvent(event);
}

void group_maint::cmbRecipients_Click()
{
    ResetCounters();
    non_list.Clear();
    member_list.Clear();
    const QString from = cmbRecipients.Text();
    const QStringList copied = from.isEmpty() ? QStringList() : MemberQuery(from);
    member_list.AddItems(copied);
    FillNonMembers(QSet<QString>(copied.begin(), copied.end()));
    (display_ ? non_list : member_list).setFocus();
    MarkChanged();
}

void group_maint::Command3_Click()
{
    ResetCounters();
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
    mdlZLAdmin::logchange(QStringLiteral("Group:") + K + QStringLiteral("/Members"), QStringLiteral("Modified"));
    const QSet<QString> now(members.begin(), members.end());
    QStringList deletions;
    QStringList kept;
    for (const QString& entry : SavedMembers) {
        if (now.contains(entry)) {
            kept << entry;
            continue;
        }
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
    QueryObject q;
    for (const QString& entry : members) {
        if (saved.contains(entry))
            continue;
        saved.insert(entry);
        SavedMembers << entry;
        q.Clear();
        q.QueryType = 1;
        q.TableName = QStringLiteral("groups");
        q.Add(QStringLiteral("group"), K);
        q.Add(QStringLiteral("user"), KeyOf(entry));
        insertions << q.Build();
    }
    // The deletions ran already; only the insertions are left to run.
    Guarded(Procedure("command3").constData(), [&] { mdlZLAdmin::AdminDb->BulkExecute(insertions, false, 30); });
    QCoreApplication::processEvents();
    const bool webOn = Guarded(Procedure("command3").constData(), [&] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(QStringLiteral("SELECT \"zovera_enabled\" FROM \"settings\""));
        return !rs->Eof() && rs->Fields(0).toCBool().value_or(false);
    });
    if (webOn) {
        QString group = K;
        mdlZLAdmin::UpdateGroupList(group);
    }
    Command3.setEnabled(false);
    mdlZLAdmin::ChangesMade = false;
    mdlZLAdmin::HideWait();
    non_list.setFocus();
}

void group_maint::Form_Unload(int& Cancel)
{
    (void)Cancel;
    ResetCounters();
    if (!mdlZLAdmin::ChangesMade)
        return;
    mdlZLAdmin::ChangesMade = false;
    if (MsgBox(QStringLiteral("Changes have been made to this group. Do you want your changes applied before "
                              "continuing?"),
               ZlButtons::YesNo, QStringLiteral("Changes Not Saved")) == ZlAnswer::Yes)
        Command3_Click();
}

}  // namespace zladmin::groups
