/*
 * Runs the Add page, from its starting values to the stored carrier. Load fills the fields;
 * update_Click holds them to their limits, checks name and host, puts a node into the tree and has
 * InsertRows write the carrier and its template row. The name is looked up twice, once early to
 * refuse it before anything is touched and again inside the transaction, where the answer counts;
 * a refusal there takes the node out again. Form_Unload goes through update_Click too, so both
 * ways of applying follow the same rules.
 */
#include "admin/carriers/add_carrier.h"

#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/ObjectBranches.h"
#include "admin/tree/ObjectSelect.h"
#include "shared/db/QueryObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCoreApplication>

namespace zladmin::carriers {

namespace {

// Only unaccented ASCII letters, digits and four marks pass; a blank inside the name or a letter
// such as "é" is refused.
bool CarrierCharAllowed(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' ||
           u == u'.' || u == u'_' || u == u'~';
}

}  // namespace

add_carrier::add_carrier(QWidget* parent) : CarrierPage(QStringLiteral("add_carrier"), parent, false)
{
    setWindowTitle(QStringLiteral("Add Carrier"));
    connect(&update, &QPushButton::clicked, this, &add_carrier::update_Click);
}

void add_carrier::Load()
{
    ResetErrorCounters();
    FillLists();
    // SetPick does not run the Click rule, so the panel and the defaults must be set by hand
    // below. 240 and 443 repeat the AwsSns row of the protocol table and have to change with it.
    SetPick(lstProtocol, QStringLiteral("AwsSns"));
    ShowSNPP();
    fmaxchars.setText(QStringLiteral("240"));
    fcarrier.clear();
    fphone_number.clear();
    Baud.setText(QStringLiteral("443"));
    SetPick(Parity, QStringLiteral("Even"));
    SetPick(DataBits, QStringLiteral("7"));
    SetPick(StopBits, QStringLiteral("1"));
    finit_string.setText(QString());
    fwait_string.setEnabled(false);
    fwait_string.setText(QStringLiteral(",,@"));
    update.setEnabled(false);
    FillInitStrings();
    // Dropped after the last field is written, so that filling the page does not count as a change
    // by the user.
    mdlZLAdmin::ChangesMade = false;
}

// Cancel is left as it came in. A yes to the question runs the full Apply path, with its checks
// and message boxes.
void add_carrier::Form_Unload(int& Cancel)
{
    (void)Cancel;
    ResetErrorCounters();
    if (AskApplyChanges(QStringLiteral("Changes have been made to this carrier. Do you want your changes applied "
                                       "before continuing?")))
        update_Click();
}

// Takes down the wait notice. Each return of update_Click after ShowWait passes through here
// first; a new early return must do the same.
void add_carrier::Leave() { mdlZLAdmin::HideWait(); }

// Enter presses Apply without leaving the field in hand, and a field never
// left would bring a text beyond its column to the insert.
void add_carrier::HoldToLimits()
{
    RunFocusedRule();
    CutToWidths();
    // Comes after the cuts, so the text judged is the one stored. 20000 becomes 16000, while 5 or
    // an empty field (read as 0) becomes 10; a number in range keeps its text.
    const double max = Val(fmaxchars.text());
    if (max > 16000 || max < 10)
        fmaxchars.setText(max > 16000 ? QStringLiteral("16000") : QStringLiteral("10"));
}

// Trims the name in the field itself, since update_Click and InsertRows read it from there again.
// The check stops at the first character refused.
bool add_carrier::NameAccepted()
{
    fcarrier.setText(fcarrier.text().trimmed());
    if (fcarrier.text().isEmpty()) {
        Leave();
        MsgBox(QStringLiteral("A carrier name must be entered"), ZlButtons::OK, QStringLiteral("Invalid Entry"));
        return false;
    }
    const QString name = fcarrier.text();
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (CarrierCharAllowed(c))
            continue;
        // A quote is shown as a comma: "A'B" turns into "A,B". The comma is not allowed either, so
        // the name is refused again until the user edits it.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            QString shown = name;
            shown[i] = QLatin1Char(',');
            fcarrier.setText(shown);
        }
        Leave();
        MsgBox(QStringLiteral("Illegal Characters in the Carrier Name"), ZlButtons::OK, QStringLiteral("BAD CARRIER"));
        fcarrier.setFocus();
        return false;
    }
    return true;
}

// Asks only when the protocol's panel has a Host field and it is empty. An unknown protocol (null)
// passes without a question.
bool add_carrier::HostAccepted(const Protocol* p)
{
    if (!p || !p->hostField || !fphone_number.text().isEmpty())
        return true;
    return MsgBox(QStringLiteral("Are sure you want to leave the Host field blank?"), ZlButtons::YesNo,
                  QStringLiteral("Warning")) == ZlAnswer::Yes;
}

// Returns false when the transaction finds the name taken. With p null the carrier row gets only
// the common columns and no template row is written.
bool add_carrier::InsertRows(const Protocol* p)
{
    const QString name = fcarrier.text();
    QueryObject q;
    q.Clear();
    q.QueryType = 1;
    q.TableName = QStringLiteral("carriers");
    q.Add(QStringLiteral("carrier"), name);
    q.Add(QStringLiteral("retries"), qint32(0));
    q.Add(QStringLiteral("last_try"), mdlDatabase::SqlNow(), 1);
    q.Add(QStringLiteral("last_dialer"), qint32(0));
    q.Add(QStringLiteral("message_limit"), qint32(0));
    q.Add(QStringLiteral("pulse"), false);
    q.Add(QStringLiteral("failover"), QString());
    q.Add(QStringLiteral("max_pin_length"), qint32(0));
    q.Add(QStringLiteral("username"), QString());
    q.Add(QStringLiteral("Password"), QString());
    q.Add(QStringLiteral("relay_mail"), false);
    q.Add(QStringLiteral("relay_server"), QString());
    q.Add(QStringLiteral("priority"), qint32(100));
    if (p) {
        // On these three panels phone_number is stored empty, even if the field still holds a text
        // entered under another protocol.
        const bool phoneShown = p->panel != Panel::Fax && p->panel != Panel::GSM && p->panel != Panel::TONE;
        q.Add(QStringLiteral("dial_type"), DialType(*p, fwait_string.text()));
        q.Add(QStringLiteral("phone_number"), phoneShown ? fphone_number.text() : QString());
        // For LineForm::None (FAXSrv) the column is left out of the insert altogether, not written
        // as an empty text.
        if (p->lineForm != LineForm::None)
            q.Add(QStringLiteral("modem_settings"),
                  ModemSettings(*p, Baud.Text(), Parity.Text(), DataBits.Text(), StopBits.Text()));
        // HoldToLimits has already brought the number into 10 to 16000; the 0 stands in only if
        // the conversion yields no value.
        q.Add(QStringLiteral("maxchars"), VbValue(Val(fmaxchars.text())).toCLng().value_or(0));
        q.Add(QStringLiteral("init_string"), p->usesInitString ? finit_string.Text() : QString());
    }
    // Taken as text now, because the same builder is cleared and filled again for the template
    // row.
    const QString carrierInsert = q.Build();
    QString templateInsert;
    if (p) {
        q.Clear();
        q.QueryType = 1;
        q.TableName = QStringLiteral("templates");
        q.Add(QStringLiteral("type"), qint32(30));
        q.Add(QStringLiteral("name"), name);
        q.Add(QStringLiteral("settings"), TemplateSettings(*p));
        q.Add(QStringLiteral("subject"), QString());
        q.Add(QStringLiteral("body"), QString());
        templateInsert = q.Build();
    }
    // The test and the inserts are one transaction: of two administrators
    // adding one name at once, the second finds it taken.
    bool taken = false;
    Guarded("add_carrier add", [&] {
        mdlZLAdmin::AdminDb->Transaction([&] {
            auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
                QStringLiteral("SELECT 1 FROM \"carriers\" WHERE (\"carrier\" = ?) LIMIT 1"), 8, true, true, -1,
                {name});
            taken = !rs->Eof();
            // The lookup is let go before the inserts run on the same database object.
            rs.reset();
            // Leaves only the inner function, so the transaction ends with nothing written and
            // taken carries the answer out.
            if (taken)
                return;
            mdlZLAdmin::AdminDb->Execute(carrierInsert);
            if (!templateInsert.isEmpty())
                mdlZLAdmin::AdminDb->Execute(templateInsert);
        });
    });
    return !taken;
}

void add_carrier::update_Click()
{
    ResetErrorCounters();
    HoldToLimits();
    if (!NameAccepted())
        return;
    // Null when the list text matches no row; the steps below allow for that.
    const Protocol* p = FindProtocol(lstProtocol.Text());
    if (!HostAccepted(p))
        return;
    mdlZLAdmin::ShowWait(QStringLiteral("Adding Carrier"));
    // InsertRows reads these fields itself, so they must be trimmed before it runs.
    fphone_number.setText(fphone_number.text().trimmed());
    finit_string.setText(finit_string.Text().trimmed());
    fwait_string.setText(fwait_string.text().trimmed());
    const QString name = fcarrier.text();
    // Refuses a known name before the log and the tree are touched. Another administrator may
    // still add it after this, which is why InsertRows looks again.
    const bool exists = Guarded("add_carrier add", [&] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT 1 FROM \"carriers\" WHERE (\"carrier\" = ?) LIMIT 1"), 8, true, true, -1, {name});
        return !rs->Eof();
    });
    const auto duplicate = [&] {
        Leave();
        MsgBox(QStringLiteral("That carrier already exists"), ZlButtons::OK, QStringLiteral("Duplicate Name"));
    };
    if (exists) {
        duplicate();
        return;
    }
    mdlZLAdmin::logchange(QStringLiteral("Carrier:") + name, QStringLiteral("Created"));
    // Without a main window there is no tree; the node steps are skipped and the carrier is stored
    // all the same.
    treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
    const QString key = tree::ObjectKey(tree::ObjectKind::Carrier, name);
    if (form) {
        // AddObjectNode adds nothing when any of the keys is taken, so a
        // refused name leaves no stray node behind.
        if (!tree::AddObjectNode(form->tree, tree::ObjectKind::Carrier, name, 11, p != nullptr,
                                 p ? NodeTag(*p) : QString())
                 .isEmpty()) {
            Leave();
            MsgBox(QStringLiteral("The carrier name is not allowed"), ZlButtons::OK, QStringLiteral("Invalid Carrier"));
            fcarrier.setFocus();
            return;
        }
        tree::SelectNewObject(*form, tree::BranchOf(tree::ObjectKind::Carrier).rootKey, key);
    }
    // The node went in before the rows, so a name taken in the meantime means removing it.
    // LastSelectedNode is cleared if it names that node, or it would point to a key no longer in
    // the tree.
    if (!InsertRows(p)) {
        if (form) {
            form->tree.Remove(key);
            if (form->LastSelectedNode == key)
                form->LastSelectedNode.clear();
        }
        duplicate();
        return;
    }
    // Lets waiting events run while the fields still hold the new carrier's values.
    QCoreApplication::processEvents();
    fmaxchars.setText(QStringLiteral("240"));
    fcarrier.clear();
    fphone_number.clear();
    finit_string.setText(QString());
    Leave();
    update.setEnabled(false);
    fcarrier.setFocus();
    // Cleared after the fields are emptied for the next carrier, so that emptying them does not
    // leave a change to ask about.
    mdlZLAdmin::ChangesMade = false;
}

}  // namespace zladmin::carriers
