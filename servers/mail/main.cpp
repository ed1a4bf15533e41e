// zlmailserver: the system's mail server (SMTP in, POP3 mailboxes, outgoing
// delivery, remote collection) as a service or a desktop program.
#include "servers/common/ServerService.h"
#include "servers/mail/MailPasses.h"
#include "servers/mail/TZLMailService.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/forms/ZlApplication.h"
#include "shared/process/StartLines.h"
#include "shared/forms/ZlMainForm.h"

#include <QCoreApplication>
#include "shared/process/ProgramUsage.h"

int main(int argc, char** argv)
{
    ProgramUsage::Answer(argc, argv, ProgramUsage::ServerUsage(QStringLiteral("zlmailserver"), QStringLiteral("The mail server: SMTP in, POP3 mailboxes, outgoing delivery and remote collection.")));
    ZlStartProcess();
    StartLines::KeepToolkitOff();
    // A hidden window on a core application: the server needs no display.
    QCoreApplication app(argc, argv);
    auto* form = new ZlMainForm(QStringLiteral("frmMain"), &app);
    auto* service = new TZLMailService(form, &app);
    service->Passes = MailPassSet::Standard(*service);
    const auto end = [service] {
        service->NtServiceStop();
        ModuleEntry::EndProcess(0, true);
    };
    service->CloseProgram = end;
    ServerServiceFrame frame;
    frame.ModuleName = QStringLiteral("ZLMailServer");
    frame.ServiceName = QStringLiteral("ZLMailServer");
    frame.DisplayName = QStringLiteral("Zephlink Mail Server");
    frame.ExtraServiceLines = {QStringLiteral("TimeoutStopSec=200")};
    frame.AccountServiceLines = {QStringLiteral("AmbientCapabilities=CAP_NET_BIND_SERVICE")};
    // Received mail is filed in MailIn and the mailboxes, relayed mail and
    // notices go through MailOut, the filter lists are read from Filters,
    // and a domain message for nobody local goes to Logs/badmsg/.
    frame.HomeFolders = HomeFolders::kEveryProgram | HomeFolders::MailIn | HomeFolders::MailOut |
                        HomeFolders::MailBoxes | HomeFolders::Filters | HomeFolders::BadMsg;
    frame.OpensDatabase = true;
    frame.AnotherInstanceLine = QStringLiteral("Another mail server is probably running on this computer");
    frame.Start = [service] { service->NtServiceStart(); };
    frame.Stop = end;
    ServerService::RunServerEntry(frame, form);
    return app.exec();
}
