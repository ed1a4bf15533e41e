#include "monitor/ZLMonitor_Module.h"

#include "monitor/MonitorModules.h"
#include "monitor/Placement.h"
#include "monitor/StatusBoard.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/process/ProcessContext.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlUserSettings.h"

#include <QCoreApplication>
#include <QWidget>

namespace ZLMonitor_Module {

namespace {

using zlmonitor::WindowState;

qint32 ReadOneValue(qint32 root, const QString& key, const QString& valueName, VbValue& value)
{
    RegKeyHandle h = mdlZLRegistry::OpenKey(root, key, mdlZLRegistry::KEY_WRITE_MASK);
    if (!h.valid())
        return ERROR_FILE_NOT_FOUND;
    const qint32 rc = QueryValueEx(h, valueName, value);
    mdlZLRegistry::CloseKey(h);
    return rc;
}

QString ValueText(qint32 root, const QString& key, const QString& valueName)
{
    VbValue value;
    if (ReadOneValue(root, key, valueName, value) != ERROR_SUCCESS)
        return QString();
    return value.type() == VbValue::vbLong ? QString::number(value.toCLng().value_or(0)) : value.toText();
}

QString Flag(bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); }

void ReadFlagValue(const QString& key, const QString& name, bool& target)
{
    ReadFlag(QueryValueCU(key, name), target);
}

void ReadNumberValue(const QString& key, const QString& name, qint32& target)
{
    ReadNumber(QueryValueCU(key, name), target);
}

void ReadWindowState(const QString& key, WindowState& state)
{
    state.visible = QueryValueCU(key, QStringLiteral("Visible")).toLower() == QLatin1String("true");
    ReadNumberValue(key, QStringLiteral("Top"), state.top);
    ReadNumberValue(key, QStringLiteral("Left"), state.left);
    ReadNumberValue(key, QStringLiteral("Height"), state.height);
    ReadNumberValue(key, QStringLiteral("Width"), state.width);
    ReadFlagValue(key, QStringLiteral("AutoScroll"), state.autoscroll);
}

QString WindowsKey(const QString& sub) { return MonitorKey + QStringLiteral("\\Windows\\") + sub; }

// The whole write is one locked transaction of the user file: a reader never
// sees half a layout, and 170 values cost one rewrite instead of 170.
class Writer {
public:
    explicit Writer(RegTree& tree) : tree_(tree) {}
    void key(const QString& path) { key_ = tree_.createKey(path); }
    void text(const QString& name, const QString& value)
    {
        if (key_)
            RegTree::setValue(*key_, RegValue::Sz(name, value));
    }
    void flag(const QString& name, bool on) { text(name, Flag(on)); }
    void number(const QString& name, qint32 value)
    {
        if (key_)
            RegTree::setValue(*key_, RegValue::Dword(name, quint32(value)));
    }
    void placement(const QWidget& w)
    {
        number(QStringLiteral("Top"), zlmonitor::TopOf(w));
        number(QStringLiteral("Left"), zlmonitor::LeftOf(w));
        number(QStringLiteral("Height"), zlmonitor::HeightOf(w));
        number(QStringLiteral("Width"), zlmonitor::WidthOf(w));
    }

private:
    RegTree& tree_;
    RegTree::Key* key_ = nullptr;
};

QWidget* LoadedWindow(const QString& name)
{
    for (const auto& f : Forms())
        if (auto* w = qobject_cast<QWidget*>(f.data()); w && w->objectName() == name)
            return w;
    return nullptr;
}

void WriteMainValues(Writer& w)
{
    w.key(MonitorKey);
    w.number(QStringLiteral("ZLM_Port"), monitor_port);
    w.flag(QStringLiteral("Save_Settings"), save_settings);
    w.text(QStringLiteral("QCP_Recipient"), alert_recipient);
    w.flag(QStringLiteral("Alert_Start_Stop"), alert_start_stop);
    w.flag(QStringLiteral("Alert_Stalled"), alert_stalled);
    w.flag(QStringLiteral("Alert_Error"), alert_error);
    w.flag(QStringLiteral("Alert_Failed"), alert_failed);
    w.flag(QStringLiteral("Alert_Not_Empty"), alert_not_empty);
    w.flag(QStringLiteral("Alert_Not_Successful"), alert_not_successful);
    w.number(QStringLiteral("Alert_Not_Empty_minutes"), alert_not_empty_minutes);
    w.number(QStringLiteral("Alert_Not_Successful_minutes"), alert_not_successful_minutes);
    w.number(QStringLiteral("Popup_Warnings"), popup_warnings);
}

void WriteStatusValues(Writer& w)
{
    w.key(WindowsKey(QStringLiteral("Status")));
    QWidget* status = LoadedWindow(QStringLiteral("status_monitor"));
    w.flag(QStringLiteral("Visible"), status && status->isVisible());
    if (status)
        w.placement(*status);
    w.flag(QStringLiteral("ShowAllDialers"), all_dialers_shown);
}

// The connector windows are found by their caption's first 11 characters, so
// "Connector1 - autoscroll" is stored under Connector1 and never under
// Connector10 to Connector16.
QWidget* ConnectorWindowByCaption(int n)
{
    const QString wanted = QStringLiteral("Connector") + QString::number(n);
    for (const auto& f : Forms())
        if (auto* w = qobject_cast<QWidget*>(f.data()); w && w->windowTitle().left(11).trimmed() == wanted)
            return w;
    return nullptr;
}

void WriteLogWindowValues(Writer& w)
{
    const auto& rows = zlmonitor::LogWindows();
    for (const auto& row : rows) {
        w.key(WindowsKey(row.regKey));
        w.flag(QStringLiteral("Visible"), row.state->visible);
        if (!row.state->visible)
            continue;
        const bool connector = row.form.startsWith(QLatin1String("Dialer"));
        QWidget* window = connector ? ConnectorWindowByCaption(row.regKey.mid(9).toInt()) : LoadedWindow(row.form);
        if (window)
            w.placement(*window);
        w.flag(QStringLiteral("AutoScroll"), row.state->autoscroll);
    }
}

}  // namespace

void ResetMonitorVariables()
{
    monitor_port = 0;
    save_settings = first_run = false;
    alert_recipient.clear();
    alert_sender.clear();
    alert_start_stop = alert_stalled = alert_error = alert_failed = alert_not_empty = alert_not_successful = false;
    alert_not_empty_minutes = alert_not_successful_minutes = 0;
    popup_warnings = 0;
    status_top = status_left = 0;
    all_dialers_shown = false;
    for (const auto& row : zlmonitor::LogWindows())
        *row.state = WindowState{};
    zlmonitor::status_board().Reset();
}

void SetStartValues()
{
    for (int n = 1; n <= 16; ++n)
        zlmonitor::status_board().modules[8 + n - 1].beating = false;
    for (const auto& row : zlmonitor::LogWindows())
        row.state->autoscroll = true;
    alert_not_empty_minutes = 60;
    zlmonitor::status_board().queue_not_empty_minutes = 0;
    zlmonitor::status_board().no_success_minutes = 0;
    alert_not_successful_minutes = 60;
}

bool ReadFlag(const QString& text, bool& target)
{
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        target = true;
        return true;
    }
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        target = false;
        return true;
    }
    qint32 number = 0;
    if (!ReadNumber(text, number))
        return false;
    target = number != 0;
    return true;
}

bool ReadNumber(const QString& text, qint32& target)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok || n < INT32_MIN || n > INT32_MAX)
        return false;
    target = qint32(n);
    return true;
}

qint32 QueryValueEx(const RegKeyHandle& key, const QString& valueName, VbValue& value)
{
    Registry* r = key.valid() ? Registry::ForRoot(key.root) : nullptr;
    if (!r)
        return ERROR_INVALID_HANDLE;
    RegValue v;
    const qint32 rc = r->QueryValue(key.path, valueName, &v);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (v.type == REG_SZ) {
        value = VbValue(v.text);
        return ERROR_SUCCESS;
    }
    if (v.type == REG_DWORD) {
        value = VbValue(qint32(v.dword));
        return ERROR_SUCCESS;
    }
    return -1;
}

QString QueryValueCU(const QString& key, const QString& valueName)
{
    return ValueText(HKEY_CURRENT_USER, key, valueName);
}

QString QueryValueLM(const QString& key, const QString& valueName)
{
    return ValueText(HKEY_LOCAL_MACHINE, key, valueName);
}

QString EnumValueName(qint32 root, const QString& key, qint32 index)
{
    return mdlZLRegistry::EnumValueName(root, key, index);
}

void get_reg_values()
{
    mdlZLRegistry::CreateKey(MonitorKey, HKEY_CURRENT_USER);
    ReadNumberValue(MonitorKey, QStringLiteral("ZLM_Port"), monitor_port);
    const QString save = QueryValueCU(MonitorKey, QStringLiteral("Save_Settings"));
    if (save.isEmpty())
        save_settings = first_run = true;
    else
        ReadFlag(save, save_settings);
    alert_recipient = QueryValueCU(MonitorKey, QStringLiteral("QCP_Recipient"));
    alert_sender = QueryValueCU(MonitorKey, QStringLiteral("QCP_Sender"));
    ReadFlagValue(MonitorKey, QStringLiteral("Alert_Start_Stop"), alert_start_stop);
    ReadFlagValue(MonitorKey, QStringLiteral("Alert_Stalled"), alert_stalled);
    ReadFlagValue(MonitorKey, QStringLiteral("Alert_Error"), alert_error);
    ReadFlagValue(MonitorKey, QStringLiteral("Alert_Failed"), alert_failed);
    ReadFlagValue(MonitorKey, QStringLiteral("Alert_Not_Empty"), alert_not_empty);
    ReadFlagValue(MonitorKey, QStringLiteral("Alert_Not_Successful"), alert_not_successful);
    ReadNumberValue(MonitorKey, QStringLiteral("Alert_Not_Empty_minutes"), alert_not_empty_minutes);
    ReadNumberValue(MonitorKey, QStringLiteral("Alert_Not_Successful_minutes"), alert_not_successful_minutes);
    ReadNumberValue(MonitorKey, QStringLiteral("Popup_Warnings"), popup_warnings);
    const QString status = WindowsKey(QStringLiteral("Status"));
    mdlZLRegistry::CreateKey(status, HKEY_CURRENT_USER);
    ReadNumberValue(status, QStringLiteral("Top"), status_top);
    ReadNumberValue(status, QStringLiteral("Left"), status_left);
    ReadFlagValue(status, QStringLiteral("ShowAllDialers"), all_dialers_shown);
    for (const auto& row : zlmonitor::LogWindows()) {
        mdlZLRegistry::CreateKey(WindowsKey(row.regKey), HKEY_CURRENT_USER);
        ReadWindowState(WindowsKey(row.regKey), *row.state);
    }
    QCoreApplication::processEvents();
}

void put_reg_values()
{
    Registry* reg = Registry::ForRoot(HKEY_CURRENT_USER);
    if (reg) {
        const qint32 rc = reg->Update([](RegTree& tree) {
            Writer w(tree);
            WriteMainValues(w);
            WriteStatusValues(w);
            WriteLogWindowValues(w);
            return ERROR_SUCCESS;
        });
        ZlUserSettings::SayWhenNotSaved(QStringLiteral("ZL Monitor"), rc);
    }
    QCoreApplication::processEvents();
}

void HandleError(const QString& procedure, int number)
{
    (void)procedure;
    if (number <= 10040 || number >= 10050)
        return;
    MsgBox(QStringLiteral("TCP/IP not installed or another copy of ZL Monitor is already running"), ZlButtons::OK,
           QStringLiteral("TCP/IP Error"));
    ZlTerminateProcess(1);
}

}  // namespace ZLMonitor_Module
