#include "scheduler/mdlZLSched.h"

#include "scheduler/SchedRoutingAttach.h"
#include "scheduler/frmZLSched.h"
#include "shared/db/DBObject.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"

#include <QCoreApplication>

namespace mdlZLSched {

bool ServiceStarted = false;

QString VersionText()
{
    return QStringLiteral("Module Started (v%1.%2.%3)")
        .arg(PROJECT_VERSION_MAJOR)
        .arg(PROJECT_VERSION_MINOR)
        .arg(PROJECT_VERSION_PATCH);
}

void Main(int, char**)
{
    ModuleEntry::EntrySteps steps;
    steps.lockDivisor = 1000;
    steps.moduleName = QStringLiteral("ZLSched");
    // Routing files mail notices through MailIn and MailOut; the nightly
    // maintenance trims the logs and purges mailbox folders no mailbox owns.
    steps.homeFolders = HomeFolders::kEveryProgram | HomeFolders::MailIn | HomeFolders::MailOut |
                        HomeFolders::MailBoxes | HomeFolders::BadMsg;
    steps.loadForm = [] {
        auto* form = new frmZLSched(QCoreApplication::instance());
        AttachRouting(*form);
        ZlStartModule(QStringLiteral("ZLSched"), form);  // registry, monitor, queues, MainFormIndex
        SetErrorReporter(&form->errorsub);
        form->Form_Load();
        return form;
    };
    steps.quietServiceVerbs = true;  // an installation that fails ends without a line
    steps.anotherInstanceLine = QStringLiteral("Another instance of the scheduler is already running... exiting");
    steps.serviceStart = [] {
        if (frmZLSched* form = SchedForm())
            form->NTService1_Start();
    };
    steps.serviceStarted = &ServiceStarted;
    steps.startModule = [] { main2(); };
    ModuleEntry::RunEntry(steps);
}

void main2()
{
    frmZLSched* form = SchedForm();
    bool guiEnabled = false;
    ModuleEntry::StartSteps steps;
    steps.versionText = VersionText();
    steps.settingsQuery =
        QStringLiteral("SELECT \"log_to_disk\", \"dbversion\", \"gui_enabled\", \"log_level\" FROM \"settings\"");
    steps.readSettings = [&](const RecordSet& rs) {
        guiEnabled = rs.Fields(QStringLiteral("gui_enabled")).toCBool().value_or(false);
    };
    steps.service = form ? &form->NTService1 : nullptr;
    steps.start = [&](DBObject& db) {
        form->GuiEnabled = guiEnabled;
        form->GuiEnabledLast = guiEnabled;
        // The offset is taken once and never changed: the stamp the other
        // programs follow is this clock.
        mdlDatabase::TakeStartOffset(db);
        form->StartTick();
    };
    ModuleEntry::RunModuleStart(steps);
}

}  // namespace mdlZLSched
