// frmDial::SendGSM: the GSM run on the connector's serial port. The port is
// the form's (it stays open after an answered hang-up, for the reply poll and
// the next run), the console login runs when the templates ask, an "(auto)"
// init string is cleared in its row, and the end hangs up unless the line is
// direct; a modem that never answers the hang-up gets its port closed and no
// reconnect.
#include "connector/core/Dialer1Line.h"
#include "connector/core/frmDial.h"
#include "connector/core/mdlDial.h"
#include "connector/gsm/GsmRun.h"
#include "connector/line/ModemConnect.h"
#include "connector/line/ModemLine.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/serial/modCOMM.h"

#include <QCoreApplication>

namespace {

void detail(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}

class SerialGsmRun : public GsmRun {
public:
    explicit SerialGsmRun(frmDial& form) : GsmRun(form, "SendGSM", line), line(form.OpenPort, form.PortOpen), port(line)
    {
        line.PortSettings = form.PortSettings;
    }
    ~SerialGsmRun() override { f.PortSettings = line.PortSettings; }

private:
    // Initialised before the base uses it: only its address is taken there.
    ModemLine line;
    ModemConnection port;

    void banner() override { detail(QStringLiteral("Connect using GSM protocol")); }
    bool connectLine() override
    {
        ModemSetUpSettings s;
        s.ConnectorPort = qint16(f.ConnectorPort);
        s.ModemSettings = carrierField("modem_settings");
        port.PreparePort(s);
        if (RunStartTs.UseCarrierAuth.Value)
            modem.Login(login());
        // A port that did not open shows as a modem that never answers.
        return true;
    }
    void prepareInitStrings(GsmPreparation& p) override
    {
        p.ClearConnectorAuto = [this] {
            Guarded(procedure, [&] {
                f.MainDb->Execute(QStringLiteral("UPDATE \"dialers\" SET \"init_string\" = '' WHERE \"num\" =") +
                                  mdlDatabase::SqlNumber(mdlDial::ConnectorNumber));
            });
            f.ConnectorInitString.clear();
        };
        p.ClearCarrierAuto = [this] {
            Guarded(procedure, [&] {
                f.MainDb->Execute(QStringLiteral("UPDATE \"carriers\" SET \"init_string\" = '' WHERE \"carrier\" = ?"),
                                  -1, {f.CurrentCarrier});
                // The rest of the run sees the stored row.
                f.FreeRs(f.CarrierRs);
                f.CarrierRs = f.MainDb->OpenRecordset(f.CarrierQuery, 8, true, true, -1, {f.CurrentCarrier});
            });
            return carrierField("init_string");
        };
    }
    void releaseLine() override
    {
        if (f.DirectConnect)
            return;
        if (modem.HangUp(RunStartTs.ModemHangupCommand.Value, f.HangupTries, delayOf(RunStartTs.InterCommandDelay))) {
            detail(QStringLiteral("Modem hung up"));
            return;
        }
        if (line.stopping())
            return;
        // The next run opens the port afresh; a pending reconnect is dropped.
        modCOMM::CommClose(line.OpenPort);
        line.PortOpen = false;
        DropReconnect();
    }
    void rawReadBack(LineLink& l) override { l.WaitForData(0, false, false); }
};

}  // namespace

void frmDial::SendGSM()
{
    Dialer1Line lineGuard(*this, "SendGSM");
    if (lineGuard.Refused())
        return;
    SerialGsmRun run(*this);
    run.Run();
}
