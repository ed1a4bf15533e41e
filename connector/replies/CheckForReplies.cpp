// frmDial::CheckForReplies: the reply poll. It reads the reply carrier,
// hands a "gip" one to the TCP reader and serves every other one through a
// GSM modem on the connector's own serial port: the port kept open between
// uses, the console login, the modem's stored messages queued as replies
// and deleted, and the hang-up (the port closed when it is not answered).
// Connector 1 holds the shared line while it polls.
#include "connector/core/Dialer1Line.h"
#include "connector/core/frmDial.h"
#include "connector/core/mdlDial.h"
#include "connector/gsm/GsmModemDialogue.h"
#include "connector/line/ModemConnect.h"
#include "connector/line/ModemLine.h"
#include "connector/replies/GsmReplyReader.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/serial/modCOMM.h"

namespace {

void detail(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}

const char* const P = "CheckForReplies";

}  // namespace

TemplateSettings frmDial::ReplyCarrierSettings(const char* procedure)
{
    TemplateSettings carrierTs, connectorTs, globalTs, merged;
    Guarded(procedure, [&] {
        mdlDatabase::DefaultTemplateSettings(merged);
        mdlDatabase::LoadCarrierTemplates(CarrierRs->Fields(QStringLiteral("carrier")).toText(),
                                          mdlDial::ConnectorNumber, *MainDb, carrierTs, connectorTs, globalTs);
    });
    for (const TemplateSettings* t : {&carrierTs, &connectorTs, &globalTs})
        mdlDatabase::MergeTemplateSettings(merged, *t);
    return merged;
}

void frmDial::CheckForReplies()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    bool found = false;
    Guarded(P, [&] {
        if (!MainDb)
            MainDb = std::make_unique<DBObject>();
        FreeRs(CarrierRs);
        CarrierRs = MainDb->OpenRecordset(
            QStringLiteral("SELECT \"carrier\", \"dial_type\", \"phone_number\", \"modem_settings\", \"username\", "
                           "\"password\", \"init_string\" FROM \"carriers\" WHERE \"carrier\" = ? LIMIT 1"),
            8, true, true, -1, {ReplyCarrier});
        found = !CarrierRs->Eof();
    });
    if (!found) {
        detail(QStringLiteral("Reply carrier not found"));
        return;
    }
    const QString dialType = CarrierRs->Fields(QStringLiteral("dial_type")).toText();
    if (dialType == QLatin1String("gip")) {
        TcpCheckForReplies();
        return;
    }
    if (dialType == QLatin1String("xmp")) {
        XmppCheckForReplies();
        return;
    }
    const TemplateSettings ts = ReplyCarrierSettings(P);
    Dialer1Line lineGuard(*this, P);
    if (lineGuard.Refused())
        return;
    detail(QString(40, QLatin1Char('=')));
    detail(QStringLiteral("Start stored message check"));
    ModemLine line(OpenPort, PortOpen);
    line.PortSettings = PortSettings;
    ModemConnection port(line);
    ModemSetUpSettings s;
    s.ConnectorPort = qint16(ConnectorPort);
    s.ModemSettings = CarrierRs->Fields(QStringLiteral("modem_settings")).toText();
    port.PreparePort(s);
    PortSettings = line.PortSettings;
    if (!PortOpen) {
        detail(QStringLiteral("Unable to open COM") + QString::number(OpenPort) +
               QStringLiteral(" - port in use or doesn't exist"));
        return;
    }
    GsmModemDialogue modem(line);
    if (ts.UseCarrierAuth.Value) {
        GsmLogin l;
        l.Username = CarrierRs->Fields(QStringLiteral("username")).toText();
        l.Password = CarrierRs->Fields(QStringLiteral("password")).toText();
        l.InterCommandDelay = ts.InterCommandDelay.Set ? ts.InterCommandDelay.Value : -1;
        l.SettleWait = 2;
        modem.Login(l);
    }
    line.ClearWaitTriggers();
    line.WaitForData(0, true, true);
    GsmReplyReader::Run(*this, line, ts, GsmReplySettings{P, true});
    if (modem.HangUp(ts.ModemHangupCommand.Value, HangupTries, -1)) {
        detail(QStringLiteral("Modem hung up"));
    } else if (!line.stopping()) {
        modCOMM::CommClose(OpenPort);
        PortOpen = false;
    }
}
