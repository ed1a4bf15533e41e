#include "inputs/web/mdlZLGWeb.h"

#include "inputs/web/frmZLGWeb.h"
#include "shared/db/DBObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"

#include <QCoreApplication>

namespace mdlZLGWeb {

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

void Main()
{
    static const QString moduleName = QStringLiteral("ZLGWeb");
    frmZLGWeb* form = nullptr;
    ModuleEntry::EntrySteps steps;
    steps.lockDivisor = 500;
    steps.loadForm = [&form] {
        form = new frmZLGWeb(QCoreApplication::instance());
        ZlStartModule(moduleName, form);  // registry, monitor, queues, MainFormIndex
        SetErrorReporter(&form->errorsub);
        form->Form_Load();
        return form;
    };
    steps.quietServiceVerbs = true;
    steps.anotherInstanceLine =
        QStringLiteral("Another instance of ") + moduleName + QStringLiteral(" is already running... exiting");
    steps.serviceStart = [] {
        if (frmZLGWeb* f = ZLGWebForm())
            f->NTService1_Start();
    };
    steps.serviceStarted = &ServiceStarted;
    steps.startModule = [] { main2(); };
    steps.flushAtExit = true;
    ModuleEntry::RunEntry(steps);
}

void main2()
{
    frmZLGWeb* form = ZLGWebForm();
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

}  // namespace mdlZLGWeb
