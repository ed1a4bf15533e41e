/*
 * Takes the mail module from program entry to its start, leaving the common work to
 * InputModuleEntry. Main passes on the window type, the service flag, main2 and the folders
 * needed; main2 then adds the mail folders as this module's own start step.
 */
#include "inputs/mail/mdlZLGMail.h"

#include "inputs/mail/frmZLGMail.h"
#include "shared/input/InputModuleEntry.h"
#include "shared/db/DBObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"

#include <QCoreApplication>

namespace mdlZLGMail {

bool ServiceStarted = false;

// Each OwnFolder is a temporary, asked only whether it opened under the Owned rule. The first
// failure ends the loop, so MailOut is not tried when MailIn fails.
bool MakeMailFolders()
{
    const QString db = ctx().DB_Dir;
    for (const char* sub : {"MailIn/", "MailOut/"}) {
        const QString folder = db + QLatin1String(sub);
        if (!OwnFolder(folder, OwnFolder::Rule::Owned, FolderMaker::kMode).IsOpen())
            return false;
    }
    return true;
}

// The mail input reads MailIn and the sender lists of Filters, and files
// refused mail in Logs/badmsg/.
void Main()
{
    InputModuleEntry::Main<frmZLGMail>(QStringLiteral("ZLGMail"), &ZLGMailForm, &ServiceStarted, &main2,
                                       InputModuleEntry::kInputFolders | HomeFolders::MailIn | HomeFolders::Filters |
                                           HomeFolders::BadMsg);
}

void main2()
{
    frmZLGMail* form = ZLGMailForm();
    InputModuleEntry::Start(form, [form] {
        if (MakeMailFolders())
            return;
        // Set before the log lines and the exit, so code that runs during the shutdown already
        // sees the halt.
        ctx().ProgramHalting = true;
        mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                    QStringLiteral("Module stopped. Unable to create mail folders"));
        mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("stopped"), QString());
        // StopProgram does not return, so EndProcess below is reached only outside service mode or
        // without a window.
        if (form && ctx().Run_Type == QLatin1String("NTService"))
            form->StopProgram();
        ModuleEntry::EndProcess(0, true);
    });
}

}  // namespace mdlZLGMail
