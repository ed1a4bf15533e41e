// frmDial::SendGSMSSH: the GSM run through a shell on an SSH host that
// reaches the modem (its serial device, a modem console): the session's
// opening is the connection (the host key must be known, the carrier's
// username and password log in), the same modem dialogue and outcomes as
// over TCP, and the session's closing at the end and at each reconnect. No
// end-of-data follows a raw command: a shell may end the session on it.
#include "connector/core/frmDial.h"
#include "connector/gsm/GsmRun.h"
#include "connector/line/SshClient.h"
#include "connector/line/SshLine.h"
#include "connector/ssh/SshDelivery.h"
#include "shared/db/RecordSet.h"
#include "shared/log/mdlZLErrorLogging.h"

namespace {

void detail(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}

class SshGsmRun : public GsmRun {
public:
    explicit SshGsmRun(frmDial& form, std::shared_ptr<SshClient> client)
        : GsmRun(form, "SendGSMSSH", line), client_(std::move(client)), line(*client_)
    {
        if (SshDelivery::NewLineClock)
            line.Clock = SshDelivery::NewLineClock();
    }

private:
    std::shared_ptr<SshClient> client_;
    SshLine line;

    SshSessionOptions options() const { return SshDelivery::CarrierSessionOptions(f, RunStartTs.LogCredentials.Value); }
    void banner() override
    {
        SshLine::LogSshTransport(QStringLiteral("Connect using GSM-AT-IP SSH protocol"), options());
    }
    // The SSH login is the console login: no prompt is answered in the shell.
    bool connectLine() override { return f.OpenSshSession(line, options()); }
    void prepareInitStrings(GsmPreparation&) override {}
    void releaseLine() override { f.CloseSshSession(line); }
    void rawReadBack(LineLink&) override { readBack(1); }
    // Over SSH the shell's answer to a whole command is read for up to 5
    // seconds, the marker is found in any letter case, the notice carries
    // the command as it was queued, and the SUCCESSFUL line masks it.
    void rawCommandSettings(GsmRawSettings& s) override
    {
        s.WholeReadBack = [this](LineLink&) { readBack(5); };
        s.PauseCharAnyCase = true;
        s.NoticeWholeCommand = true;
        s.MaskSuccessLine = true;
    }
    void readBack(float seconds)
    {
        if (line.ChannelOpen())
            line.WaitForSshData(seconds, true, true);
        else
            detail(QStringLiteral("Connection lost"));
    }
    bool linkUp() const override { return line.SessionOpen && line.ChannelOpen(); }
};

}  // namespace

void frmDial::SendGSMSSH()
{
    SshGsmRun run(*this, SshDelivery::MakeClient());
    run.Run();
}
