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

void RunServerEntry(const ServerServiceSpec& spec, ZlMainForm* form)
{
    form->NTService1.ServiceName = spec.ServiceName;
    form->NTService1.DisplayName = spec.DisplayName;
    form->NTService1.EnableOnInstall = false;
    ModuleEntry::EntrySteps steps;
    steps.loadForm = [&] {
        ZlStartModule(spec.ModuleName, form);
        return form;
    };
    steps.serviceSwitches = true;
    steps.quietServiceVerbs = false;
    steps.singleInstance = spec.SingleInstance;
    steps.flushAtExit = true;
    steps.anotherInstanceLine = spec.AnotherInstanceLine;
    steps.beforeInstall = [&](ServiceHost& host) {
        host.ExtraServiceLines = spec.ExtraServiceLines;
        if (!host.Account.trimmed().isEmpty())
            host.ExtraServiceLines += spec.AccountServiceLines;
        if (spec.ServiceNameInUnit)
            host.ExtraServiceLines += QStringLiteral("Environment=ZEPHLINK_SERVICE_NAME=") + host.ServiceName;
    };
    const std::function<void()> stop = spec.Stop;
    steps.startModule = [&] {
        QObject::connect(&form->NTService1, &ServiceHost::stopRequested, form, [stop] {
            if (stop)
                stop();
        });
        if (spec.Start)
            spec.Start();
    };
    ModuleEntry::RunEntry(steps);
}

}  // namespace ServerService
