#include "monitor/frmSettings.h"

#include "monitor/WindowState.h"
#include "monitor/ZLMonitor_Module.h"
#include "monitor/status_monitor.h"
#include "monitor/udp_input_form.h"
#include "shared/notices/InputHandOver.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace zlmonitor {

using namespace ZLMonitor_Module;

double LeadingValue(const QString& text, bool* found)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+))"));
    const auto m = number.match(text);
    if (found)
        *found = m.hasMatch();
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

namespace {

// Rounds half to the even neighbour, as the conversion to a whole number does.
qint32 WholeNumber(double v)
{
    const double r = std::nearbyint(std::clamp(v, -2147483648.0, 2147483647.0));
    return qint32(r);
}

QCheckBox* AddCheck(QLayout* layout, QWidget* parent, const QString& name, const QString& text, bool on)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    c->setChecked(on);
    layout->addWidget(c);
    return c;
}

QLineEdit* AddMinutes(QLayout* layout, QWidget* parent, const QString& name)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(20, 0, 0, 0);
    h->addWidget(new QLabel(QStringLiteral("for"), row));
    auto* field = new QLineEdit(row);
    field->setObjectName(name);
    h->addWidget(field);
    h->addWidget(new QLabel(QStringLiteral("minutes"), row));
    layout->addWidget(row);
    return field;
}

}  // namespace

frmSettings::frmSettings(status_monitor& owner) : ZlDialog(QStringLiteral("frmSettings"), &owner), owner_(owner)
{
    setWindowTitle(QStringLiteral("Settings"));
    auto* v = new QVBoxLayout(this);
    auto* portRow = new QHBoxLayout;
    auto* Label1 = new QLabel(QStringLiteral("Monitor IP Port"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    portRow->addWidget(Label1);
    fport = new QLineEdit(this);
    fport->setObjectName(QStringLiteral("fport"));
    portRow->addWidget(fport);
    v->addLayout(portRow);
    fsave_positions = AddCheck(v, this, QStringLiteral("fsave_positions"), QStringLiteral("Save windows positions"), false);
    auto* Line2 = new QFrame(this);
    Line2->setFrameShape(QFrame::HLine);
    v->addWidget(Line2);
    auto* lblAlerts = new QLabel(QStringLiteral("Quillcast Pro Alerts"), this);
    lblAlerts->setObjectName(QStringLiteral("lblAlerts"));
    QFont bold = lblAlerts->font();
    bold.setBold(true);
    lblAlerts->setFont(bold);
    v->addWidget(lblAlerts);
    auto* recipientRow = new QHBoxLayout;
    auto* lblQCPRecipient = new QLabel(QStringLiteral("QCP Recipient"), this);
    lblQCPRecipient->setObjectName(QStringLiteral("lblQCPRecipient"));
    recipientRow->addWidget(lblQCPRecipient);
    cmbRecipients = new ZlComboBox(this, false);
    cmbRecipients->setObjectName(QStringLiteral("cmbRecipients"));
    recipientRow->addWidget(cmbRecipients, 1);
    v->addLayout(recipientRow);
    chkStartStop = AddCheck(v, this, QStringLiteral("chkStartStop"), QStringLiteral("Start and stop events"), false);
    chkStalled = AddCheck(v, this, QStringLiteral("chkStalled"), QStringLiteral("Stalled modules"), false);
    chkError = AddCheck(v, this, QStringLiteral("chkError"), QStringLiteral("Module errors"), false);
    chkFailed = AddCheck(v, this, QStringLiteral("chkFailed"), QStringLiteral("Failed Messages"), false);
    chkNotEmpty = AddCheck(v, this, QStringLiteral("chkNotEmpty"), QStringLiteral("Message queue not empty"), false);
    txtNotEmptyMinutes = AddMinutes(v, this, QStringLiteral("txtNotEmptyMinutes"));
    chkNotSuccessful =
        AddCheck(v, this, QStringLiteral("chkNotSuccessful"), QStringLiteral("No successful messages"), false);
    txtNotSuccessfulMinutes = AddMinutes(v, this, QStringLiteral("txtNotSuccessfulMinutes"));
    auto* Line1 = new QFrame(this);
    Line1->setFrameShape(QFrame::HLine);
    v->addWidget(Line1);
    chkPopupWarnings =
        AddCheck(v, this, QStringLiteral("chkPopupWarnings"), QStringLiteral("Popup warning messages"), false);
    auto* buttons = new QHBoxLayout;
    Command2 = new QPushButton(QStringLiteral("Close"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command1 = new QPushButton(QStringLiteral("Apply"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    buttons->addWidget(Command2);
    buttons->addWidget(Command1);
    v->addLayout(buttons);
    setDefaultButton(Command1);
    connect(Command1, &QPushButton::clicked, this, &frmSettings::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmSettings::Command2_Click);
    connect(txtNotEmptyMinutes, &QLineEdit::textChanged, this, &frmSettings::txtNotEmptyMinutes_Change);
    connect(txtNotSuccessfulMinutes, &QLineEdit::textChanged, this, &frmSettings::txtNotSuccessfulMinutes_Change);
    tmrFillRecipients.setInterval(10);
    tmrFillRecipients.setSingleShot(true);
    connect(&tmrFillRecipients, &QTimer::timeout, this, &frmSettings::tmrFillRecipients_Timer);
    Load();
}

void frmSettings::Load()
{
    mdlZLCommon::center_on_form(this, &owner_);
    fport->setText(QString::number(monitor_port));
    fsave_positions->setChecked(save_settings);
    chkStartStop->setChecked(alert_start_stop);
    chkStalled->setChecked(alert_stalled);
    chkError->setChecked(alert_error);
    chkFailed->setChecked(alert_failed);
    chkNotEmpty->setChecked(alert_not_empty);
    chkNotSuccessful->setChecked(alert_not_successful);
    chkPopupWarnings->setChecked(popup_warnings != 0);
    txtNotEmptyMinutes->setText(QString::number(alert_not_empty_minutes));
    txtNotSuccessfulMinutes->setText(QString::number(alert_not_successful_minutes));
    cmbRecipients->clear();
    cmbRecipients->AddItem(QStringLiteral("Loading..."));
    cmbRecipients->setText(QStringLiteral("Loading..."));
    tmrFillRecipients.start();
}

void frmSettings::tmrFillRecipients_Timer()
{
    tmrFillRecipients.stop();
    const auto fill = [this](const QString& key, const QString& prefix) {
        for (qint32 i = 0;; ++i) {
            const QString name = EnumValueName(HKEY_LOCAL_MACHINE, key, i);
            if (name.isEmpty())
                break;
            cmbRecipients->AddItem(prefix + name);
            if (name == alert_recipient)
                cmbRecipients->setText(prefix + alert_recipient);
        }
    };
    fill(InputHandOver::TransferKey + QStringLiteral("\\Groups"), QStringLiteral("(G) "));
    QCoreApplication::processEvents();
    fill(InputHandOver::TransferKey + QStringLiteral("\\Recipients"), QString());
    if (cmbRecipients->Text() == QLatin1String("Loading..."))
        cmbRecipients->setText(QString());
    const QString text = cmbRecipients->Text();
    cmbRecipients->removeItem(0);
    cmbRecipients->setText(text);
}

void frmSettings::ClampMinutes(QLineEdit* field)
{
    const double n = LeadingValue(field->text());
    if (n < 1)
        field->setText(QStringLiteral("1"));
    else if (n > 3000)
        field->setText(QStringLiteral("3000"));
}

void frmSettings::txtNotEmptyMinutes_Change() { ClampMinutes(txtNotEmptyMinutes); }
void frmSettings::txtNotSuccessfulMinutes_Change() { ClampMinutes(txtNotSuccessfulMinutes); }

void frmSettings::Command1_Click()
{
    bool found = false;
    const double port = LeadingValue(fport->text(), &found);
    // A port is refused before anything is stored: a bad one would leave the
    // monitor deaf until someone notices.
    if (!found || port != std::floor(port) || port < 1 || port > 65535 ||
        fport->text().trimmed() != QString::number(qint64(port))) {
        MsgBox(QStringLiteral("The port must be a number from 1 to 65535"), ZlButtons::OK, QStringLiteral("Settings"));
        return;
    }
    const qint32 previousPort = monitor_port;
    monitor_port = WholeNumber(port);
    save_settings = fsave_positions->isChecked();
    QString recipient = cmbRecipients->Text().toLower().trimmed();
    if (recipient.startsWith(QLatin1String("(g) ")))
        recipient = recipient.mid(4);
    alert_recipient = recipient;
    alert_start_stop = chkStartStop->isChecked();
    alert_stalled = chkStalled->isChecked();
    alert_error = chkError->isChecked();
    alert_failed = chkFailed->isChecked();
    alert_not_empty = chkNotEmpty->isChecked();
    alert_not_successful = chkNotSuccessful->isChecked();
    alert_not_empty_minutes = WholeNumber(LeadingValue(txtNotEmptyMinutes->text()));
    alert_not_successful_minutes = WholeNumber(LeadingValue(txtNotSuccessfulMinutes->text()));
    popup_warnings = chkPopupWarnings->isChecked() ? -1 : 0;
    put_reg_values();
    if (udp_input_form* udp = owner_.udp()) {
        udp->Close();
        QCoreApplication::processEvents();
        QString reason;
        if (udp->Bind(monitor_port, &reason) != 0) {
            MsgBox(QStringLiteral("TCP/IP not installed or another copy of ZL Monitor is already running") +
                       QStringLiteral("\r\n") + reason,
                   ZlButtons::OK, QStringLiteral("TCP/IP Error"));
            monitor_port = previousPort;
            udp->Bind(previousPort);
            // The refused port must not wait in the registry for the next
            // start, which would then fail on it.
            put_reg_values();
        }
    }
    Unload(QDialog::Accepted);
}

void frmSettings::Command2_Click() { Unload(QDialog::Rejected); }

}  // namespace zlmonitor
