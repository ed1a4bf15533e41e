#include "inputs/tap/mdlZLGTap.h"

#include "inputs/tap/frmZLGTap.h"
#include "shared/db/DBObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"

#include <QCoreApplication>

namespace mdlZLGTap {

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
    static const QString moduleName = QStringLiteral("ZLGTap");
    frmZLGTap* form = nullptr;
    ModuleEntry::EntrySteps steps;
    steps.lockDivisor = 500;
    steps.loadForm = [&form] {
        form = new frmZLGTap(QCoreApplication::instance());
        ZlStartModule(moduleName, form);  // registry, monitor, queues, MainFormIndex
        SetErrorReporter(&form->errorsub);
        form->Form_Load();
        return form;
    };
    steps.quietServiceVerbs = true;
    steps.anotherInstanceLine =
        QStringLiteral("Another instance of ") + moduleName + QStringLiteral(" is already running... exiting");
    steps.serviceStart = [] {
        if (frmZLGTap* f = ZLGTapForm())
            f->NTService1_Start();
    };
    steps.serviceStarted = &ServiceStarted;
    steps.startModule = [] { main2(); };
    steps.flushAtExit = true;
    ModuleEntry::RunEntry(steps);
}

void main2()
{
    frmZLGTap* form = ZLGTapForm();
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

}  // namespace mdlZLGTap
