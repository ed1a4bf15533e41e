#include "admin/carriers/edit_carrier.h"

#include "admin/carriers/CarrierPages.h"

#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/ObjectBranches.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/db/QueryObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlPrompt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

namespace zladmin::carriers {

namespace {

// The columns a change of protocol clears besides the login.
struct Clearing {
    bool messageLimit;
    bool maxPinLength;
};

Clearing ClearingOf(const Protocol& p)
{
    const QString& n = p.name;
    const bool pageLimit = n == QLatin1String("TONE") || n == QLatin1String("SMTP") || n == QLatin1String("FAX") ||
                           n == QLatin1String("FAXSrv");
    const bool pin = n == QLatin1String("GSM-AT-IP") || n == QLatin1String("SMTP") || n == QLatin1String("FAX") ||
                     n == QLatin1String("FAXSrv") || n == QLatin1String("RawTCP") ||
                     n == QLatin1String("RawSerial") || n == QLatin1String("File");
    return {pageLimit, pin};
}

}  // namespace

edit_carrier::edit_carrier(QWidget* parent) : CarrierPage(QStringLiteral("edit_carrier"), parent, true)
{
    setWindowTitle(QStringLiteral("Edit Carrier"));
    fcarrier.setEnabled(false);
    connect(&update, &QPushButton::clicked, this, &edit_carrier::update_Click);
}

void edit_carrier::Load()
{
    ResetErrorCounters();
    FillLists();
    carrierKey_ = mdlZLAdmin::PathHead;
    std::unique_ptr<RecordSet> rs = Guarded("edit_carrier load", [&] {
        return mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"carrier\", \"dial_type\", \"maxchars\", \"modem_settings\", \"phone_number\", "
                           "\"init_string\" FROM \"carriers\" WHERE (\"carrier\" = ?) LIMIT 1"),
            8, true, true, -1, {carrierKey_});
    });
    QCoreApplication::processEvents();
    if (rs->Eof()) {
        CarrierDeleted = true;
        return;
    }
    CarrierDeleted = false;
    storedDialType_ = rs->Fields(1).toText();
    ShowStored(storedDialType_, rs->Fields(3).toText());
    fcarrier.setText(rs->Fields(0).toText());
    fphone_number.setText(rs->Fields(4).toText());
    fmaxchars.setText(rs->Fields(2).toText());
    if (storedDialType_.startsWith(QLatin1String("ton")) && storedDialType_.size() > 5)
        fwait_string.setText(storedDialType_.mid(5));
    FillInitStrings();
    finit_string.setText(rs->Fields(5).toText());
    update.setEnabled(false);
    mdlZLAdmin::ChangesMade = false;
}

void edit_carrier::ShowStored(const QString& dialType, const QString& modemSettings)
{
    const Protocol* p = ProtocolOfDialType(dialType);
    if (!p)
        return;
    SetPick(lstProtocol, p->name);
    if (!p->keepBaud)
        for (const QString& entry : p->baudList)
            Baud.AddItem(entry);
    if (p->lineForm == LineForm::Serial) {
        // "1200,e,7,1": rate, parity letter, data bits, stop bits.
        const int first = int(modemSettings.indexOf(QLatin1Char(',')));
        const int second = first < 0 ? -1 : int(modemSettings.indexOf(QLatin1Char(','), first + 1));
        Baud.setText(first < 0 ? modemSettings : modemSettings.left(first));
        const QString letter = first < 0 ? QString() : modemSettings.mid(first + 1, 1);
        if (letter == QLatin1String("e"))
            SetPick(Parity, QStringLiteral("Even"));
        else if (letter == QLatin1String("n"))
            SetPick(Parity, QStringLiteral("None"));
        else if (letter == QLatin1String("o"))
            SetPick(Parity, QStringLiteral("Odd"));
        SetPick(DataBits, second < 0 ? QString() : modemSettings.mid(second + 1, 1));
        SetPick(StopBits, modemSettings.endsWith(QLatin1Char('5')) ? QStringLiteral("1.5") : modemSettings.right(1));
    } else {
        if (p->lineForm == LineForm::Tone)
            Baud.setText(modemSettings.section(QLatin1Char(','), 0, 0));
        else if (!p->keepBaud)
            Baud.setText(modemSettings);
        SetPick(Parity, QStringLiteral("Even"));
        SetPick(DataBits, QStringLiteral("7"));
        SetPick(StopBits, QStringLiteral("1"));
    }
    ApplyPanel(p->panel);
}

void edit_carrier::showEvent(QShowEvent* event)
{
    CarrierPage::showEvent(event);
    // The page is shown from inside the tree's panel switch; the check for a
    // carrier gone waits until that switch is over.
    QTimer::singleShot(0, this, &edit_carrier::Form_Activate);
}

void edit_carrier::Form_Activate()
{
    ResetErrorCounters();
    ReportIfGone(*this, CarrierDeleted, [this] { ReportDeleted(); });
}

void edit_carrier::ReportDeleted() { ReportCarrierDeleted(carrierKey_, !closing_); }

void edit_carrier::Form_Unload(int& Cancel)
{
    (void)Cancel;
    ResetErrorCounters();
    if (AskApplyChanges(QStringLiteral("Changes have been made to this carrier. Do you want your changes applied "
                                       "before continuing?"), &closing_))
        update_Click();
}

void edit_carrier::HoldToLimits()
{
    // Max Chars keeps its range by its own rule when the focus leaves it;
    // Apply takes the number the text begins with, so an emptied box
    // applied by Enter stores 0 (no page limit).
    QWidget* focused = QApplication::focusWidget();
    if (focused != &fmaxchars)
        RunFocusedRule();
    CutToWidths();
}

bool edit_carrier::RowExists()
{
    return Guarded("edit_carrier update", [&] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT 1 FROM \"carriers\" WHERE (\"carrier\" = ?) LIMIT 1"), 8, true, true, -1,
            {carrierKey_});
        return !rs->Eof();
    });
}

void edit_carrier::update_Click()
{
    ResetErrorCounters();
    HoldToLimits();
    // Taken before the wait window: disabling the main window takes the
    // focus from the box, whose leaving rule would change what was applied.
    const qint32 maxchars = VbValue(Val(fmaxchars.text())).toCLng().value_or(0);
    const Protocol* p = FindProtocol(lstProtocol.Text());
    const auto finish = [this] {
        QCoreApplication::processEvents();
        update.setEnabled(false);
        mdlZLAdmin::ChangesMade = false;
        mdlZLAdmin::HideWait();
    };
    if (p && p->hostField && fphone_number.text().isEmpty() &&
        MsgBox(QStringLiteral("Are sure you want to leave the Host field blank?"), ZlButtons::YesNo,
               QStringLiteral("Warning")) == ZlAnswer::No) {
        finish();
        return;
    }
    // An update of a row deleted meanwhile would change nothing and say so
    // to no one.
    if (!RowExists()) {
        finish();
        ReportDeleted();
        return;
    }
    mdlZLAdmin::ShowWait(QStringLiteral("Updating Carrier"));
    mdlZLAdmin::logchange(QStringLiteral("Carrier:") + fcarrier.text() + QStringLiteral("/Settings"),
                          QStringLiteral("Modified"));
    fphone_number.setText(fphone_number.text().trimmed());
    finit_string.setText(finit_string.Text().trimmed());
    fwait_string.setText(fwait_string.text().trimmed());
    QueryObject q;
    q.Clear();
    q.QueryType = 0;
    q.TableName = QStringLiteral("carriers");
    q.Add(QStringLiteral("retries"), qint32(0));
    q.Add(QStringLiteral("maxchars"), maxchars);
    if (p) {
        treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
        const QString node = tree::ObjectKey(tree::ObjectKind::Carrier, carrierKey_);
        if (form && form->tree.Exists(node))
            form->tree.SetTag(node, NodeTag(*p));
        const QString dialType = DialType(*p, fwait_string.text());
        const bool phoneShown = p->panel != Panel::Fax && p->panel != Panel::GSM && p->panel != Panel::TONE;
        q.Add(QStringLiteral("dial_type"), dialType);
        q.Add(QStringLiteral("phone_number"), phoneShown ? fphone_number.text() : QString());
        if (p->lineForm != LineForm::None) {
            q.Add(QStringLiteral("modem_settings"),
                  ModemSettings(*p, Baud.Text(), Parity.Text(), DataBits.Text(), StopBits.Text()));
            q.Add(QStringLiteral("init_string"), p->usesInitString ? finit_string.Text() : QString());
        }
        // TAP and UCP keep the advanced page's pulse dialling; TONE resets
        // it only with a change of protocol.
        const bool keepsPulse = p->name == QLatin1String("TAP") || p->name == QLatin1String("UCP");
        if (!keepsPulse && p->lineForm != LineForm::Tone)
            q.Add(QStringLiteral("pulse"), false);
        if (storedDialType_ != dialType) {
            const Clearing clear = ClearingOf(*p);
            if (p->lineForm == LineForm::None)
                q.Add(QStringLiteral("init_string"), QString());
            q.Add(QStringLiteral("username"), QString());
            q.Add(QStringLiteral("Password"), QString());
            if (clear.messageLimit)
                q.Add(QStringLiteral("message_limit"), qint32(0));
            if (clear.maxPinLength)
                q.Add(QStringLiteral("max_pin_length"), qint32(0));
            if (p->lineForm == LineForm::Tone)
                q.Add(QStringLiteral("pulse"), false);
        }
    }
    q.Where = QStringLiteral("[carrier] =") + mdlDatabase::SqlText(carrierKey_);
    const QString statement = q.Build();
    Guarded("edit_carrier update", [&] { mdlZLAdmin::AdminDb->Execute(statement); });
    finish();
}

}  // namespace zladmin::carriers
