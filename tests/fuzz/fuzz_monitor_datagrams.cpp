// The monitor's datagrams: any bytes (cut into datagrams at \x01) received
// by the loaded board offscreen and dispatched by one pass of the line
// timer, as they come from the family's programs or from anyone on the
// network. The receive buffer keeps its bound and is empty after the pass;
// a prompt is answered as a user who clicks it away.
#include "FuzzInput.h"

#include "monitor/AlertHandOff.h"
#include "monitor/WindowState.h"
#include "monitor/ZLMonitor_Module.h"
#include "monitor/status_monitor.h"
#include "monitor/udp_input_form.h"
#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/widgets/ZlPrompt.h"

#include <QApplication>
#include <QUdpSocket>

namespace {

class ClickAway : public ZlPrompt {
public:
    ZlAnswer MsgBox(const QString&, ZlButtons buttons, const QString&, ZlAnswer, ZlIcon) override
    {
        return buttons == ZlButtons::OK ? ZlAnswer::OK : ZlAnswer::Cancel;
    }
    QString BrowseForFolder(const QString&, const QString&) override { return {}; }
    QString OpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QAction* PopupMenu(QMenu&, const QPoint&) override { return nullptr; }
    bool ShellOpen(const QString&) override { return false; }
    void SetClipboardText(const QString&) override {}
    QString ClipboardText() override { return {}; }
    int RunModal(QDialog&) override { return 0; }
    void ShowModeless(QWidget&) override {}
};

// The application and the board stay for the whole process and are never
// destroyed: taken down at exit, the GUI stack leaves its font caches
// unreachable, which the leak check would count against every run.
zlmonitor::status_monitor& board()
{
    static zlmonitor::status_monitor* b = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "zlfuzz";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        fuzz::Setup();
        static ClickAway prompt;
        SetPrompt(&prompt);
        ZLMonitor_Module::ResetMonitorVariables();
        ZLMonitor_Module::ResetAlertHandOff();
        ZLMonitor_Module::alertNotice = [](const QString&) {};
        ctx().LogEnabled = false;
        QUdpSocket probe;
        probe.bind(QHostAddress::LocalHost, 0);
        const quint16 port = probe.localPort();
        probe.close();
        mdlZLRegistry::CreateKey(ZLMonitor_Module::MonitorKey, HKEY_CURRENT_USER);
        Registry::ForRoot(HKEY_CURRENT_USER)
            ->SetValue(ZLMonitor_Module::MonitorKey, RegValue::Dword(QStringLiteral("ZLM_Port"), quint32(port)));
        ZLMonitor_Module::SetStartValues();
        auto* m = new zlmonitor::status_monitor;
        m->Load();
        return m;
    }();
    return *b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zlmonitor::udp_input_form& udp = *board().udp();
    fuzz::Input in(data, size);
    while (!in.empty())
        udp.Receive(in.piece('\x01'));
    ZL_FUZZ_CHECK(udp.receiveBuffer.length() <= zlmonitor::udp_input_form::kReceiveLimit);
    udp.tmrData_Timer();
    return 0;
}
