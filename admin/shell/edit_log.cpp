#include "admin/shell/edit_log.h"

#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/RecordSet.h"
#include "shared/net/mdlZLCommonNet.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>

namespace zladmin {

namespace {

bool IsHostNameCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
           c == u'-' || c == u'_';
}

}  // namespace

edit_log::edit_log(QWidget* parent)
    : SettingsPage(QStringLiteral("edit_log"), parent,
                   QStringLiteral("Changes have been made to the Log settings. Do you want your changes applied before "
                                  "continuing?"))
{
    resize(ZlTwips::Size(6600, 5200));
    auto* grid = new QGridLayout(this);  // owned by the page
    int r = 0;
    const auto row = [&](const QString& caption, QWidget* control) {
        auto* label = new QLabel(caption, this);  // owned by the page
        grid->addWidget(label, r, 0);
        grid->addWidget(control, r++, 1);
        return label;
    };
    flog_to_disk.setObjectName(QStringLiteral("flog_to_disk"));
    flog_to_disk.setText(QStringLiteral("Log to Disk"));
    grid->addWidget(&flog_to_disk, r++, 0, 1, 2);
    lstLogLevel.setObjectName(QStringLiteral("lstLogLevel"));
    for (const char* item : {"Summary", "Detail", "Debug"})
        lstLogLevel.AddItem(QLatin1String(item));
    row(QStringLiteral("Logging Level"), &lstLogLevel);
    fArchive.setObjectName(QStringLiteral("fArchive"));
    fArchive.setText(QStringLiteral("Archive Logs"));
    grid->addWidget(&fArchive, r++, 0, 1, 2);
    flog_length.setObjectName(QStringLiteral("flog_length"));
    row(QStringLiteral("Max Log Length (characters)"), &flog_length);
    fmonitor.setObjectName(QStringLiteral("fmonitor"));
    grid->addWidget(&fmonitor, r++, 0, 1, 2);
    fport.setObjectName(QStringLiteral("fport"));
    monitorControls_ << &fmonitor << &fport << row(QStringLiteral("ZL Monitor Port"), &fport);
    for (int i = 0; i < 4; ++i) {
        fip[i].setObjectName(QStringLiteral("fip%1").arg(i));
        QLabel* label = nullptr;
        if (i == 0) {
            Label9.setParent(this);
            Label9.setObjectName(QStringLiteral("Label9"));
            grid->addWidget(&Label9, r, 0);
            grid->addWidget(&fip[0], r++, 1);
            Label9.installEventFilter(this);
            label = &Label9;
        } else {
            label = row(QString(), &fip[i]);
        }
        label->setObjectName(QStringLiteral("lblHost%1").arg(i));
        monitorControls_ << label << &fip[i];
        QLineEdit* field = &fip[i];
        OnLostFocus(field, [field] {
            if (field->text().size() > 16)
                field->setText(ZlText::CutChars(field->text(), 16));
        });
        WatchField(field);
    }
    Label8.setText(QStringLiteral(
        "The ZL Monitor settings can only be modified if ZL Admin is running with administrator rights"));
    Label8.setWordWrap(true);
    grid->addWidget(&Label8, r++, 0, 1, 2);
    apply.setObjectName(QStringLiteral("apply"));
    apply.setText(QStringLiteral("Apply"));
    grid->addWidget(&apply, r, 1);
    setApplyButton(&apply);
    WatchField(&flog_length);
    WatchField(&fport);
    ClampOnLeave(&flog_length, 1, 100000000);
    ClampOnLeave(&fport, 0, 32000);
    connect(&lstLogLevel, &ZlComboBox::Click, this, [this] { MarkChanged(); });
    connect(&flog_to_disk, &QCheckBox::toggled, this, [this] {
        MarkChanged();
        flog_length.setEnabled(flog_to_disk.isChecked());
    });
    connect(&fArchive, &QCheckBox::toggled, this, [this] {
        MarkChanged();
        flog_length.setEnabled(!fArchive.isChecked());
    });
    connect(&fmonitor, &QCheckBox::toggled, this, &edit_log::fmonitor_Click);
}

bool edit_log::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &Label9 && event->type() == QEvent::MouseButtonDblClick)
        Label9_DblClick();
    return SettingsPage::eventFilter(watched, event);
}

void edit_log::Label9_DblClick() { fip[0].setEnabled(true); }

void edit_log::fmonitor_Click()
{
    MarkChanged();
    const bool on = fmonitor.isChecked();
    fport.setEnabled(on);
    for (int i = 1; i < 4; ++i)
        fip[i].setEnabled(on);
    if (!on)
        fip[0].setEnabled(false);
}

void edit_log::LengthEnabling() { flog_length.setEnabled(!fArchive.isChecked() && flog_to_disk.isChecked()); }

void edit_log::Load()
{
    using mdlZLRegistry::GetSetting;
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
    mdlZLAdmin::center_on_form(this);
    fmonitor.setText(QStringLiteral("Use ZL Monitor"));
    Label9.setText(QStringLiteral("ZL Monitor Host0"));
    for (int i = 1; i < 4; ++i)
        findChild<QLabel*>(QStringLiteral("lblHost%1").arg(i))->setText(QStringLiteral("ZL Monitor Host%1").arg(i));
    auto rs = ReadSettings({QStringLiteral("log_to_disk"), QStringLiteral("log_level"), QStringLiteral("log_length"),
                            QStringLiteral("ArchiveLogs")},
                           "edit_log load");
    QCoreApplication::processEvents();
    if (!rs->Eof()) {
        flog_to_disk.setChecked(rs->Fields(0).toCBool().value_or(false));
        // A level outside 1 to 3 shows no item and is kept unless one is picked.
        const qint32 level = rs->Fields(1).toCLng().value_or(0);
        lstLogLevel.setListIndex(level >= 1 && level <= 3 ? level - 1 : -1);
        storedLevel_ = level;
        flog_length.setText(rs->Fields(2).toText());
        fArchive.setChecked(rs->Fields(3).toCBool().value_or(false));
    }
    LengthEnabling();
    fmonitor.setChecked(GetSetting(QStringLiteral("zlmonitor_enabled")).toText().toLower() == QLatin1String("true"));
    fport.setText(QString::number(mdlZLAdmin::LeadingNumber(GetSetting(QStringLiteral("zlmonitor_port")).toText())));
    fip[0].setText(QStringLiteral("127.0.0.1"));
    for (int i = 1; i < 4; ++i)
        fip[i].setText(GetSetting(QStringLiteral("zlmonitor_ip%1").arg(i)).toText());
    if (fip[1].text() == QLatin1String("127.0.0.1"))
        fip[1].clear();  // the local address is always a target
    fport.setEnabled(fmonitor.isChecked());
    for (int i = 1; i < 4; ++i)
        fip[i].setEnabled(fmonitor.isChecked());
    fip[0].setEnabled(false);
    if (!mdlZLAdmin::IsAdminUser())
        for (QWidget* w : monitorControls_)
            w->setEnabled(false);
    MarkClean();
}

bool edit_log::CheckHosts()
{
    for (int i = 0; i < 4; ++i) {
        QLineEdit& field = fip[i];
        field.setText(field.text().trimmed());
        const QString host = field.text();
        if (host.isEmpty())
            continue;
        if (host.at(0).isDigit() && host.at(0).unicode() < 128) {
            field.setText(mdlZLCommon::NormalizeIP(host));
            if (field.text().isEmpty()) {
                mdlZLAdmin::HideWait();
                MsgBox(QStringLiteral("Invalid Host%1 IP address").arg(i), ZlButtons::OK, QStringLiteral("Bad IP"));
                return false;
            }
            continue;
        }
        if (!std::all_of(host.begin(), host.end(), IsHostNameCharacter)) {
            mdlZLAdmin::HideWait();
            MsgBox(QStringLiteral("Invalid Host%1 name").arg(i), ZlButtons::OK, QStringLiteral("Bad Host Name"));
            return false;
        }
    }
    return true;
}

void edit_log::apply_Click()
{
    using namespace mdlZLRegistry;
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
    mdlZLAdmin::ShowWait(QStringLiteral("Updating Settings"));
    mdlZLAdmin::logchange(QStringLiteral("Logging/Settings"), QStringLiteral("Modified"));
    bool stored = true;
    if (mdlZLAdmin::IsAdminUser()) {
        stored = CheckHosts();
        // SetValue writes into an existing key only: without the monitor key
        // nothing is written and nothing is said.
        if (stored) {
            SetValue(MonitorKey, QStringLiteral("ZLM_Enabled"),
                     VbValue(fmonitor.isChecked() ? QStringLiteral("True") : QStringLiteral("False")), REG_SZ);
            SetValue(MonitorKey, QStringLiteral("ZLM_Port"), VbValue(fport.text()), REG_SZ);
            for (int i = 0; i < 4; ++i)
                SetValue(MonitorKey, QStringLiteral("ZLM_IP%1").arg(i), VbValue(fip[i].text()), REG_SZ);
        }
    }
    if (stored) {
        const qint32 level = lstLogLevel.ListIndex() >= 0 ? lstLogLevel.ListIndex() + 1 : storedLevel_;
        UpdateSettings({{QStringLiteral("log_to_disk"), VbValue(flog_to_disk.isChecked())},
                        {QStringLiteral("log_level"), VbValue(level)},
                        {QStringLiteral("log_length"), VbValue(mdlZLAdmin::LeadingNumber(flog_length.text()))},
                        {QStringLiteral("ArchiveLogs"), VbValue(fArchive.isChecked())}},
                       "edit_log apply");
        QCoreApplication::processEvents();
        mdlZLAdmin::HideWait();
        apply.setEnabled(false);
    }
    mdlZLAdmin::ChangesMade = false;
    mdlZLAdmin::HideWait();
    flog_to_disk.setFocus();
}

}  // namespace zladmin
