#include "admin/groups/add_group.h"

#include "admin/recipients/NewObject.h"
#include "admin/recipients/ObjectKeys.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/ObjectBranches.h"
#include "admin/tree/ObjectSelect.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/db/QueryObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QDate>
#include <QApplication>
#include <QFocusEvent>

namespace zladmin::groups {

add_group::add_group(QWidget* parent) : GroupPage(QStringLiteral("add_group"), parent, false)
{
    setWindowTitle(QStringLiteral("Add Group"));
    connect(&Command1, &QPushButton::clicked, this, &add_group::Command1_Click);
}

void add_group::Load()
{
    ResetErrorCounters();
    mdlZLAdmin::center_on_form(this);
    displayMode_ = mdlZLAdmin::PathHead == QLatin1String("Display-groups");
    if (displayMode_) {
        ShowAsDisplayGroup();
    } else {
        const QList<bool> on = ReadSwitches("add_group load");
        for (int i = 0; i < 6; ++i) {
            switchBoxes_[i]->setVisible(true);
            switchBoxes_[i]->setChecked(on[i]);
            switchBoxes_[i]->setEnabled(on[i]);
        }
    }
    Command1.setEnabled(false);
    mdlZLAdmin::ChangesMade = false;
}

void add_group::Form_Unload(int& Cancel)
{
    (void)Cancel;
    ResetErrorCounters();
    if (AskApplyChanges(QStringLiteral("Changes have been made to this group. Do you want your changes applied "
                                       "before continuing?")))
        Command1_Click();
}

void add_group::Refuse(const QString& text, const QString& title) { RefuseEntry(text, title, ffull_name); }

bool add_group::ChecksPass()
{
    // Enter applies from a field never left: its rule and the columns' widths
    // hold all the same.
    RunFocusedRule();
    fuser.setText(ZlText::CutChars(fuser.text().trimmed(), 40));
    ffull_name.setText(ZlText::CutChars(ffull_name.text().trimmed(), 40));
    if (ffull_name.text().isEmpty()) {
        Refuse(QStringLiteral("A Description must be entered"), QStringLiteral("No Description"));
        return false;
    }
    if (fuser.text().isEmpty())
        fuser.setText(mdlZLAdmin::MakeSafeName(ffull_name.text()));
    const QString key = fuser.text();
    QString shown;
    if (recipients::FirstRefused(key, shown) >= 0) {
        fuser.setText(shown);
        fuser.setFocus();
        Refuse(QStringLiteral("Illegal Characters in the Group Name"), QStringLiteral("BAD GROUP"));
        return false;
    }
    if (ffull_name.text().contains(QLatin1Char('(')) || ffull_name.text().contains(QLatin1Char(')'))) {
        Refuse(QStringLiteral("Illegal Characters in Description"), QStringLiteral("BAD GROUP"));
        return false;
    }
    // A Description of nothing but dropped characters makes no key at all.
    if (key.isEmpty() || recipients::ReservedEnding(key)) {
        Refuse(QStringLiteral("Illegal Group Name"), QStringLiteral("Bad Group"));
        return false;
    }
    const bool exists = Guarded("add_group command1", [&] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT 1 FROM \"users\" WHERE (\"user\" = ?) LIMIT 1"), 8, true, true, -1, {key});
        return !rs->Eof();
    });
    if (exists) {
        Refuse(QStringLiteral("That group/recipient already exists"), QStringLiteral("Duplicate Name"));
        return false;
    }
    return true;
}

bool add_group::InsertRow(const QString& key, bool withMailbox)
{
    const bool group = !displayMode_;
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QueryObject q;
    q.Clear();
    q.QueryType = 1;
    q.TableName = QStringLiteral("users");
    q.Add(QStringLiteral("group"), true);
    q.Add(QStringLiteral("display_group"), displayMode_);
    q.Add(QStringLiteral("user"), key);
    q.Add(QStringLiteral("full_name"), ffull_name.text());
    for (const char* c : {"id", "emailto", "carrier"})
        q.Add(QLatin1String(c), QString());
    q.Add(QStringLiteral("ordinix_index"), qint16(0));
    q.Add(QStringLiteral("forward"), QString());
    q.Add(QStringLiteral("maxchars"), qint16(1024));
    const std::pair<const char*, QCheckBox*> services[] = {{"ascii_service", &fascii}, {"mail_service", &fmail},
                                                           {"tap_service", &ftap},     {"serial_service", &fserial},
                                                           {"web_service", &fweb},     {"gui_service", &fgui}};
    for (const auto& [column, box] : services)
        q.Add(QLatin1String(column), group && box->isChecked());
    q.Add(QStringLiteral("on_call"), group && fon_call.isChecked());
    for (const char* c : {"ad_hoc", "multi_page", "email_only", "local"})
        q.Add(QLatin1String(c), false);
    q.Add(QStringLiteral("template"), QString());
    for (int i = 1; i <= 10; ++i)
        q.Add(QStringLiteral("text%1").arg(i), QString());
    for (int i = 1; i <= 5; ++i)
        q.Add(QStringLiteral("image%1").arg(i), QString());
    for (const char* c : {"custom", "group_list", "glfullnames"})
        q.Add(QLatin1String(c), false);
    q.Add(QStringLiteral("failover"), QString());
    for (int i = 1; i <= 4; ++i)
        q.Add(QStringLiteral("extra%1").arg(i), QString());
    q.Add(QStringLiteral("hold"), false);
    q.Add(QStringLiteral("hold_start"), mdlDatabase::SqlText(today + QStringLiteral(" 22:00:00")), 1);
    q.Add(QStringLiteral("hold_stop"), mdlDatabase::SqlText(today + QStringLiteral(" 08:00:00")), 1);
    q.Add(QStringLiteral("creator"), ZlText::CutChars(mdlZLAdmin::LoginAlias, 40));
    q.Add(QStringLiteral("priority"), qint16(100));
    return recipients::InsertNewObject(key, withMailbox, q.Build(), "add_group command1");
}

void add_group::Command1_Click()
{
    ResetErrorCounters();
    mdlZLAdmin::ShowWait(QStringLiteral("Adding Group"));
    if (!ChecksPass())
        return;
    const QString key = fuser.text();
    const tree::ObjectKind kind = displayMode_ ? tree::ObjectKind::DisplayGroup : tree::ObjectKind::Group;
    mdlZLAdmin::logchange((displayMode_ ? QStringLiteral("Display-group:") : QStringLiteral("Group:")) + key,
                          QStringLiteral("Created"));
    treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
    const QString node = tree::ObjectKey(kind, key);
    if (form) {
        if (!tree::AddObjectNode(form->tree, kind, key, displayMode_ ? 30 : 19, true, ffull_name.text()).isEmpty()) {
            mdlZLAdmin::HideWait();
            MsgBox(QStringLiteral("The group name is not allowed"), ZlButtons::OK, QStringLiteral("Invalid Group"));
            fuser.setFocus();
            return;
        }
        const QString root = tree::BranchOf(kind).rootKey;
        if (displayMode_) {
            form->tree.SetSorted(root, true);
            form->tree.SetSelected(node);
        } else {
            tree::SelectNewObject(*form, root, node);
        }
    }
    // Display groups have no mailbox and no web page.
    const recipients::MailAndWeb on =
        displayMode_ ? recipients::MailAndWeb() : recipients::ReadMailAndWeb("add_group command1");
    if (!InsertRow(key, on.mailOn && fmail.isChecked())) {
        recipients::RemoveNewNode(form, node);
        Refuse(QStringLiteral("That group/recipient already exists"), QStringLiteral("Duplicate Name"));
        return;
    }
    if (on.webOn && fweb.isChecked())
        mdlZLAdmin::update_cgi_userlist();
    fuser.clear();
    ffull_name.clear();
    mdlZLAdmin::HideWait();
    Command1.setEnabled(false);
    ffull_name.setFocus();
    mdlZLAdmin::ChangesMade = false;
}

}  // namespace zladmin::groups
