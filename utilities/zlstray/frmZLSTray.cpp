#include "utilities/zlstray/frmZLSTray.h"

#include "shared/process/ServiceHost.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/mdlZLAdminShared.h"
#include "shared/widgets/mdlZephlinkTray.h"
#include "utilities/zlstray/mdlZLSTray.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QSystemTrayIcon>

frmZLSTray::frmZLSTray(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmZLSTray"));
    setWindowTitle(QStringLiteral("ZLSTray"));
    ZLsystray.setObjectName(QStringLiteral("ZLsystray"));
    ZLsystray.setTitle(QStringLiteral("ZL Systray Icon"));
    const auto item = [this](const char* name, const char* caption) {
        QAction* a = ZLsystray.addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    start_service = item("start_service", "Start");
    zladmin = item("zladmin", "ZL Admin");
    monitor = item("monitor", "ZL Monitor");
    stop_service = item("stop_service", "Stop");
    connect(start_service, &QAction::triggered, this, &frmZLSTray::start_service_Click);
    connect(zladmin, &QAction::triggered, this, &frmZLSTray::zladmin_Click);
    connect(monitor, &QAction::triggered, this, &frmZLSTray::monitor_Click);
    connect(stop_service, &QAction::triggered, this, &frmZLSTray::stop_service_Click);
    repeat_timer.setInterval(1000);
    connect(&repeat_timer, &QTimer::timeout, this, &frmZLSTray::repeat_timer_Timer);
    EndProgram = [] { QCoreApplication::exit(0); };
}

frmZLSTray::~frmZLSTray() { mdlZephlink::UnhookTrayWindow(); }

void frmZLSTray::Form_Load()
{
    setWindowIcon(QIcon::fromTheme(QStringLiteral("network-server")));
    monitor->setText(QStringLiteral("ZL Monitor"));
    zladmin->setText(QStringLiteral("ZL Admin"));
}

void frmZLSTray::go_to_systray()
{
    icon_ = mdlZephlink::TrayIcon(this);
    mdlZephlink::HookTrayWindow(icon_, [this] { SysTrayMouseEventHandler(); });
    IconShown = mdlZephlink::AddTrayIcon(icon_, windowIcon(), QStringLiteral("Zephlink")) != 0;
    hide();
}

void frmZLSTray::SysTrayMouseEventHandler()
{
    activateWindow();
    if (QAction* a = Prompt().PopupMenu(ZLsystray, QCursor::pos()))
        a->trigger();
}

void frmZLSTray::start_service_Click()
{
    mdlZLSTray::Guarded(QStringLiteral("start_service"), 53, [] {
        mdlZLAdmin::RunProgram(ServiceHost::SystemctlProgram(), 0, {QStringLiteral("start"), QStringLiteral("zephlink")},
                               true);
    }, [this] { Form_Unload(); });
    QCoreApplication::processEvents();
}

void frmZLSTray::stop_service_Click()
{
    mdlZLSTray::Guarded(QStringLiteral("stop_service"), 53, [] {
        mdlZLAdmin::RunProgram(ServiceHost::SystemctlProgram(), 0, {QStringLiteral("stop"), QStringLiteral("zephlink")},
                               true);
        // A pending restart would bring the service straight back.
        mdlZLCommon::CloseRestartProgram();
    }, [this] { Form_Unload(); });
    QCoreApplication::processEvents();
}

void frmZLSTray::runFamilyProgram(const QString& name, const QString& procedure)
{
    mdlZLSTray::Guarded(procedure, 53, [&] {
        QString dir = mdlZLSTray::Prog_Dir;
        if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
            dir += QLatin1Char('/');
        const QString file = dir + name;
        QString refused;
        // A program the program rule refuses starts nothing: the box says
        // why, as the administration program's Start Server does.
        if (QFileInfo(file).isFile() && !mdlZLAdmin::RunProgram(file, 1, {}, false, &refused) && !refused.isEmpty())
            MsgBox(QStringLiteral("Unable to start ") + file + QStringLiteral(": ") + refused, ZlButtons::OK,
                   QStringLiteral("ZLSTray"));
    }, [this] { Form_Unload(); });
    QCoreApplication::processEvents();
}

void frmZLSTray::zladmin_Click() { runFamilyProgram(QStringLiteral("zladmin"), QStringLiteral("zladmin")); }
void frmZLSTray::monitor_Click() { runFamilyProgram(QStringLiteral("zlmonitor"), QStringLiteral("monitor")); }

void frmZLSTray::repeat_timer_Timer()
{
    repeat_timer.stop();
    bool end = false;
    mdlZLSTray::Guarded(QStringLiteral("repeat_timer"), -1, [&] {
        mdlZLSTray::get_reg_values();
        end = !mdlZLSTray::ServiceMode(mdlZLSTray::Run_Type);
        // Without a notification area at the start, the icon comes later.
        if (!end && !IconShown && icon_)
            IconShown = mdlZephlink::AddTrayIcon(icon_, windowIcon(), QStringLiteral("Zephlink")) != 0;
    }, [&] { end = true; });
    if (end) {
        Form_Unload();
        return;
    }
    repeat_timer.start();
}

void frmZLSTray::Form_Unload()
{
    repeat_timer.stop();
    mdlZephlink::UnhookTrayWindow();
    QCNet_RemoveTrayIcon();
    QCoreApplication::processEvents();
    mdlZLSTray::HideWarning();
    EndProgram();
}
