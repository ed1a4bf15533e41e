/*
 * Loads the stored recipient named by mdlZLAdmin::PathHead and writes changes back under the same
 * key. Load remembers the mail and web ticks it found, and MailboxStep and WebStep compare the
 * boxes with them, so they act on a change and not on every Apply. Command1_Click makes sure the
 * row still exists, checks the entries, runs MailboxStep, WebStep and UpdateRow in that order,
 * then takes the new ticks as the stored ones. A missing row is noted by Load and told by
 * showEvent, or told at once by Command1_Click; both go through ReportDeleted.
 */
#include "admin/recipients/edit_user.h"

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
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCoreApplication>
#include <QTimer>

namespace zladmin::recipients {

namespace {

// A value that does not convert to a Boolean counts as false.
bool Flag(const VbValue& v) { return v.toCBool().value_or(false); }

}  // namespace

edit_user::edit_user(QWidget* parent) : RecipientPage(QStringLiteral("edit_user"), parent, true)
{
    setWindowTitle(QStringLiteral("Edit User"));
    connect(&Command1, &QPushButton::clicked, this, &edit_user::Command1_Click);
}

void edit_user::Load()
{
    ResetErrorCounters();
    // PathHead is shared with the shell, so the key is copied once here, and the later queries and
    // steps use the copy.
    RecipientKey = mdlZLAdmin::PathHead;
    fillSkip_ = RecipientKey;
    for (QCheckBox* box : {&fascii, &fmail, &ftap, &fserial, &fweb, &fgui})
        box->setVisible(true);
    FillTypes();
    std::unique_ptr<RecordSet> rs = Guarded("edit_user load", [&] {
        return mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"carrier\", \"full_name\", \"id\", \"emailto\", \"ascii_service\", "
                           "\"mail_service\", \"serial_service\", \"tap_service\", \"web_service\", \"gui_service\", "
                           "\"maxchars\", \"ad_hoc\", \"multi_page\", \"email_only\", \"local\", \"forward\", "
                           "\"failover\" FROM \"users\" WHERE (\"user\" = ?) LIMIT 1"),
            8, true, true, -1, {RecipientKey});
    });
    // Without a row the fields stay unfilled and the flag is set; showEvent tells the user. The
    // code below relies on the row being there.
    if (rs->Eof()) {
        RecipientDeleted = true;
        return;
    }
    RecipientDeleted = false;
    const auto f = [&](const char* name) { return rs->Fields(QLatin1String(name)); };
    fCarrierType.clear();
    fcarrier.clear();
    // Stays 0 when no entry matches, so the first carrier is selected, as for a Multi-Page row,
    // whose carrier is stored empty.
    int stored = 0;
    treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
    if (form && form->CarriersNode) {
        int i = 0;
        // The entries come from the tree's nodes, not from the carriers table. If the stored
        // carrier is the third child, i is 2 at the match and stored becomes 2.
        for (const QString& child : form->tree.ChildKeys(form->tree.Key(form->CarriersNode))) {
            const QString text = form->tree.Text(child);
            fcarrier.AddItem(text);
            fCarrierType.AddItem(form->tree.Tag(child).left(3));
            if (text == f("carrier").toText())
                stored = i;
            ++i;
        }
    }
    // The first flag set wins: a row with both ad_hoc and local set opens as Ad-Hoc. A row with
    // none of the four is Normal.
    const QString type = Flag(f("ad_hoc"))       ? QStringLiteral("Ad-Hoc")
                         : Flag(f("multi_page")) ? QStringLiteral("Multi-Page")
                         : Flag(f("email_only")) ? QStringLiteral("Email-Only")
                         : Flag(f("local"))      ? QStringLiteral("Local")
                                                 : QStringLiteral("Normal");
    {
        // A Qt combo box selects its first entry when it is filled and signals only a changed
        // index. Going back to -1 unseen makes the later selection a real change, even to index 0.
        const QSignalBlocker quiet(fcarrier);
        fcarrier.setCurrentIndex(-1);
    }
    lstType.setListIndex(lstType.findText(type));
    // With no carrier in the tree the stored carrier is kept: there is no
    // entry to choose, and the Apply stores the row's own text back.
    if (fcarrier.ListCount() > 0)
        fcarrier.setListIndex(stored);
    // Kept for UpdateRow, which falls back on it when the carrier list is empty.
    storedCarrier_ = f("carrier").toText();
    fuser.setText(RecipientKey);
    ffull_name.setText(f("full_name").toText());
    fid.setText(f("id").toText());
    fEmailTo.setText(f("emailto").toText());
    fascii.setChecked(Flag(f("ascii_service")));
    fmail.setChecked(Flag(f("mail_service")));
    ftap.setChecked(Flag(f("tap_service")));
    fserial.setChecked(Flag(f("serial_service")));
    fweb.setChecked(Flag(f("web_service")));
    fgui.setChecked(Flag(f("gui_service")));
    // Has to follow the carrier selection above, which may put in the carrier's own limit; the
    // recipient's stored limit must be the one that stays.
    fmaxchars.setText(f("maxchars").toText());
    // The two ticks as the row holds them, for the comparisons in MailboxStep and WebStep.
    LoadedMailService = fmail.isChecked();
    LoadedWebService = fweb.isChecked();
    LoadedFailover = f("failover").toText();
    // This and fillSkip_ have to be set before the fill is started on the next line.
    fillShows_ = LoadedFailover;
    StartFailoverFill();
    Command1.setEnabled(false);
    mdlZLAdmin::ChangesMade = false;
}

// The report waits for the event loop, so its message box does not open inside the show event.
void edit_user::showEvent(QShowEvent* event)
{
    RecipientPage::showEvent(event);
    QTimer::singleShot(0, this, [this] { ReportIfGone(*this, RecipientDeleted, [this] { ReportDeleted(); }); });
}

void edit_user::ReportDeleted()
{
    // From the closing question the tree is already switching pages.
    tree::ReportObjectGone(tree::ObjectKind::Recipient, RecipientKey, QStringLiteral("This recipient has been deleted"),
                           QStringLiteral("Recipient Deleted"), !closing_);
}

// closing_ is handed over so that ReportDeleted, should the Apply find the row gone, knows it was
// reached from the closing question.
void edit_user::Form_Unload(int& Cancel)
{
    (void)Cancel;
    ResetErrorCounters();
    if (AskApplyChanges(QStringLiteral("Changes have been made to this user. Do you want your changes applied before "
                                       "continuing?"), &closing_))
        Command1_Click();
}

// Does nothing while the tick equals the stored one. Taking the tick away removes the mailbox
// whatever mailOn says, so it can be given up while the interface is off; a new tick adds one only
// while it is on.
void edit_user::MailboxStep(bool mailOn)
{
    if (fmail.isChecked() == LoadedMailService)
        return;
    if (!fmail.isChecked()) {
        // The folder the row names goes with it: under the key's name there
        // may stand another recipient's mailbox, and one renamed on the mail
        // page would keep its login and mail for whoever takes the name.
        const QString mailbox = actions::FirstLocalMailbox(RecipientKey, "edit_user command1");
        // The folder's name had to be read before this delete, which takes away the recipient's
        // mailbox rows.
        Guarded("edit_user command1", [&] {
            mdlZLAdmin::AdminDb->Execute(QStringLiteral("DELETE FROM \"mailboxes\" WHERE (\"zluser\" = ?)"), -1,
                                         {RecipientKey});
        });
        QCoreApplication::processEvents();
        // What fails is not reported, as a folder that holds more stays.
        if (!mailbox.isEmpty())
            RemoveMailboxFolder(mailbox);
        return;
    }
    if (!mailOn)
        return;
    AddLocalMailbox(RecipientKey, "edit_user command1");
    QCoreApplication::processEvents();
}

// A tick taken away parks the page whatever webOn says; a new tick brings it back only while the
// interface is on. A failed parking is told to the user, and the Apply goes on.
void edit_user::WebStep(bool webOn, const QString& zoveraPath)
{
    if (fweb.isChecked() == LoadedWebService)
        return;
    if (!fweb.isChecked()) {
        if (!ParkWebPage(zoveraPath, RecipientKey))
            MsgBox(QStringLiteral("Unable to update user's webpage file"), ZlButtons::OK,
                   QStringLiteral("Unable to Update"));
        QCoreApplication::processEvents();
    } else if (webOn) {
        UnparkWebPage(zoveraPath, RecipientKey);
        QCoreApplication::processEvents();
    }
}

// Values that do not belong to the chosen type are overwritten, not kept. Changing Normal to
// Multi-Page, for example, empties id, address, carrier and failover and sets maxchars to 6000,
// whatever the fields still show.
void edit_user::UpdateRow()
{
    const QString type = lstType.Text();
    const bool normal = type == QLatin1String("Normal");
    const bool adHoc = type == QLatin1String("Ad-Hoc");
    const bool emailOnly = type == QLatin1String("Email-Only");
    const QString carrier = fcarrier.ListCount() > 0 ? fcarrier.Text() : storedCarrier_;
    QueryObject q;
    q.Clear();
    q.QueryType = 0;
    q.TableName = QStringLiteral("users");
    // The key comes from RecipientKey and not from the field on the page, so the update stays with
    // the row that Load read.
    q.Where = QStringLiteral("[user] =") + mdlDatabase::SqlText(RecipientKey);
    q.Add(QStringLiteral("full_name"), ffull_name.text());
    q.Add(QStringLiteral("carrier"), normal || adHoc ? carrier
                                     : type == QLatin1String("Local") ? QStringLiteral("(local)")
                                                                       : QString());
    q.Add(QStringLiteral("maxchars"),
          normal || adHoc ? VbValue(Val(fmaxchars.text())).toCLng().value_or(0) : qint32(6000));
    q.Add(QStringLiteral("multi_page"), type == QLatin1String("Multi-Page"));
    q.Add(QStringLiteral("ad_hoc"), adHoc);
    q.Add(QStringLiteral("email_only"), emailOnly);
    q.Add(QStringLiteral("local"), type == QLatin1String("Local"));
    q.Add(QStringLiteral("on_call"), false);
    const std::pair<const char*, QCheckBox*> services[] = {{"ascii_service", &fascii}, {"mail_service", &fmail},
                                                           {"serial_service", &fserial}, {"tap_service", &ftap},
                                                           {"web_service", &fweb},     {"gui_service", &fgui}};
    // An Email-Only recipient has all six services stored as off, even where a box is still
    // ticked.
    for (const auto& [column, box] : services)
        q.Add(QLatin1String(column), !emailOnly && box->isChecked());
    q.Add(QStringLiteral("id"), normal ? fid.text() : QString());
    q.Add(QStringLiteral("emailto"), normal || adHoc ? fEmailTo.text() : QString());
    q.Add(QStringLiteral("failover"), normal || adHoc ? FailoverValue() : QString());
    const QString statement = q.Build();
    Guarded("edit_user command1", [&] { mdlZLAdmin::AdminDb->Execute(statement); });
    QCoreApplication::processEvents();
}

void edit_user::Command1_Click()
{
    ResetErrorCounters();
    HoldToLimits();
    // Shared by the early returns and the normal end, so none of them leaves the wait notice up.
    const auto end = [] {
        mdlZLAdmin::ChangesMade = false;
        mdlZLAdmin::HideWait();
    };
    // The row may have gone since the page opened: an update would change
    // nothing while the mailbox and web steps still ran.
    const bool exists = Guarded("edit_user command1", [&] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT 1 FROM \"users\" WHERE (\"user\" = ?) LIMIT 1"), 8, true, true, -1, {RecipientKey});
        return !rs->Eof();
    });
    if (!exists) {
        end();
        ReportDeleted();
        return;
    }
    mdlZLAdmin::ShowWait(QStringLiteral("Updating Recipient"));
    mdlZLAdmin::logchange(QStringLiteral("Recipient:") + fuser.text() + QStringLiteral("/Settings"),
                          QStringLiteral("Modified"));
    for (QLineEdit* field : {&ffull_name, &fid, &fEmailTo})
        field->setText(field->text().trimmed());
    if (ffull_name.text().isEmpty()) {
        // The notice is taken down before the box opens, so the two do not stand on the screen
        // together.
        mdlZLAdmin::HideWait();
        MsgBox(QStringLiteral("A Full Name must be entered."), ZlButtons::OK, QStringLiteral("No Full Name"));
        ffull_name.setFocus();
        end();
        return;
    }
    if (ffull_name.text().contains(QLatin1Char('(')) || ffull_name.text().contains(QLatin1Char(')'))) {
        mdlZLAdmin::HideWait();
        MsgBox(QStringLiteral("Illegal Characters in Full Name"), ZlButtons::OK, QStringLiteral("Invalid Entry"));
        ffull_name.setFocus();
        end();
        return;
    }
    if (!AddressAccepted(true)) {
        end();
        return;
    }
    bool mailOn = false, webOn = false;
    QString zoveraPath;
    Guarded("edit_user command1", [&] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"roverid_enabled\", \"zovera_enabled\", \"zovera_path\" FROM \"settings\""));
        // With no settings row both switches read as off and the path is empty.
        mailOn = !rs->Eof() && Flag(rs->Fields(0));
        webOn = !rs->Eof() && Flag(rs->Fields(1));
        zoveraPath = rs->Eof() ? QString() : rs->Fields(2).toText();
    });
    QCoreApplication::processEvents();
    MailboxStep(mailOn);
    WebStep(webOn, zoveraPath);
    // Written before the user and group lists below are refreshed, so that what they read from the
    // row is already current.
    UpdateRow();
    if (webOn) {
        mdlZLAdmin::update_cgi_userlist();
        mdlZLAdmin::UpdateAllGroupLists();
    }
    // Another Apply on the open page compares with these ticks and so does not repeat the mailbox
    // and web steps.
    LoadedMailService = fmail.isChecked();
    LoadedWebService = fweb.isChecked();
    Command1.setEnabled(false);
    if (treeform* form = MainWindow() ? MainWindow()->tree() : nullptr) {
        const QString node = tree::ObjectKey(tree::ObjectKind::Recipient, RecipientKey);
        // The node may have left the tree meanwhile, so its tag is set only if it is still there.
        if (form->tree.Exists(node))
            form->tree.SetTag(node, ffull_name.text());
    }
    end();
}

}  // namespace zladmin::recipients
