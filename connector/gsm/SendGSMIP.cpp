// frmDial::SendGSMIP: the GSM run over TCP to a modem's port or a terminal
// server in front of it: the socket (closed first when an earlier user left
// it open), telnet negotiation and the network console login when the
// templates ask, the same modem dialogue as the serial run, and the close
// with "Disconnected from host" at the end and at each reconnect. A carrier
// on port 22 or with TcpProtocol "ssh" goes to the SSH sender instead.
#include "connector/core/DispatchTable.h"
#include "connector/core/frmDial.h"
#include "connector/core/mdlDial.h"
#include "connector/gsm/GsmDelivery.h"
#include "connector/gsm/GsmRun.h"
#include "connector/line/TcpConnect.h"
#include "connector/line/TcpControl.h"
#include "connector/line/TcpLine.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"

namespace {

void detail(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}

class NetworkGsmRun : public GsmRun {
public:
    explicit NetworkGsmRun(frmDial& form) : GsmRun(form, "SendGSMIP", line), line(form.TCPControl) {}

private:
    TcpLine line;

    TcpSetUpSettings settings() const
    {
        TcpSetUpSettings s = carrierTcpSetUp();
        s.UseTelnet = RunStartTs.UseTelnet.Value;
        s.InterCommandDelay = delayOf(RunStartTs.InterCommandDelay);
        s.ReleaseText = QStringLiteral("Disconnected from host");
        return s;
    }
    void banner() override
    {
        detail(QStringLiteral("Connect using GSM-AT-IP protocol"));
        detail(TcpConnect::HostLine(settings()));
    }
    bool connectLine() override
    {
        line.DoubleIac = false;
        if (!TcpConnect::SetUp(line, settings()))
            return false;
        line.DoubleIac = RunStartTs.UseTelnet.Value;
        if (RunStartTs.UseCarrierAuth.Value) {
            GsmLogin l = login();
            l.Serial = false;
            modem.Login(l);
        }
        return true;
    }
    // "(auto)" is for a modem on the connector's own port: here it is skipped
    // and stays in its row.
    void prepareInitStrings(GsmPreparation&) override {}
    void releaseLine() override
    {
        line.DoubleIac = false;
        TcpConnect::Release(line, settings().ReleaseText);
    }
    void rawReadBack(LineLink&) override
    {
        if (line.TCPControl.State() == 7)
            line.WaitForTcpData(1, true, true, false);
        else
            detail(QStringLiteral("Connection lost"));
    }
    bool linkUp() const override { return line.TCPControl.State() == 7; }
};

// A carrier whose modem sits behind an SSH shell.
bool handsOverToSsh(frmDial& f)
{
    TemplateSettings carrierTs, connectorTs, globalTs, merged;
    Guarded("SendGSMIP", [&] {
        mdlDatabase::DefaultTemplateSettings(merged);
        mdlDatabase::LoadCarrierTemplates(f.CarrierRs->Fields(QStringLiteral("carrier")).toText(),
                                          mdlDial::ConnectorNumber, *f.MainDb, carrierTs, connectorTs, globalTs);
    });
    for (const TemplateSettings* t : {&carrierTs, &connectorTs, &globalTs})
        mdlDatabase::MergeTemplateSettings(merged, *t);
    bool numeric = false;
    const double port = f.CarrierRs->Fields(QStringLiteral("modem_settings")).toText().trimmed().toDouble(&numeric);
    // TcpProtocol is stored lower-cased: "SSH" hands over as well.
    return (numeric && port == 22) || merged.TcpProtocol.Value == QLatin1String("ssh");
}

}  // namespace

void frmDial::SendGSMIP()
{
    if (handsOverToSsh(*this)) {
        SendGSMSSH();
        return;
    }
    NetworkGsmRun run(*this);
    run.Run();
}

namespace GsmDelivery {

void RegisterProtocols()
{
    DialDispatch::Register(QStringLiteral("gsm"), [](frmDial& f) { f.SendGSM(); });
    DialDispatch::Register(QStringLiteral("gip"), [](frmDial& f) { f.SendGSMIP(); });
}

}  // namespace GsmDelivery
