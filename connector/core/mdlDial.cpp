/*
 * Turns the name the program was started under into a connector number and a module name, then
 * hands the program's start to ModuleEntry as a set of steps. Main fills those steps and runs
 * them. One of them makes the form, and the service and leftover steps find it again through
 * DialForm(). StartModule is passed as the last step and reads ConnectorNumber, so Main has to set
 * that number before RunEntry.
 */
#include "connector/core/mdlDial.h"

#include "connector/mail/MailDelivery.h"
#include "connector/tap/TapDelivery.h"
#include "connector/gsm/GsmDelivery.h"
#include "connector/files/FileDelivery.h"
#include "connector/ssh/SshDelivery.h"
#include "connector/http/HttpDelivery.h"
#include "connector/xmpp/XmppDelivery.h"
#include "connector/ucp/UcpDelivery.h"
#include "connector/wctp/WctpDelivery.h"
#include "connector/sns/SnsDelivery.h"
#include "connector/core/frmDial.h"
#include "shared/db/DBObject.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/QueryObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>

namespace mdlDial {

qint32 ConnectorNumber = 1;
bool ServiceStarted = false;

// Works on the lower-cased base name, so the folder and the case of the link don't matter:
// "/opt/ZLConnector3.bin" gives InstanceText "3", number 3 and ModuleName "ZLConnector3". A name
// without "zlconnector" counts as connector 1.
Identity IdentityFromProgram(const QString& program)
{
    Identity id;
    QString base = QFileInfo(program).fileName().toLower();
    const int dot = int(base.lastIndexOf(QLatin1Char('.')));
    // Only the last extension is cut, and a dot in first place is kept, since cutting there would
    // leave an empty name.
    if (dot > 0)
        base = base.left(dot);
    const int at = int(base.indexOf(QLatin1String("zlconnector")));
    // 11 is the length of "zlconnector"; whatever stands before it is ignored.
    QString text = at < 0 ? QString() : base.mid(at + 11);
    if (text.isEmpty())
        text = QStringLiteral("1");
    id.InstanceText = text;
    int digits = 0;
    // isDigit() also accepts the digits of other scripts, so the ASCII test ends the number at the
    // first of those.
    while (digits < text.size() && text[digits].isDigit() && text[digits].unicode() < 128)
        ++digits;
    // Nine digits at most always fit a qint32. Text that starts with no digit gives 0, while "12b"
    // gives 12.
    id.ConnectorNumber = digits == 0 ? 0 : text.left(std::min(digits, 9)).toInt();
    // The module name keeps the text as typed: "01" gives "ZLConnector01" although the number is
    // 1.
    id.ModuleName = QStringLiteral("ZLConnector") + text;
    return id;
}

QString VersionText()
{
    return QStringLiteral("Module Started (v%1.%2.%3)")
        .arg(PROJECT_VERSION_MAJOR)
        .arg(PROJECT_VERSION_MINOR)
        .arg(PROJECT_VERSION_PATCH);
}

void Main(int argc, char** argv)
{
    // argv[0] as invoked: a link keeps the connector's number.
    const Identity id = IdentityFromProgram(argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString());
    ConnectorNumber = id.ConnectorNumber;
    ModuleEntry::EntrySteps steps;
    steps.lockDivisor = 500;
    steps.moduleName = id.ModuleName;
    // Failure and reply notices go through MailOut; the SSH carriers trust
    // the keys in ssh/.
    steps.homeFolders = HomeFolders::kEveryProgram | HomeFolders::MailOut | HomeFolders::Ssh | HomeFolders::BadMsg;
    // The identity is captured by value, so the step holds its own copy.
    steps.loadForm = [id] {
        MailDelivery::RegisterProtocols();
        TapDelivery::RegisterProtocols();
        GsmDelivery::RegisterProtocols();
        FileDelivery::RegisterProtocols();
        SshDelivery::RegisterProtocols();
        HttpDelivery::RegisterProtocols();
        UcpDelivery::RegisterProtocols();
        WctpDelivery::RegisterProtocols();
        SnsDelivery::RegisterProtocols();
        XmppDelivery::RegisterProtocols();
        auto* form = new frmDial(QCoreApplication::instance());
        ZlStartModule(id.ModuleName, form);  // registry, monitor, queues, MainFormIndex
        // Installed before Form_Load, so that errors raised there already reach the form's own
        // handler.
        SetErrorReporter(&form->errorsub);
        form->NTService1.ServiceName = id.ModuleName;
        form->NTService1.DisplayName = QStringLiteral("Zephlink Connector") + id.InstanceText;
        form->Form_Load();
        return form;
    };
    // A failing install or uninstall ends as a start-up error.
    steps.quietServiceVerbs = false;
    steps.anotherInstanceLine =
        QStringLiteral("Another instance of ") + id.ModuleName + QStringLiteral(" is already running... exiting");
    steps.serviceStart = [] {
        // DialForm() is null until the form is made; the step then does nothing.
        if (frmDial* form = DialForm())
            form->NTService1_Start();
    };
    // A link named zlconnector01 is connector 1 as zlconnector1 is: one
    // lock for both, and its leftovers removed only by the start that holds it.
    steps.instanceName = QStringLiteral("ZLConnector") + QString::number(id.ConnectorNumber);
    steps.afterSingleInstance = [] {
        if (frmDial* form = DialForm())
            form->RemoveLeftoverFaxFolders();
    };
    steps.serviceStarted = &ServiceStarted;
    steps.startModule = [] { StartModule(); };
    ModuleEntry::RunEntry(steps);
}

void StartModule()
{
    frmDial* form = DialForm();
    ModuleEntry::StartSteps steps;
    steps.versionText = VersionText();
    steps.settingsQuery = QStringLiteral("SELECT \"dbversion\", \"log_to_disk\", \"log_level\" FROM \"settings\"");
    steps.service = form ? &form->NTService1 : nullptr;
    steps.start = [&](DBObject& db) {
        mdlDatabase::TakeStartOffset(db);
        QueryObject q;
        // The condition matches this connector's row in dialers only while it is not dedicated, so
        // a dedicated connector's carrier stays as it is.
        db.Execute(q.Build(0, QStringLiteral("dialers"), {QStringLiteral("carrier"), QString()},
                           QStringLiteral("([num] =") + mdlDatabase::SqlNumber(ConnectorNumber) +
                               QStringLiteral(") AND ([dedicated] =") + mdlDatabase::SqlFalse() +
                               QStringLiteral(")")));
        // Supervision comes last, after the start offset and the dialers statement.
        form->StartSupervision();
    };
    ModuleEntry::RunModuleStart(steps);
}

}  // namespace mdlDial
