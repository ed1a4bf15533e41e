// frmDial::SshCheckForReplies: the reply poll of a GSM modem behind an SSH
// shell: the session's opening (known host key, the carrier's password;
// its credentials line names the user only), the same reading of stored
// messages as on the serial port and over TCP, and the session's closing.
#include "connector/core/frmDial.h"
#include "connector/line/SshClient.h"
#include "connector/line/SshLine.h"
#include "connector/replies/GsmReplyReader.h"
#include "connector/ssh/SshDelivery.h"
#include "shared/db/RecordSet.h"
#include "shared/log/mdlZLErrorLogging.h"

namespace {

void detail(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}

}  // namespace

void frmDial::SshCheckForReplies()
{
    const TemplateSettings ts = ReplyCarrierSettings("SshCheckForReplies");
    const auto carrier = [this](const char* name) { return CarrierRs->Fields(QLatin1String(name)).toText(); };
    std::shared_ptr<SshClient> client =
        SshDelivery::NewClient ? SshDelivery::NewClient() : std::shared_ptr<SshClient>(NewLibSshClient());
    SshLine line(*client);
    if (SshDelivery::NewLineClock)
        line.Clock = SshDelivery::NewLineClock();
    SshSessionOptions o;
    o.DialPrefix = DialPrefix;
    o.PhoneNumber = carrier("phone_number");
    o.PortText = carrier("modem_settings");
    o.UserName = carrier("username");
    o.Password = carrier("password");
    o.LogCredentials = ts.LogCredentials.Value;
    o.CredentialsPasswordNote = false;
    detail(QString(40, QLatin1Char('=')));
    detail(QStringLiteral("Start stored message check"));
    // The SSH road writes neither the carrier nor the host lines of the
    // TCP road, and its reply rows leave the carrier empty.
    if (OpenSshSession(line, o))
        GsmReplyReader::Run(*this, line, ts, GsmReplySettings{"SshCheckForReplies", !ts.GSMUseMmmg.Value, false});
    CloseSshSession(line);
}
