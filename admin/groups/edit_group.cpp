#include "admin/groups/edit_group.h"

#include "admin/actions/CascadeRun.h"
#include "admin/recipients/ObjectFolders.h"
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
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCoreApplication>
#include <QTimer>

namespace zladmin::groups {

edit_group::edit_group(QWidget* parent) : GroupPage(QStringLiteral("edit_group"), parent, true)
{
    setWindowTitle(QStringLiteral("Edit Group"));
    connect(&Command1, &QPushButton::clicked, this, &edit_group::Command1_Click);
}

void edit_group::Load()
{
    ResetErrorCounters();
    mdlZLAdmin::center_on_form(this);
    GroupKey = mdlZLAdmin::PathHead;
    // The kind is the branch the object's node stands in.
    treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
    displayMode_ = form && form->tree.Exists(tree::ObjectKey(tree::ObjectKind::DisplayGroup, GroupKey)) &&
                   !form->tree.Exists(tree::ObjectKey(tree::ObjectKind::Group, GroupKey));
    std::unique_ptr<RecordSet> rs = Guarded("edit_group load", [&] {
        return mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"full_name\", \"ascii_service\", \"mail_service\", \"serial_service\", "
                           "\"tap_service\", \"web_service\", \"gui_service\", \"on_call\" FROM \"users\" WHERE "
                           "(\"user\" = ?) LIMIT 1"),
            8, true, true, -1, {GroupKey});
    });
    if (displayMode_)
        ShowAsDisplayGroup();
    Missing = rs->Eof();
    if (!Missing) {
        fuser.setText(GroupKey);
        ffull_name.setText(rs->Fields(0).toText());
        if (!displayMode_) {
            const QList<bool> on = ReadSwitches("edit_group load");
            const auto flag = [&](const char* name) {
                return rs->Fields(QLatin1String(name)).toCBool().value_or(false);
            };
            fascii.setChecked(flag("ascii_service"));
            fmail.setChecked(flag("mail_service"));
            fserial.setChecked(flag("serial_service"));
            ftap.setChecked(flag("tap_service"));
            fweb.setChecked(flag("web_service"));
            fgui.setChecked(flag("gui_service"));
            fon_call.setChecked(flag("on_call"));
            btnOnCall.setEnabled(fon_call.isChecked());
            for (int i = 0; i < 6; ++i) {
                switchBoxes_[i]->setEnabled(on[i]);
                if (!on[i])
                    switchBoxes_[i]->setChecked(false);
            }
            rememberedMail_ = fmail.isChecked();
            rememberedWeb_ = fweb.isChecked();
            rememberedOnCall_ = fon_call.isChecked();
        }
    }
    Command1.setEnabled(false);
    mdlZLAdmin::ChangesMade = false;
}

void edit_group::showEvent(QShowEvent* event)
{
    GroupPage::showEvent(event);
    QTimer::singleShot(0, this, [this] { ReportIfGone(*this, Missing, [this] { ReportDeleted(); }); });
}

void edit_group::ReportDeleted()
{
    // From the closing question the tree is already switching pages.
    tree::ReportObjectGone(displayMode_ ? tree::ObjectKind::DisplayGroup : tree::ObjectKind::Group, GroupKey,
                           QStringLiteral("This group has been deleted"), QStringLiteral("Group Deleted"), !closing_);
}

void edit_group::Form_Unload(int& Cancel)
{
    (void)Cancel;
    ResetErrorCounters();
    if (AskApplyChanges(QStringLiteral("Changes have been made to this group. Do you want your changes applied "
                                       "before continuing?"), &closing_))
        Command1_Click();
}

bool edit_group::RowExists()
{
    return Guarded("edit_group command11", [&] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT 1 FROM \"users\" WHERE (\"user\" = ?) LIMIT 1"), 8, true, true, -1, {GroupKey});
        return !rs->Eof();
    });
}

void edit_group::Refuse(const QString& text, const QString& title)
{
    mdlZLAdmin::HideWait();
    MsgBox(text, ZlButtons::OK, title);
    ffull_name.setFocus();
    mdlZLAdmin::ChangesMade = false;
}

bool edit_group::FileSteps()
{
    bool mailOn = false;
    QString zoveraPath;
    Guarded("edit_group command11", [&] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"roverid_enabled\", \"zovera_enabled\", \"zovera_path\" FROM \"settings\""));
        mailOn = !rs->Eof() && rs->Fields(0).toCBool().value_or(false);
        zoveraPath = rs->Eof() ? QString() : rs->Fields(2).toText();
    });
    QCoreApplication::processEvents();
    if (fmail.isChecked() != rememberedMail_ && mailOn) {
        if (fmail.isChecked())
            recipients::AddLocalMailbox(GroupKey, "edit_group command11");
        else {
            // The folder the row names goes with it, as a recipient's does:
            // its login and mail are nobody's once the row is gone.
            const QString mailbox = actions::FirstLocalMailbox(GroupKey, "edit_group command11");
            Guarded("edit_group command11", [&] {
                mdlZLAdmin::AdminDb->Execute(QStringLiteral("DELETE FROM \"mailboxes\" WHERE (\"zluser\" = ?)"), -1,
                                             {GroupKey});
            });
            if (!mailbox.isEmpty())
                recipients::RemoveMailboxFolder(mailbox);
        }
        QCoreApplication::processEvents();
    }
    if (fweb.isChecked() != rememberedWeb_) {
        if (!fweb.isChecked()) {
            recipients::ParkWebPage(zoveraPath, GroupKey);
        } else {
            const QString folder = recipients::WebFolder(zoveraPath, GroupKey);
            const bool parked = !folder.isEmpty() && mdlZLCommon::isfile(folder + QStringLiteral("/disabled"));
            recipients::UnparkWebPage(zoveraPath, GroupKey);
            if (parked && mdlZLCommon::isfile(folder + QStringLiteral("/disabled"))) {
                Refuse(QStringLiteral("Unable to update user's webpage file"), QStringLiteral("Unable to Update"));
                return false;
            }
        }
        QCoreApplication::processEvents();
    }
    return true;
}

void edit_group::Command1_Click()
{
    ResetErrorCounters();
    RunFocusedRule();
    // An update of a row deleted meanwhile would change nothing and say so
    // to no one.
    if (!RowExists()) {
        mdlZLAdmin::ChangesMade = false;
        ReportDeleted();
        return;
    }
    mdlZLAdmin::ShowWait(QStringLiteral("Updating Group"));
    mdlZLAdmin::logchange((displayMode_ ? QStringLiteral("Display-group:") : QStringLiteral("Group:")) + GroupKey +
                              QStringLiteral("/Settings"),
                          QStringLiteral("Modified"));
    ffull_name.setText(ZlText::CutChars(ffull_name.text().trimmed(), 40));
    if (!DescriptionAccepted([this](const QString& text, const QString& title) { Refuse(text, title); }))
        return;
    QueryObject q;
    q.Clear();
    q.QueryType = 0;
    q.TableName = QStringLiteral("users");
    q.Where = QStringLiteral("[user] =") + mdlDatabase::SqlText(GroupKey);
    if (displayMode_) {
        q.Add(QStringLiteral("full_name"), ffull_name.text());
    } else {
        if (!FileSteps())
            return;
        if (fon_call.isChecked() != rememberedOnCall_ && !fon_call.isChecked())
            Guarded("edit_group command11", [&] {
                mdlZLAdmin::AdminDb->Execute(QStringLiteral("DELETE FROM \"oncalltable\" WHERE (\"group\" = ?)"), -1,
                                             {GroupKey});
            });
        q.Add(QStringLiteral("user"), GroupKey);
        q.Add(QStringLiteral("full_name"), ffull_name.text());
        const std::pair<const char*, QCheckBox*> columns[] = {
            {"ascii_service", &fascii}, {"mail_service", &fmail}, {"tap_service", &ftap},
            {"serial_service", &fserial}, {"web_service", &fweb}, {"gui_service", &fgui}, {"on_call", &fon_call}};
        for (const auto& [column, box] : columns)
            q.Add(QLatin1String(column), box->isChecked());
    }
    const QString statement = q.Build();
    Guarded("edit_group command11", [&] { mdlZLAdmin::AdminDb->Execute(statement); });
    QCoreApplication::processEvents();
    if (!displayMode_) {
        const bool webOn = Guarded("edit_group command11", [&] {
            auto rs = mdlZLAdmin::AdminDb->OpenRecordset(QStringLiteral("SELECT \"zovera_enabled\" FROM \"settings\""));
            return !rs->Eof() && rs->Fields(0).toCBool().value_or(false);
        });
        if (webOn)
            mdlZLAdmin::update_cgi_userlist();
        rememberedMail_ = fmail.isChecked();
        rememberedWeb_ = fweb.isChecked();
        rememberedOnCall_ = fon_call.isChecked();
    }
    if (treeform* form = MainWindow() ? MainWindow()->tree() : nullptr) {
        const QString node =
            tree::ObjectKey(displayMode_ ? tree::ObjectKind::DisplayGroup : tree::ObjectKind::Group, GroupKey);
        if (form->tree.Exists(node))
            form->tree.SetTag(node, ffull_name.text());
    }
    mdlZLAdmin::HideWait();
    Command1.setEnabled(false);
    mdlZLAdmin::ChangesMade = false;
}

}  // namespace zladmin::groups
