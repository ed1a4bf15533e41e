/*
 * Fills an empty page for a new recipient and turns it into a users row. Load reads the interface
 * switches and carriers and fills the fields when a carrier exists; otherwise it sets
 * closeAtActivation_, which showEvent acts on once the page is up. Command1_Click runs from the
 * button or the closing question in a fixed order: ChecksPass, the audit row, the tree node,
 * InsertRow, then the web user list. The node goes in before the row, so a refused insert has to
 * take it out again.
 */
#include "admin/recipients/add_user.h"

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

#include <QCoreApplication>
#include <QDate>
#include <QTimer>

namespace zladmin::recipients {

add_user::add_user(QWidget* parent) : RecipientPage(QStringLiteral("add_user"), parent, false)
{
    setWindowTitle(QStringLiteral("Add User"));
    connect(&Command1, &QPushButton::clicked, this, &add_user::Command1_Click);
    // Leaving the carrier field looks its character limit up again; the true only picks the name
    // given to Guarded.
    OnLostFocus(&fcarrier, [this] { MaxCharsFromCarrier(true); });
}

void add_user::Load()
{
    ResetErrorCounters();
    for (QCheckBox* box : {&fascii, &fmail, &ftap, &fserial, &fweb, &fgui})
        box->setVisible(true);
    FillTypes();
    struct Carrier {
        QString key, code, maxchars;
    };
    QList<VbValue> switches;
    QList<Carrier> carriers;
    // Both lists are emptied inside the guarded step, so a second run of it would start afresh and
    // not append to half-read lists.
    Guarded("add_user load", [&] {
        auto s = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"gui_enabled\", \"rizedavi_enabled\", \"roverid_enabled\", \"dazazuzaz_enabled\", "
                           "\"vedezo_enabled\", \"zovera_enabled\" FROM \"settings\""));
        switches.clear();
        // Six entries even when settings has no row: false then stands for every switch, so the
        // column numbers used below stay valid.
        for (int i = 0; i < 6; ++i)
            switches << (s->Eof() ? VbValue(false) : s->Fields(i));
        auto c = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"carrier\", \"dial_type\", \"maxchars\" FROM \"carriers\" ORDER BY \"carrier\""));
        carriers.clear();
        for (; !c->Eof(); c->MoveNext())
            carriers.append({c->Fields(0).toText(), c->Fields(1).toText().left(3), c->Fields(2).toText()});
    });
    QCoreApplication::processEvents();
    closeAtActivation_ = false;
    // The message comes now, but the page is only marked for closing, as it is still being loaded;
    // showEvent switches pages later.
    if (carriers.isEmpty()) {
        MsgBox(QStringLiteral("At Least One Carrier Must Be Setup First"), ZlButtons::OK, QStringLiteral("No Carriers"));
        closeAtActivation_ = true;
    } else {
        fcarrier.clear();
        fCarrierType.clear();
        // This limit belongs to the first carrier, the one selected by index 0 below.
        fmaxchars.setText(carriers.first().maxchars);
        for (const Carrier& c : carriers) {
            // Both lists grow in step, so one index finds a carrier's name and its three-character
            // code.
            fcarrier.AddItem(c.key);
            fCarrierType.AddItem(c.code);
        }
        fcarrier.setListIndex(0);
        fuser.clear();
        ffull_name.clear();
        fid.clear();
        fEmailTo.clear();
        // column is the place in the settings query, not the order on the page: fweb reads
        // switches[5], zovera_enabled, and fgui reads switches[0], gui_enabled.
        const struct {
            QCheckBox* box;
            int column;
        } boxes[] = {{&fascii, 1}, {&fmail, 2}, {&fweb, 5}, {&ftap, 4}, {&fserial, 3}, {&fgui, 0}};
        for (const auto& b : boxes) {
            const bool on = switches[b.column].toCBool().value_or(false);
            b.box->setChecked(on);
            // An interface that is off leaves its box unticked and disabled. fgui differs when on:
            // it is ticked, but its enabled state is left as it stands.
            if (b.box != &fgui || !on)
                b.box->setEnabled(on);
        }
        // Comes after the filling, so that the filling does not count as a change by the user.
        mdlZLAdmin::ChangesMade = false;
    }
    StartFailoverFill();
    Command1.setEnabled(false);
}

// The page switch waits for the event loop, so it does not happen inside the show event. The page
// may have been unloaded by then, hence the second test. The flag is cleared before the switch, so
// a later show does not repeat it.
void add_user::showEvent(QShowEvent* event)
{
    RecipientPage::showEvent(event);
    QTimer::singleShot(0, this, [this] {
        if (!closeAtActivation_ || Unloaded())
            return;
        closeAtActivation_ = false;
        mdlZLAdmin::ChangesMade = false;
        if (treeform* form = MainWindow() ? MainWindow()->tree() : nullptr)
            tree::OpenPanel(*form, mdlZLAdmin::about_form_name, mdlZLAdmin::PathHead);
    });
}

// Reads the limit from the database and not from the list Load built, so a limit changed since
// then is picked up. With no carrier selected nothing is read.
void add_user::MaxCharsFromCarrier(bool leaving)
{
    if (fcarrier.ListIndex() < 0)
        return;
    const QString key = fcarrier.Text();
    const QString max = Guarded(leaving ? "add_user fcarrier_change" : "add_user fcarrier_click", [&] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"maxchars\" FROM \"carriers\" WHERE (\"carrier\" = ?) LIMIT 1"), 8, true, true,
            -1, {key});
        return rs->Eof() ? QString() : rs->Fields(0).toText();
    });
    // A carrier deleted meanwhile leaves the field as it is.
    if (!max.isEmpty())
        fmaxchars.setText(max);
}

// Agreeing to the question runs the same Apply as the button, with its checks and messages.
void add_user::Form_Unload(int& Cancel)
{
    (void)Cancel;
    ResetErrorCounters();
    if (AskApplyChanges(QStringLiteral("Changes have been made to this user. Do you want your changes applied before "
                                       "continuing?")))
        Command1_Click();
}

void add_user::Refuse(const QString& text, const QString& title) { RefuseEntry(text, title, ffull_name); }

// Stops at the first refusal, and the order matters: the full name must be trimmed and present
// before a missing key is made from it, and the key must be well formed before it is looked up.
// The fields are changed on the way, so after a refusal they show the trimmed texts and any key
// made here.
bool add_user::ChecksPass()
{
    for (QLineEdit* f : {&fuser, &ffull_name, &fid, &fEmailTo})
        f->setText(f->text().trimmed());
    if (ffull_name.text().isEmpty()) {
        Refuse(QStringLiteral("A Full Name must be entered"), QStringLiteral("No Full Name"));
        return false;
    }
    if (fuser.text().isEmpty())
        fuser.setText(mdlZLAdmin::MakeSafeName(ffull_name.text()));
    // A copy, so the refusal text below still works from the key as entered after fuser has been
    // given the shown form.
    const QString key = fuser.text();
    QString shown;
    if (FirstRefused(key, shown) >= 0) {
        fuser.setText(shown);
        // The refused letter named, as the field may show it changed (a quote
        // as a comma).
        Refuse(RecipientKeys::IllegalCharactersText(key), QStringLiteral("Bad Recipient"));
        return false;
    }
    if (ffull_name.text().contains(QLatin1Char('(')) || ffull_name.text().contains(QLatin1Char(')'))) {
        Refuse(QStringLiteral("Illegal Characters in Full Name"), QStringLiteral("Bad Full Name"));
        return false;
    }
    // A name of nothing but dropped characters makes no key at all.
    if (key.isEmpty() || ReservedEnding(key)) {
        Refuse(QStringLiteral("Illegal Recipient Name"), QStringLiteral("Bad Recipient"));
        return false;
    }
    // An early answer, before the audit row and the node are written. It reserves nothing, which
    // is why InsertRow tests the key again.
    const bool exists = Guarded("add_user command1", [&] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT 1 FROM \"users\" WHERE (\"user\" = ?) LIMIT 1"), 8, true, true, -1, {key});
        return !rs->Eof();
    });
    if (exists) {
        Refuse(QStringLiteral("That recipient/group already exists"), QStringLiteral("Duplicate Name"));
        return false;
    }
    if (!AddressAccepted(false)) {
        ffull_name.setFocus();
        mdlZLAdmin::ChangesMade = false;
        return false;
    }
    return true;
}

// The type decides which entries count. Normal stores id, address, carrier and limit; Ad-Hoc the
// same without the id; Local stores "(local)" as its carrier, and the remaining types an empty
// one. Text left in a field the type does not use is not stored.
bool add_user::InsertRow(const QString& key, bool withMailbox)
{
    const QString type = lstType.Text();
    const bool normal = type == QLatin1String("Normal");
    const bool adHoc = type == QLatin1String("Ad-Hoc");
    const QDate today = QDate::currentDate();
    // Today's date with a full hour, padded to two digits: at(8) ends in 08:00:00 and at(22) in
    // 22:00:00.
    const auto at = [&](int hour) { return today.toString(Qt::ISODate) + QStringLiteral(" %1:00:00").arg(hour, 2, 10, QLatin1Char('0')); };
    QueryObject q;
    q.Clear();
    // 1 stands for the insert here; the edit page sets 0 and a Where for its update.
    q.QueryType = 1;
    q.TableName = QStringLiteral("users");
    q.Add(QStringLiteral("group"), false);
    q.Add(QStringLiteral("display_group"), false);
    q.Add(QStringLiteral("user"), key);
    q.Add(QStringLiteral("full_name"), ffull_name.text());
    q.Add(QStringLiteral("ordinix_index"), qint32(0));
    q.Add(QStringLiteral("forward"), QString());
    q.Add(QStringLiteral("ascii_service"), fascii.isChecked());
    q.Add(QStringLiteral("mail_service"), fmail.isChecked());
    q.Add(QStringLiteral("tap_service"), ftap.isChecked());
    q.Add(QStringLiteral("serial_service"), fserial.isChecked());
    q.Add(QStringLiteral("web_service"), fweb.isChecked());
    q.Add(QStringLiteral("gui_service"), fgui.isChecked());
    q.Add(QStringLiteral("on_call"), false);
    q.Add(QStringLiteral("template"), QString());
    for (int i = 1; i <= 10; ++i)
        q.Add(QStringLiteral("text%1").arg(i), QString());
    for (int i = 1; i <= 5; ++i)
        q.Add(QStringLiteral("image%1").arg(i), QString());
    q.Add(QStringLiteral("custom"), false);
    q.Add(QStringLiteral("group_list"), false);
    q.Add(QStringLiteral("glfullnames"), false);
    q.Add(QStringLiteral("failover"), FailoverValue());
    for (int i = 1; i <= 4; ++i)
        q.Add(QStringLiteral("extra%1").arg(i), QString());
    q.Add(QStringLiteral("hold"), false);
    // The hold itself is off; 22 and 8 are just the hours it starts out with, both on today's
    // date.
    q.Add(QStringLiteral("hold_start"), mdlDatabase::SqlText(at(22)), 1);
    q.Add(QStringLiteral("hold_stop"), mdlDatabase::SqlText(at(8)), 1);
    q.Add(QStringLiteral("creator"), ZlText::CutChars(mdlZLAdmin::LoginAlias, 40));
    q.Add(QStringLiteral("priority"), qint32(100));
    q.Add(QStringLiteral("id"), normal ? fid.text() : QString());
    q.Add(QStringLiteral("emailto"), normal || adHoc ? fEmailTo.text() : QString());
    q.Add(QStringLiteral("carrier"), normal || adHoc ? fcarrier.Text()
                                     : type == QLatin1String("Local") ? QStringLiteral("(local)")
                                                                       : QString());
    // Text that does not convert to a whole number is stored as 0. Types other than Normal and
    // Ad-Hoc ignore the field and store 6000.
    q.Add(QStringLiteral("maxchars"),
          normal || adHoc ? VbValue(Val(fmaxchars.text())).toCLng().value_or(0) : qint32(6000));
    q.Add(QStringLiteral("ad_hoc"), adHoc);
    q.Add(QStringLiteral("multi_page"), type == QLatin1String("Multi-Page"));
    q.Add(QStringLiteral("email_only"), type == QLatin1String("Email-Only"));
    q.Add(QStringLiteral("local"), type == QLatin1String("Local"));
    return InsertNewObject(key, withMailbox, q.Build(), "add_user command1");
}

void add_user::Command1_Click()
{
    ResetErrorCounters();
    HoldToLimits();
    mdlZLAdmin::ShowWait(QStringLiteral("Adding User"));
    if (!ChecksPass())
        return;
    const QString key = fuser.text();
    mdlZLAdmin::logchange(QStringLiteral("Recipient:") + key, QStringLiteral("Created"));
    treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
    const QString node = tree::ObjectKey(tree::ObjectKind::Recipient, key);
    if (form) {
        // A non-empty answer is a refusal by the tree. The page stays filled, so the name can be
        // changed and applied again.
        if (!tree::AddObjectNode(form->tree, tree::ObjectKind::Recipient, key, 18, true, ffull_name.text()).isEmpty()) {
            mdlZLAdmin::HideWait();
            MsgBox(QStringLiteral("The recipient name is not allowed"), ZlButtons::OK,
                   QStringLiteral("Invalid Recipient"));
            fuser.setFocus();
            return;
        }
        tree::SelectNewObject(*form, tree::BranchOf(tree::ObjectKind::Recipient).rootKey, node);
    }
    const MailAndWeb on = ReadMailAndWeb("add_user command1");
    // The mailbox needs both the interface switched on and the box ticked. False means the key was
    // taken after ChecksPass looked, so the node added above is removed.
    if (!InsertRow(key, on.mailOn && fmail.isChecked())) {
        RemoveNewNode(form, node);
        Refuse(QStringLiteral("That recipient/group already exists"), QStringLiteral("Duplicate Name"));
        return;
    }
    // An Email-Only recipient does not touch the web user list, even with the web box ticked.
    if (on.webOn && lstType.Text() != QLatin1String("Email-Only") && fweb.isChecked())
        mdlZLAdmin::update_cgi_userlist();
    fuser.clear();
    ffull_name.clear();
    fid.clear();
    fEmailTo.clear();
    {
        // Signals are blocked while the list goes back to its single entry. The block ends with
        // this scope, before the timer starts the new fill.
        const QSignalBlocker quiet(lstFailover);
        lstFailover.clear();
        lstFailover.AddItem(QStringLiteral("(none)"));
        lstFailover.setCurrentIndex(0);
    }
    tmrFillFailover.start();
    Command1.setEnabled(false);
    mdlZLAdmin::HideWait();
    ffull_name.setFocus();
    // Reset last, as emptying the fields may itself have marked a change.
    mdlZLAdmin::ChangesMade = false;
}

}  // namespace zladmin::recipients
