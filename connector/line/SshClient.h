// The SSH client of the connector's shell dialogues: the fifteen requests a session needs
// (connect, options, password login, one "dumb" terminal shell channel, send, poll, read, state
// tests, end of data, close, disconnect) behind one interface, so the dialogues run over libssh
// or, in tests, a scripted client in virtual time. Results are the callers' whole numbers (1 =
// done); nothing raises. A refused connect leaves its reason in ConnectProblem.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class SshClient {
public:
    virtual ~SshClient() = default;

    // 1 when the connection is up and the server's key is a known key of
    // this host and port; anything else is a failure (see ConnectProblem).
    virtual qint32 Connect(const QString& host, qint32 port) = 0;
    // The time-out in milliseconds of later blocking requests.
    virtual void SetIdleTimeoutMs(qint32 ms) = 0;
    // The second setting after connecting; 0 changes nothing.
    virtual void SetOption(qint32 value) = 0;
    // 1 when the server accepted the password of user.
    virtual qint32 AuthenticatePw(const QString& user, const QString& password) = 0;
    // The channel number (0 and above), or -1 when no channel opened.
    virtual qint32 OpenSessionChannel() = 0;
    virtual qint32 SendReqPty(qint32 channel, const QString& termType, qint32 widthChars, qint32 heightRows,
                              qint32 widthPixels, qint32 heightPixels) = 0;
    // 1 when the shell started.
    virtual qint32 SendReqShell(qint32 channel) = 0;
    // Writes the bytes as they stand (already in the single-byte code
    // page); below 0 when they could not be written.
    virtual qint32 ChannelSendString(qint32 channel, const QByteArray& text) = 0;
    // Above 0 when text is waiting; waits at most ms. End of data or a
    // failed channel count as nothing waiting.
    virtual qint32 ChannelPoll(qint32 channel, qint32 ms) = 0;
    // Everything received since the last read ("" when nothing is waiting).
    virtual QByteArray ChannelRead(qint32 channel) = 0;
    // Non-zero while the channel is open.
    virtual qint32 ChannelIsOpen(qint32 channel) = 0;
    // 1 while the connection is up.
    virtual qint32 IsConnected() = 0;
    virtual qint32 ChannelSendEof(qint32 channel) = 0;
    virtual qint32 ChannelSendClose(qint32 channel) = 0;
    virtual void Disconnect() = 0;

    // Why the last Connect failed, for the log ("" when it said nothing),
    // e.g. "Host key not trusted for host:22 (SHA256:...)".
    QString ConnectProblem;
    // The problem is a refusal of the system's own rule (a known-hosts file
    // others may write), logged as a general line, not a peer's failure.
    bool ConnectRefused = false;
};

// The known-hosts file the connector trusts: the registry value
// SSH_Known_Hosts under the product key, else $ZEPHLINK_HOME/ssh/known_hosts.
// It is only read, never written: a host is trusted once an operator put
// its key there (ssh-keyscan, fingerprint checked). It is read only as a
// plain file of root's or the service's that neither its group nor others
// may write, in a folder held to the home's rule (the home's ssh/) or, for
// the set file, one nobody else may write: a key another account could
// append would be trusted and the password sent to its host.
QString SshKnownHostsFile();

// A new client over libssh (the program's client).
std::unique_ptr<SshClient> NewLibSshClient();
