/*
 * Translates a server's frame into the steps that ModuleEntry::RunEntry carries out, with the
 * unit's extra lines filled in just before an install, and ties the service host's stop signal to
 * the frame's Stop.
 */
#include "servers/common/ServerService.h"

#include "shared/forms/ModuleEntry.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/process/ServiceHost.h"

#include <QObject>

namespace ServerService {

bool ServiceRun()
{
    return ServiceHost::StartedBySystemd();
}

void RunServerEntry(const ServerServiceFrame& frame, ZlMainForm* form)
{
    form->NTService1.ServiceName = frame.ServiceName;
    form->NTService1.DisplayName = frame.DisplayName;
    form->NTService1.EnableOnInstall = false;
    ModuleEntry::EntrySteps steps;
    steps.loadForm = [&] {
        ZlStartModule(frame.ModuleName, form);
        return form;
    };
    steps.serviceSwitches = true;
    steps.quietServiceVerbs = false;
    steps.singleInstance = frame.SingleInstance;
    steps.homeFolders = frame.HomeFolders;
    steps.opensDatabase = frame.OpensDatabase;
    steps.moduleName = frame.ModuleName;
    steps.flushAtExit = true;
    steps.anotherInstanceLine = frame.AnotherInstanceLine;
    steps.beforeInstall = [&](ServiceHost& host) {
        host.ExtraServiceLines = frame.ExtraServiceLines;
        // Account lines count only for a unit that runs under an account; an account of blanks
        // counts as none.
        if (!host.Account.trimmed().isEmpty())
            host.ExtraServiceLines += frame.AccountServiceLines;
        if (frame.ServiceNameInUnit)
            host.ExtraServiceLines += QStringLiteral("Environment=ZEPHLINK_SERVICE_NAME=") + host.ServiceName;
    };
    // Copied because the connection made below outlives this call, while frame is only a reference
    // to the caller's object.
    const std::function<void()> stop = frame.Stop;
    steps.startModule = [&] {
        // With form as the context object, the connection ends when form is destroyed and the stop
        // runs in form's thread.
        QObject::connect(&form->NTService1, &ServiceHost::stopRequested, form, [stop] {
            if (stop)
                stop();
        });
        if (frame.Start)
            frame.Start();
    };
    ModuleEntry::RunEntry(steps);
}

}  // namespace ServerService
