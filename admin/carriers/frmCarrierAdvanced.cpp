#include "admin/carriers/frmCarrierAdvanced.h"

#include "admin/carriers/CarrierPages.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/db/QueryObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/VbValue.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlTwips.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QSignalBlocker>
#include <QTimer>

#include <climits>

namespace zladmin::carriers {

struct frmCarrierAdvanced::Row {
    QWidget* field;
    QLabel* label;  // nullptr for the check and option boxes
    int top;        // -1: stays where it stands
};

namespace {

// A whole number of a box within lo..hi (rounded half to even as stored
// whole numbers are): a priority of "12abc" is 12, never a failed statement.
qint32 WholeIn(const QString& text, qint64 lo, qint64 hi)
{
    const double v = Val(text);
    if (v <= double(lo))
        return qint32(lo);
    if (v >= double(hi))
        return qint32(hi);
    return VbValue(v).toCLng().value_or(qint32(lo));
}

// The columns an Apply writes beyond retries, failover and priority.
struct CodeColumns {
    bool known = false;
    bool login = false;     // the login boxes, else empty texts
    bool msgLimit = false;  // the Msg Limit box, else 0
    int pulse = 0;          // 0 False, 1 the box, 2 not written
    bool mail = false;      // relay option and server
};

CodeColumns ColumnsOf(const QString& dialType)
{
    const QString code = dialType.left(3);
    const auto in = [&](std::initializer_list<const char*> codes) {
        for (const char* c : codes)
            if (code == QLatin1String(c))
                return true;
        return false;
    };
    CodeColumns c;
    if (in({"gsm", "gip", "tip", "snp", "tcp", "xmp"}))
        c = {true, true, true, 0, false};
    else if (in({"tap", "ucp"}))
        c = {true, true, true, 1, false};
    else if (in({"wct", "get", "sns"}))
        c = {true, true, false, 0, false};
    else if (in({"pst"}))
        c = {true, true, false, 2, false};
    else if (in({"eml"}))
        c = {true, true, false, 0, true};
    else if (in({"ser"}))
        c = {true, false, true, 0, false};
    else if (in({"ton", "fax", "fxs", "fil"}))
        c = {true, false, false, 0, false};
    return c;
}

}  // namespace

frmCarrierAdvanced::frmCarrierAdvanced(QWidget* parent) : ZlForm(QStringLiteral("frmCarrierAdvanced"), parent)
{
    resize(ZlTwips::Size(3645, 5190));
    PlaceControls(*this, {
        {&lblFailover, "lblFailover", "Failover", 0, 0, 855, 255},
        {&lblUsername, "lblUsername", "Username", 0, 480, 1095, 255},
        {&lblPassword, "lblPassword", "Password", 0, 960, 1095, 255},
        {&lblPriority, "lblPriority", "Priority", 0, 1440, 1095, 255},
        {&lblMsgLimit, "lblMsgLimit", "Msg Limit", 0, 1920, 1095, 255},
        {&lblMaxPinLength, "lblMaxPinLength", "Max PIN Length", 0, 2400, 1335, 255},
        {&lblRelay, "lblRelay", "Relay Server", 240, 3840, 1095, 255},
    });
    PlaceControls(*this, {
        {&lstFailover, "lstFailover", nullptr, 1320, 0, 2295, 315},
        {&fusername, "fusername", nullptr, 1320, 480, 2295, 285},
        {&fpassword, "fpassword", nullptr, 1320, 960, 2295, 285},
        {&fPriority, "fPriority", nullptr, 1320, 1440, 615, 285},
        {&fMsgLimit, "fMsgLimit", nullptr, 1320, 1920, 615, 285},
        {&fMaxPinLength, "fMaxPinLength", nullptr, 1320, 2400, 615, 285},
        {&fpulse, "fpulse", nullptr, 0, 2760, 1095, 255},
        {&optDirect, "optDirect", nullptr, 0, 3120, 3135, 255},
        {&optRelay, "optRelay", nullptr, 0, 3480, 3255, 255},
        {&txtRelay, "txtRelay", nullptr, 1320, 3840, 2175, 285},
        {&update, "update", nullptr, 1320, 4560, 1095, 375},
    });
    fpassword.setEchoMode(QLineEdit::Password);
    fpulse.setText(QStringLiteral("Pulse Dial"));
    optDirect.setText(QStringLiteral("Deliver directly to destination server"));
    optRelay.setText(QStringLiteral("Deliver through outgoing mail server"));
    update.setText(QStringLiteral("Apply"));
    WireRules();
    connect(&update, &QPushButton::clicked, this, &frmCarrierAdvanced::update_Click);
}

void frmCarrierAdvanced::MarkChanged()
{
    update.setEnabled(true);
    mdlZLAdmin::ChangesMade = true;
}

void frmCarrierAdvanced::WireRules()
{
    for (QLineEdit* f : {&fMaxPinLength, &fMsgLimit, &fPriority})
        connect(f, &QLineEdit::textChanged, this, &frmCarrierAdvanced::MarkChanged);
    connect(&fpulse, &QCheckBox::clicked, this, &frmCarrierAdvanced::MarkChanged);
    connect(&lstFailover, &ZlComboBox::Click, this, &frmCarrierAdvanced::MarkChanged);
    for (QLineEdit* f : {&fusername, &fpassword})
        connect(f, &QLineEdit::textChanged, this, [this, f] {
            if (f->text().size() > 80)
                f->setText(ZlText::CutChars(f->text(), 80));
            MarkChanged();
        });
    connect(&txtRelay, &QLineEdit::textChanged, this, [this] {
        const QString held = ZlText::CutChars(txtRelay.text().trimmed(), 80);
        if (held != txtRelay.text())
            txtRelay.setText(held);
        MarkChanged();
    });
    connect(&optDirect, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        lblRelay.setEnabled(false);
        txtRelay.setEnabled(false);
        MarkChanged();
    });
    connect(&optRelay, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        lblRelay.setEnabled(true);
        txtRelay.setEnabled(true);
        MarkChanged();
    });
    OnLostFocus(&fMsgLimit, [this] {
        if (Val(fMsgLimit.text()) < 0)
            fMsgLimit.setText(QStringLiteral("0"));
        if (Val(fMsgLimit.text()) > 32000)
            fMsgLimit.setText(QStringLiteral("32000"));
    });
    OnLostFocus(&fPriority, [this] {
        if (Val(fPriority.text()) < 1)
            fPriority.setText(QStringLiteral("1"));
        if (Val(fPriority.text()) > 32000)
            fPriority.setText(QStringLiteral("32000"));
    });
}

void frmCarrierAdvanced::Load()
{
    ResetErrorCounters();
    carrierKey_ = mdlZLAdmin::PathHead;
    std::unique_ptr<RecordSet> rs = Guarded("frmCarrierAdvanced load", [&] {
        return mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT * FROM \"carriers\" WHERE (\"carrier\" = ?) LIMIT 1"), 8, true, true, -1,
            {carrierKey_});
    });
    QCoreApplication::processEvents();
    if (rs->Eof()) {
        CarrierDeleted = true;
        return;
    }
    CarrierDeleted = false;
    CarrierDialType = rs->Fields(QStringLiteral("dial_type")).toText();
    const QString code = CarrierDialType.left(3);
    const struct {
        const char* code;
        void (frmCarrierAdvanced::*panel)();
    } panels[] = {
        {"gsm", &frmCarrierAdvanced::ShowGSM},   {"gip", &frmCarrierAdvanced::ShowGSMIP},
        {"tap", &frmCarrierAdvanced::ShowTAP},   {"tip", &frmCarrierAdvanced::ShowSNPP},
        {"ucp", &frmCarrierAdvanced::ShowTAP},   {"ton", &frmCarrierAdvanced::ShowTONE},
        {"eml", &frmCarrierAdvanced::ShowEmail}, {"snp", &frmCarrierAdvanced::ShowSNPP},
        {"wct", &frmCarrierAdvanced::ShowWCTP},  {"fax", &frmCarrierAdvanced::ShowFax},
        {"fxs", &frmCarrierAdvanced::ShowFax},   {"tcp", &frmCarrierAdvanced::ShowTCP},
        {"ser", &frmCarrierAdvanced::ShowTCP},   {"fil", &frmCarrierAdvanced::ShowFile},
        {"pst", &frmCarrierAdvanced::ShowHTTP},  {"get", &frmCarrierAdvanced::ShowHTTP},
        {"sns", &frmCarrierAdvanced::ShowHTTP},  {"xmp", &frmCarrierAdvanced::ShowTCP},
    };
    for (const auto& p : panels)
        if (code == QLatin1String(p.code)) {
            (this->*p.panel)();
            break;
        }
    fusername.setText(rs->Fields(QStringLiteral("username")).toText());
    fpassword.setText(rs->Fields(QStringLiteral("Password")).toText());
    fMsgLimit.setText(rs->Fields(QStringLiteral("message_limit")).toText());
    fpulse.setChecked(rs->Fields(QStringLiteral("pulse")).toCBool().value_or(false));
    fMaxPinLength.setText(rs->Fields(QStringLiteral("max_pin_length")).toText());
    fPriority.setText(rs->Fields(QStringLiteral("priority")).toText());
    BuildFailoverList();
    const QString failover = rs->Fields(QStringLiteral("failover")).toText();
    {
        const QSignalBlocker quiet(lstFailover);
        // A stored failover the tree no longer shows stays visible (and is
        // stored again) as an entry of its own. The key is looked up exactly:
        // carriers "abc" and "ABC" are two entries, and Apply must store the
        // one the row names.
        const Qt::MatchFlags exact = Qt::MatchFixedString | Qt::MatchCaseSensitive;
        QString shown = failover.isEmpty() ? QStringLiteral("(none)") : failover;
        if (lstFailover.findText(shown, exact) < 0) {
            lstFailover.AddItem(shown);
            lstFailover.model()->sort(0);
        }
        lstFailover.setCurrentIndex(lstFailover.findText(shown, exact));
    }
    const VbValue relay = rs->Fields(QStringLiteral("relay_mail"));
    if (relay.toCBool().value_or(false))
        optRelay.setChecked(true);
    else
        optDirect.setChecked(true);
    // The rule of a box set from code runs as typing would.
    if (optDirect.isChecked()) {
        lblRelay.setEnabled(false);
        txtRelay.setEnabled(false);
    }
    txtRelay.setText(rs->Fields(QStringLiteral("relay_server")).toText());
    update.setEnabled(false);
    mdlZLAdmin::ChangesMade = false;
}

void frmCarrierAdvanced::BuildFailoverList()
{
    lstFailover.clear();
    lstFailover.AddItem(QStringLiteral("(none)"));
    treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
    if (form && form->CarriersNode) {
        const QString root = form->tree.Key(form->CarriersNode);
        for (const QString& child : form->tree.ChildKeys(root)) {
            const QString text = form->tree.Text(child);
            if (text != carrierKey_)
                lstFailover.AddItem(text);
        }
    }
    lstFailover.model()->sort(0);
}

void frmCarrierAdvanced::ApplyPanel(int height, int applyTop, const QVector<Row>& rows)
{
    resize(width(), ZlTwips::ToPixelsY(height));
    mdlZLAdmin::center_on_form(this);
    const std::pair<QWidget*, QLabel*> all[] = {
        {&lstFailover, &lblFailover}, {&fusername, &lblUsername},       {&fpassword, &lblPassword},
        {&fPriority, &lblPriority},   {&fMsgLimit, &lblMsgLimit},       {&fMaxPinLength, &lblMaxPinLength},
        {&fpulse, nullptr},           {&optDirect, nullptr},            {&optRelay, nullptr},
        {&txtRelay, &lblRelay},
    };
    for (const auto& [field, label] : all) {
        const Row* row = nullptr;
        for (const Row& r : rows)
            if (r.field == field)
                row = &r;
        if (!row) {
            field->setVisible(false);
            field->setEnabled(false);
            if (label)
                label->setVisible(false);
            continue;
        }
        if (row->top >= 0) {
            field->move(field->x(), ZlTwips::ToPixelsY(row->top));
            if (label)
                label->move(label->x(), ZlTwips::ToPixelsY(row->top));
        }
        field->setVisible(true);
        if (label)
            label->setVisible(true);
        // Whether the relay server can be edited is the delivery option's.
        if (field != &txtRelay)
            field->setEnabled(true);
    }
    update.move(update.x(), ZlTwips::ToPixelsY(applyTop));
}

void frmCarrierAdvanced::ShowTAP()
{
    ApplyPanel(3500, 2880,
               {{&lstFailover, nullptr, 0}, {&fpassword, nullptr, 960}, {&fPriority, nullptr, 480},
                {&fMsgLimit, nullptr, 1440}, {&fMaxPinLength, nullptr, 1920}, {&fpulse, nullptr, 2400}});
}
void frmCarrierAdvanced::ShowTONE()
{
    ApplyPanel(3000, 1680, {{&lstFailover, nullptr, 0}, {&fPriority, nullptr, 480}, {&fMaxPinLength, nullptr, 960}});
}
void frmCarrierAdvanced::ShowSNPP()
{
    ApplyPanel(3400, 2900,
               {{&lstFailover, nullptr, 0}, {&fusername, nullptr, 480}, {&fpassword, nullptr, 960},
                {&fPriority, nullptr, 1440}, {&fMsgLimit, nullptr, 1920}, {&fMaxPinLength, nullptr, 2400}});
}
void frmCarrierAdvanced::ShowWCTP()
{
    ApplyPanel(3220, 2420,
               {{&lstFailover, nullptr, 0}, {&fusername, nullptr, 960}, {&fpassword, nullptr, 1440},
                {&fPriority, nullptr, 480}, {&fMaxPinLength, nullptr, 1920}});
}
void frmCarrierAdvanced::ShowHTTP()
{
    ApplyPanel(3000, 2500,
               {{&lstFailover, nullptr, 0}, {&fusername, nullptr, 480}, {&fpassword, nullptr, 960},
                {&fPriority, nullptr, 1440}, {&fMaxPinLength, nullptr, 1920}});
}
void frmCarrierAdvanced::ShowFile()
{
    ApplyPanel(3000, 2500, {{&lstFailover, nullptr, 0}, {&fPriority, nullptr, 480}, {&fMaxPinLength, nullptr, 960}});
}
void frmCarrierAdvanced::ShowTCP()
{
    ApplyPanel(4160, 3160,
               {{&lstFailover, nullptr, 0}, {&fusername, nullptr, 480}, {&fpassword, nullptr, 960},
                {&fPriority, nullptr, 1440}, {&fMsgLimit, nullptr, 1920}, {&fMaxPinLength, nullptr, 2400}});
}
void frmCarrierAdvanced::ShowGSMIP()
{
    ApplyPanel(4000, 2880,
               {{&lstFailover, nullptr, 0}, {&fusername, nullptr, 480}, {&fpassword, nullptr, 960},
                {&fPriority, nullptr, 1440}, {&fMsgLimit, nullptr, 1920}, {&fMaxPinLength, nullptr, 2400}});
}
void frmCarrierAdvanced::ShowGSM() { ShowGSMIP(); }
void frmCarrierAdvanced::ShowFax()
{
    ApplyPanel(2860, 1740, {{&lstFailover, nullptr, 0}, {&fPriority, nullptr, 480}, {&fMaxPinLength, nullptr, 960}});
}
void frmCarrierAdvanced::ShowEmail()
{
    ApplyPanel(5000, 3840,
               {{&lstFailover, nullptr, 0}, {&fusername, nullptr, -1}, {&fpassword, nullptr, -1},
                {&fPriority, nullptr, 1440}, {&fMaxPinLength, nullptr, 1920}, {&optDirect, nullptr, 2460},
                {&optRelay, nullptr, 2780}, {&txtRelay, nullptr, 3120}});
}

void frmCarrierAdvanced::showEvent(QShowEvent* event)
{
    ZlForm::showEvent(event);
    QTimer::singleShot(0, this, &frmCarrierAdvanced::Form_Activate);
}

void frmCarrierAdvanced::Form_Activate()
{
    if (!CarrierDeleted || Unloaded())
        return;
    CarrierDeleted = false;
    hide();
    ReportCarrierDeleted(carrierKey_, true);
}

void frmCarrierAdvanced::RunFocusedRule()
{
    QWidget* focused = QApplication::focusWidget();
    if (focused == &fMsgLimit || focused == &fPriority) {
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(focused, &out);
    }
}

void frmCarrierAdvanced::update_Click()
{
    ResetErrorCounters();
    RunFocusedRule();
    mdlZLAdmin::ShowWait(QStringLiteral("Updating Carrier"));
    mdlZLAdmin::logchange(QStringLiteral("Carrier:") + carrierKey_ + QStringLiteral("/Advanced"),
                          QStringLiteral("Modified"));
    fusername.setText(fusername.text().trimmed());
    fpassword.setText(fpassword.text().trimmed());
    const QString failover = lstFailover.Text() == QLatin1String("(none)") ? QString() : lstFailover.Text();
    QueryObject q;
    q.Clear();
    q.QueryType = 0;
    q.TableName = QStringLiteral("carriers");
    q.Where = QStringLiteral("[carrier] =") + mdlDatabase::SqlText(carrierKey_);
    q.Add(QStringLiteral("retries"), qint16(0));
    q.Add(QStringLiteral("failover"), failover);
    q.Add(QStringLiteral("priority"), WholeIn(fPriority.text(), 1, 32000));
    const CodeColumns c = ColumnsOf(CarrierDialType);
    if (c.known) {
        q.Add(QStringLiteral("username"), c.login ? fusername.text() : QString());
        q.Add(QStringLiteral("Password"), c.login ? fpassword.text() : QString());
        q.Add(QStringLiteral("message_limit"), c.msgLimit ? WholeIn(fMsgLimit.text(), 0, 32000) : qint32(0));
        q.Add(QStringLiteral("max_pin_length"), WholeIn(fMaxPinLength.text(), INT_MIN, INT_MAX));
        if (c.pulse != 2)
            q.Add(QStringLiteral("pulse"), c.pulse == 1 && fpulse.isChecked());
        q.Add(QStringLiteral("relay_mail"), c.mail && optRelay.isChecked());
        q.Add(QStringLiteral("relay_server"), c.mail ? txtRelay.text() : QString());
    }
    const QString statement = q.Build();
    Guarded("frmCarrierAdvanced update", [&] { mdlZLAdmin::AdminDb->Execute(statement); });
    QCoreApplication::processEvents();
    update.setEnabled(false);
    mdlZLAdmin::ChangesMade = false;
    mdlZLAdmin::HideWait();
}

}  // namespace zladmin::carriers
