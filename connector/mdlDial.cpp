#include "connector/mdlDial.h"

#include "connector/MailDelivery.h"
#include "connector/TapDelivery.h"
#include "connector/frmDial.h"
#include "shared/DBObject.h"
#include "shared/ModuleEntry.h"
#include "shared/ProcessContext.h"
#include "shared/QueryObject.h"
#include "shared/RecordSet.h"
#include "shared/mdlDatabase.h"
#include "shared/mdlZLCommonProcess.h"
#include "shared/mdlZLErrorLogging.h"
#include "shared/mdlZLRegistry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>

namespace mdlDial {

qint32 ConnectorNumber = 1;
bool ServiceStarted = false;

namespace {
void log(const QString& level, const QString& dest, const QString& event, const QString& text)
{
    mdlZLErrorLogging::LogEvent(level, dest, event, text);
}
[[noreturn]] void endProcess(int code)
{
    QCoreApplication::processEvents();
    mdlZLErrorLogging::FlushLogQueues();
    ZlTerminateProcess(code);
}
}  // namespace

Identity IdentityFromProgram(const QString& program)
{
    Identity id;
    QString base = QFileInfo(program).fileName().toLower();
    const int dot = int(base.lastIndexOf(QLatin1Char('.')));
    if (dot > 0)
        base = base.left(dot);
    const int at = int(base.indexOf(QLatin1String("zlconnector")));
    QString text = at < 0 ? QString() : base.mid(at + 11);
    if (text.isEmpty())
        text = QStringLiteral("1");
    id.InstanceText = text;
    int digits = 0;
    while (digits < text.size() && text[digits].isDigit() && text[digits].unicode() < 128)
        ++digits;
    id.ConnectorNumber = digits == 0 ? 0 : text.left(std::min(digits, 9)).toInt();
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
    ProcessContext& c = ctx();
    const QStringList args = QCoreApplication::arguments();
    // argv[0] as invoked: a link keeps the connector's number.
    const Identity id = IdentityFromProgram(argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString());
    ConnectorNumber = id.ConnectorNumber;
    c.ProgramHalting = false;
    c.log_to_disk = true;
    try {
        ModuleEntry::ApplyEngineOptions(ModuleEntry::DrawEngineOptions(500));
        MailDelivery::RegisterProtocols();
        TapDelivery::RegisterProtocols();
        auto* form = new frmDial(QCoreApplication::instance());
        ZlStartModule(id.ModuleName, form);  // registry, monitor, queues, MainFormIndex
        SetErrorReporter(&form->errorsub);
        form->NTService1.ServiceName = id.ModuleName;
        form->NTService1.DisplayName = QStringLiteral("Zephlink Connector") + id.InstanceText;
        form->Form_Load();

        const ModuleEntry::CommandLine cl = ModuleEntry::ParseCommandLine(args.mid(1));
        if (!cl.account.isEmpty()) {
            form->NTService1.Account = cl.account;
            form->NTService1.SetPassword(cl.password);
        }
        if (cl.verb == QLatin1String("install")) {
            form->NTService1.Interactive = !cl.hasAccount;
            form->NTService1.Install();
            endProcess(0);
        }
        if (cl.verb == QLatin1String("uninstall")) {
            form->NTService1.Uninstall();
            endProcess(0);
        }
        if (!cl.verb.isEmpty()) {
            mdlZLErrorLogging::WriteLogLine(QStringLiteral("Invalid commandline option... exiting"));
            endProcess(1);
        }
        if (!ModuleEntry::AcquireSingleInstance(c.ModuleName)) {
            mdlZLErrorLogging::WriteLogLine(QStringLiteral("Another instance of ") + c.ModuleName +
                                            QStringLiteral(" is already running... exiting"));
            endProcess(1);
        }
        if (c.Run_Type == QLatin1String("NTService")) {
            if (!ModuleEntry::DatabasePresent()) {
                mdlZLErrorLogging::WriteLogLine(QStringLiteral("Unable to start. Database not found... exiting"));
                endProcess(1);
            }
            QObject::connect(&form->NTService1, &ServiceHost::startRequested, form, &frmDial::NTService1_Start);
            form->NTService1.StartService();
            if (!ModuleEntry::WaitForServiceStart(ServiceStarted))
                endProcess(1);
            return;
        }
        StartModule();
    } catch (const ZlError& e) {
        mdlZLErrorLogging::WriteLogLine(QStringLiteral("Startup error in Main:") + QString::number(e.number) +
                                        QLatin1Char(' ') + e.description);
        endProcess(1);
    }
}

void StartModule()
{
    ProcessContext& c = ctx();
    frmDial* form = DialForm();
    try {
        DBObject db;
        log(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"), VersionText());
        bool opened = false;
        try {
            opened = db.OpenDb(1, false);
        } catch (const ZlError&) {
            opened = false;
        }
        if (!opened) {
            log(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                QStringLiteral("Failed to open database"));
            log(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("stopped"), QString());
            endProcess(1);
        }
        qint32 dbversion = 0;
        {
            auto rs = db.OpenRecordset(
                QStringLiteral("SELECT \"dbversion\", \"log_to_disk\", \"log_level\" FROM \"settings\""));
            QCoreApplication::processEvents();
            if (!rs->Eof()) {
                dbversion = rs->Fields(QStringLiteral("dbversion")).toCLng().value_or(0);
                c.log_level = rs->Fields(QStringLiteral("log_level")).toCLng().value_or(0);
                c.log_to_disk = rs->Fields(QStringLiteral("log_to_disk")).toCBool().value_or(false);
            }
        }
        if (dbversion != 1000) {
            c.log_to_disk = true;
            log(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                QStringLiteral("Module stopped. Database version conflict"));
            log(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("stopped"), QString());
            if (c.Run_Type == QLatin1String("NTService")) {
                form->NTService1.StopService();
                mdlZLCommon::Pause(30);
            } else {
                db.CloseDb();
            }
            endProcess(1);
        }
        mdlDatabase::TakeStartOffset(db);
        QueryObject q;
        db.Execute(q.Build(0, QStringLiteral("dialers"), {QStringLiteral("carrier"), QString()},
                           QStringLiteral("([num] =") + mdlDatabase::SqlNumber(ConnectorNumber) +
                               QStringLiteral(") AND ([dedicated] =") + mdlDatabase::SqlFalse() +
                               QStringLiteral(")")));
        form->StartSupervision();
        db.CloseDb();
    } catch (const ZlError& e) {
        log(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
            QStringLiteral("Error: ") + QString::number(e.number) + QLatin1Char(' ') + e.description +
                QStringLiteral(" in main2"));
        endProcess(1);
    }
}

}  // namespace mdlDial
