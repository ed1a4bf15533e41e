#include "inputs/ascii/mdlZLGAscii.h"

#include "inputs/ascii/RizEdaviReaders.h"
#include "inputs/ascii/frmRizEdavi.h"
#include "shared/db/DBObject.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/input/InputModuleEntry.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QCoreApplication>

namespace mdlZLGAscii {

bool ServiceStarted = false;

namespace {
QString versionText()
{
    return QStringLiteral("Module Started (v%1.%2.%3)")
        .arg(PROJECT_VERSION_MAJOR)
        .arg(PROJECT_VERSION_MINOR)
        .arg(PROJECT_VERSION_PATCH);
}
}  // namespace

void HookCopyData(RizEdaviState& state)
{
    // A window that cannot listen takes no hand-over texts; the rest of the
    // program works on.
    if (!RizEdavi::HookCopyData(state))
        mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                    QStringLiteral("Unable to hook window messages"));
}

void UnhookCopyData(RizEdaviState& state) { RizEdavi::UnhookCopyData(state); }

void Main()
{
    static const QString moduleName = QStringLiteral("ZLGAscii");
    frmRizEdavi* form = nullptr;
    ModuleEntry::EntrySteps steps;
    steps.lockDivisor = 500;
    steps.moduleName = moduleName;
    steps.homeFolders = InputModuleEntry::kInputFolders;
    steps.loadForm = [&form] {
        form = new frmRizEdavi(QCoreApplication::instance());
        ZlStartModule(moduleName, form);  // registry, monitor, queues, MainFormIndex
        SetErrorReporter(&form->errorsub);
        form->Form_Load();
        return form;
    };
    steps.quietServiceVerbs = true;  // an installation that fails ends without a line
    // The window's start names the module, so the line is made from the same name.
    steps.anotherInstanceLine =
        QStringLiteral("Another instance of ") + moduleName + QStringLiteral(" is already running... exiting");
    // Only the instance that holds the lock takes over the window socket.
    steps.afterSingleInstance = [&form] { form->HookCopyData(); };
    steps.serviceStart = [] {
        if (frmRizEdavi* f = RizEdaviForm())
            f->NTService1_Start();
    };
    steps.serviceStarted = &ServiceStarted;
    steps.startModule = [] { main2(); };
    // A second start must leave the live instance's Running, socket and
    // rizedavi_state alone: the early exits end without the window's closing.
    steps.flushAtExit = true;
    ModuleEntry::RunEntry(steps);
}

void main2()
{
    frmRizEdavi* form = RizEdaviForm();
    ModuleEntry::StartSteps steps;
    steps.versionText = versionText();
    steps.settingsQuery = QStringLiteral("SELECT \"dbversion\", \"log_to_disk\", \"log_level\" FROM \"settings\"");
    steps.service = form ? &form->NTService1 : nullptr;
    steps.start = [&](DBObject& db) {
        mdlDatabase::TakeStartOffset(db);
        if (form)
            form->StartTick();
    };
    steps.flushAtExit = true;
    ModuleEntry::RunModuleStart(steps);
}

}  // namespace mdlZLGAscii
