#include "inputs/mail/mdlZLGMail.h"

#include "inputs/mail/frmZLGMail.h"
#include "shared/db/DBObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"

#include <QCoreApplication>

namespace mdlZLGMail {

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

bool MakeMailFolders()
{
    const QString db = ctx().DB_Dir;
    for (const char* sub : {"MailIn/", "MailOut/"}) {
        const QString folder = db + QLatin1String(sub);
        if (!mdlZLCommon::isdir(folder) && !mdlZLCommon::makedir(folder))
            return false;
    }
    return true;
}

void Main()
{
    static const QString moduleName = QStringLiteral("ZLGMail");
    frmZLGMail* form = nullptr;
    ModuleEntry::EntrySteps steps;
    steps.lockDivisor = 500;
    steps.loadForm = [&form] {
        form = new frmZLGMail(QCoreApplication::instance());
        ZlStartModule(moduleName, form);  // registry, monitor, queues, MainFormIndex
        SetErrorReporter(&form->errorsub);
        form->Form_Load();
        return form;
    };
    steps.quietServiceVerbs = true;
    steps.anotherInstanceLine =
        QStringLiteral("Another instance of ") + moduleName + QStringLiteral(" is already running... exiting");
    steps.serviceStart = [] {
        if (frmZLGMail* f = ZLGMailForm())
            f->NTService1_Start();
    };
    steps.serviceStarted = &ServiceStarted;
    steps.startModule = [] { main2(); };
    steps.flushAtExit = true;
    ModuleEntry::RunEntry(steps);
}

void main2()
{
    frmZLGMail* form = ZLGMailForm();
    ModuleEntry::StartSteps steps;
    steps.versionText = versionText();
    steps.settingsQuery = QStringLiteral("SELECT \"dbversion\", \"log_to_disk\", \"log_level\" FROM \"settings\"");
    steps.service = form ? &form->NTService1 : nullptr;
    steps.start = [&](DBObject& db) {
        if (!MakeMailFolders()) {
            ctx().ProgramHalting = true;
            mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                        QStringLiteral("Module stopped. Unable to create mail folders"));
            mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("stopped"),
                                        QString());
            if (form && ctx().Run_Type == QLatin1String("NTService"))
                form->StopProgram();
            ModuleEntry::EndProcess(0, true);
        }
        mdlDatabase::TakeStartOffset(db);
        if (form)
            form->StartTick();
    };
    steps.flushAtExit = true;
    ModuleEntry::RunModuleStart(steps);
}

}  // namespace mdlZLGMail
