// zlsnpp: the SNPP server, as a service or a desktop program with its
// window (headless when no display exists).
#include "servers/common/MainFrm.h"
#include "servers/common/ServerService.h"
#include "servers/snpp/TmdlSnppServer.h"
#include "servers/common/ServerLog.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/ZlError.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    const bool service = ServerService::ServiceRun();
    const bool display = !service && (qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
                                      qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen"));
    std::unique_ptr<QCoreApplication> app(display ? new QApplication(argc, argv) : new QCoreApplication(argc, argv));
    auto* form = new ZlMainForm(QStringLiteral("frmMain"), app.get());
    auto* module = new TmdlSnppServer(app.get());
    TfrmMain* window = nullptr;
    if (display) {
        window = new TfrmMain(TmdlSnppServer::Identity().DisplayName, module->ProgramFolder + QStringLiteral("zlsnpp.ini"));
        window->OnStart = [module] { module->Start(); };
        window->OnStop = [module] { module->Stop(); };
        QObject::connect(module, &TSocketServerModule::captionChanged, window, &QWidget::setWindowTitle);
        module->Listener.IncGood = [window] { window->IncGood(); };
        module->Listener.IncBad = [window] { window->IncBad(); };
        ServerLog::SetLineObserver([window](const QString& line) { window->AddLine(line); });
    }
    const auto end = [module, service] {
        if (service)
            module->NtServiceStop();
        else
            module->Stop();
        ModuleEntry::EndProcess(0, true);
    };
    ServerServiceSpec spec;
    spec.ModuleName = QStringLiteral("ZLSNPPServer");
    spec.ServiceName = module->RunServiceName;
    spec.DisplayName = TmdlSnppServer::Identity().DisplayName;
    spec.AccountServiceLines = {QStringLiteral("AmbientCapabilities=CAP_NET_BIND_SERVICE")};
    spec.SingleInstance = false;
    spec.ServiceNameInUnit = true;
    spec.Start = [module, window, service] {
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
    spec.Stop = end;
    ServerService::RunServerEntry(spec, form);
    const int code = app->exec();
    delete window;
    return code;
}
