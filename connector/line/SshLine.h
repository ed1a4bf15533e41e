// The shell line of the SSH dialogues: one session with one shell channel on a "dumb" terminal,
// opened and closed with fixed requests and log lines, and the send and wait every step uses over
// the same triggers and ReceiveBuffer as the other lines; waits run in cycles of a 0.1 s pause and
// a poll of up to 100 ms. Nothing raises: a failed opening leaves SessionOpen false, a failed send
// logs its line and sets SendFailed, a closed channel ends a wait with what it had.
#pragma once

#include "connector/line/LineLink.h"

#include <QString>

class SshClient;

// What an opening needs, and what its callers do differently.
struct SshSessionOptions {
    QString DialPrefix;   // the connector's dial prefix; trimmed
    QString PhoneNumber;  // the host (after the prefix); trimmed
    QString PortText;     // the carrier's modem_settings: the port, 1 to 65535
    QString UserName;
    QString Password;     // never logged
    bool LogCredentials = false;
    // The deliveries end their credentials line with "  Password:
    // (CENSORED)"; the reply check names the user only.
    bool CredentialsPasswordNote = true;
};

class SshLine : public LineLink {
public:
    explicit SshLine(SshClient& client);

    SshClient& SshControl;
    qint32 SshChannel = 0;
    bool SessionOpen = false;
    // The last SendSSHData did not put its text on the channel.
    bool SendFailed = false;
    // The most the receive buffer holds; text beyond it is read and dropped.
    static constexpr qsizetype ReceiveBufferLimit = 1 << 20;

    // The host text: the trimmed prefix followed directly by the host.
    static QString SshHost(const SshSessionOptions& options);
    // The transport lines of a delivery: protocolLine ("Connect using ...
    // SSH protocol"), then "Host <prefix><number>:<modem_settings>".
    static void LogSshTransport(const QString& protocolLine, const SshSessionOptions& options);

    // Connect, host-key check, password login, channel, terminal, shell and
    // the settle wait; true (and SessionOpen) when all passed. Never retries.
    bool OpenSshSession(const SshSessionOptions& options);
    // End of data, close, disconnect and "Disconnected from host", whether
    // the session was opened or not.
    void CloseSshSession();
    void SendSSHData(const QByteArray& DataOut, bool ClearBuffer, bool Mask);
    qint32 WaitForSshData(float Wait, bool GetDataAfter, bool WaitForAnything);
    // Non-zero while the session's channel is open.
    bool ChannelOpen() const;

    void SendToModem(const QByteArray& DataString, bool ClearBuffer, bool Mask) override
    {
        SendSSHData(DataString, ClearBuffer, Mask);
    }
    qint32 WaitForData(float Wait, bool GetDataAfter, bool WaitForAnything) override
    {
        return WaitForSshData(Wait, GetDataAfter, WaitForAnything);
    }

protected:
    QByteArray takeInput() override;
    // The channel's data wakes no wait: WaitForAnswer looks every 0.1 s.
    LineWaitOptions answerOptions() const override
    {
        LineWaitOptions o;
        o.LookEveryMs = 100;
        return o;
    }

private:
    bool limitReported_ = false;
    // One read of the channel into the call's text and ReceiveBuffer (up
    // to the limit).
    void readInto(QByteArray& received);
    static bool parsePort(const QString& text, qint32& port);
};
