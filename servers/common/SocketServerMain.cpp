/*
 * Builds the application, the module and, where a display answers, the window, then passes the
 * start and stop to the service frame and runs the event loop. The module is made first because
 * its identity and run name fill both the window and the frame. A service run does not look for a
 * display at all. The window's buttons and the service frame lead to the same module, which does
 * the actual starting and stopping.
 */
#include "servers/common/SocketServerMain.h"

#include "servers/common/MainFrm.h"
#include "servers/common/ServerLog.h"
#include "servers/common/ServerService.h"
#include "servers/common/SocketServerModule.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/forms/ZlApplication.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/ZlError.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int RunSocketServer(int argc, char** argv, const SocketServerProgram& program)
{
    ZlStartProcess();  // logs and drop files 0640, as the rest of the family writes them
    const bool service = ServerService::ServiceRun();
    // Headless unless a display really answers: a DISPLAY that is empty or
    // that no server serves would abort the widgets' start, and one that is
    // silent would hold it for good.
    const ZlDisplay found = service ? ZlDisplay() : ZlFindDisplay();
    const bool display = found.Answers;
    std::unique_ptr<QCoreApplication> app =
        display ? ZlMakeWindowApplication(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    auto* form = new ZlMainForm(QStringLiteral("frmMain"), app.get());
    TSocketServerModule* module = program.MakeModule(app.get());
    const ServerIdentity& id = module->Identity();
    // The reason for running without a window goes to standard error at once and into StartNotes,
    // which the module writes to its log at the start; it must therefore be added before Start.
    if (const QString line = ZlWithoutWindowLine(found); !line.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", id.ServiceName.toLocal8Bit().constData(), line.toLocal8Bit().constData());
        module->StartNotes << line;
    }
    TfrmMain* window = nullptr;
    if (display) {
        window = new TfrmMain(id.DisplayName, module->ProgramFolder + id.IniName, program.OneCounter);
        window->OnStart = [module] { module->Start(); };
        window->OnStop = [module] { module->Stop(); };
        QObject::connect(module, &TSocketServerModule::captionChanged, window, &QWidget::setWindowTitle);
        if (program.WireWindow)
            program.WireWindow(module, window);
        // Lines come from connection threads as well, so AddLine has to accept calls from any
        // thread.
        ServerLog::SetLineObserver([window](const QString& line) { window->AddLine(line); });
    }
    ServerServiceFrame frame;
    frame.ModuleName = id.ServiceName;
    frame.ServiceName = module->RunServiceName;
    frame.DisplayName = id.DisplayName;
    // Lets a unit that runs under an ordinary account bind ports below 1024; RunServerEntry adds
    // it only when an account is given.
    frame.AccountServiceLines = {QStringLiteral("AmbientCapabilities=CAP_NET_BIND_SERVICE")};
    frame.SingleInstance = false;
    // The module's constructor reads this name back from the environment, and the instance's
    // caption and log file name follow from it.
    frame.ServiceNameInUnit = true;
    // The pointers are captured by value. A ZlError, such as a port that cannot be opened, is
    // written to standard error and the log before the process ends with status 1.
    frame.Start = [module, window, service] {
        try {
            if (service)
                module->NtServiceStart();
            else if (window)
                window->show();  // the first activation starts the server
            else
                module->Start();
        } catch (const ZlError& e) {
            const QString line = QStringLiteral("Unable to start: ") + e.description;
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
            mdlZLErrorLogging::WriteLogLine(line);
            ModuleEntry::EndProcess(1, true);
        }
    };
    frame.Stop = [module, service] {
        if (service)
            module->NtServiceStop();
        else
            module->Stop();
        // Ends the process from inside the event loop, so after this stop the code behind
        // app->exec() is not reached.
        ModuleEntry::EndProcess(0, true);
    };
    ServerService::RunServerEntry(frame, form);
    const int code = app->exec();
    // The window has no parent here and must go before app, because a widget may not outlive its
    // QApplication.
    delete window;
    return code;
}
