// frmDial::TcpCheckForReplies: the reply poll of a GSM modem reached over
// TCP: the connection (telnet and the console login when the templates
// ask), the same reading of stored messages as on the serial port, and the
// close; a carrier on port 22 or with TcpProtocol "ssh" goes to the SSH
// reader. The connection never outlives the poll.
#include "connector/core/frmDial.h"
#include "connector/gsm/GsmModemDialogue.h"
#include "connector/line/TcpConnect.h"
#include "connector/line/TcpControl.h"
#include "connector/line/TcpLine.h"
#include "connector/replies/GsmReplyReader.h"
#include "shared/db/RecordSet.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QCoreApplication>

namespace {

void detail(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}

const char* const P = "TcpCheckForReplies";

}  // namespace

void frmDial::TcpCheckForReplies()
{
    const TemplateSettings ts = ReplyCarrierSettings(P);
    const auto carrier = [this](const char* name) { return CarrierRs->Fields(QLatin1String(name)).toText(); };
    bool numeric = false;
    const double port = carrier("modem_settings").trimmed().toDouble(&numeric);
    if ((numeric && port == 22) || ts.TcpProtocol.Value == QLatin1String("ssh")) {
        SshCheckForReplies();
        return;
    }
    TcpSetUpSettings s;
    s.DialPrefix = DialPrefix;
    s.PhoneNumber = carrier("phone_number");
    s.ModemSettings = carrier("modem_settings");
    s.UseTelnet = ts.UseTelnet.Value;
    s.InterCommandDelay = ts.InterCommandDelay.Set ? ts.InterCommandDelay.Value : -1;
    const QString hostPort = s.DialPrefix.trimmed() + s.PhoneNumber + QLatin1Char(':') + s.ModemSettings;
    s.ConnectedText = QStringLiteral("Connected to Host ") + hostPort;
    s.ReleaseText = QStringLiteral("Disconnected from host");
    detail(QString(40, QLatin1Char('=')));
    detail(QStringLiteral("Start stored message check"));
    detail(QStringLiteral("Connect to carrier: ") + carrier("carrier"));
    detail(QStringLiteral("Connect using GSM-AT-IP protocol"));
    detail(QStringLiteral("Host ") + hostPort);
    QCoreApplication::processEvents();
    TcpLine line(TCPControl);
    if (TcpConnect::SetUp(line, s)) {
        line.DoubleIac = s.UseTelnet;
        if (ts.UseCarrierAuth.Value) {
            GsmLogin l;
            l.Username = carrier("username");
            l.Password = carrier("password");
            l.InterCommandDelay = s.InterCommandDelay;
            l.Serial = false;
            l.SettleWait = 2;
            GsmModemDialogue(line).Login(l);
        }
        line.Clock.pause(0.1);
        GsmReplyReader::Run(*this, line, ts, GsmReplySettings{P, !ts.GSMUseMmmg.Value});
    }
    TcpConnect::Release(line, s.ReleaseText);
}
