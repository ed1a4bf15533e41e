// The connector's SSH client over libssh: one session, password login only
// (no keys, no agent), the user's ssh configuration never read (it could
// run a ProxyCommand), and a server counted as connected only when its key
// stands in the connector's own known-hosts file for that host and port.
#include "connector/line/SshClient.h"

#include "shared/process/mdlZLCommonProcess.h"
#include "shared/registry/mdlZLRegistry.h"

#include <libssh/libssh.h>

#include <QDir>
#include <QFile>

namespace {

constexpr long kConnectTimeoutSeconds = 10;
constexpr qint32 kReadChunk = 16384;

// "host:port" as the known-hosts line names it, and as the log shows it.
QString hostAndPort(const QString& host, qint32 port) { return host + QLatin1Char(':') + QString::number(port); }

class LibSshClient final : public SshClient {
public:
    LibSshClient() { ssh_set_log_level(SSH_LOG_NOLOG); }
    ~LibSshClient() override { release(); }

    qint32 Connect(const QString& host, qint32 port) override
    {
        release();
        ConnectProblem.clear();
        session_ = ssh_new();
        if (!session_)
            return 0;
        const QByteArray h = host.toUtf8();
        const int p = port;
        const QByteArray known = QFile::encodeName(SshKnownHostsFile());
        const int no = 0;
        const long timeout = kConnectTimeoutSeconds;
        const int noLog = SSH_LOG_NOLOG;
        ssh_options_set(session_, SSH_OPTIONS_LOG_VERBOSITY, &noLog);
        ssh_options_set(session_, SSH_OPTIONS_PROCESS_CONFIG, &no);
        ssh_options_set(session_, SSH_OPTIONS_HOST, h.constData());
        ssh_options_set(session_, SSH_OPTIONS_PORT, &p);
        ssh_options_set(session_, SSH_OPTIONS_KNOWNHOSTS, known.constData());
        ssh_options_set(session_, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, known.constData());
        ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &timeout);
        if (ssh_connect(session_) != SSH_OK) {
            ConnectProblem = QString::fromUtf8(ssh_get_error(session_));
            release();
            return 0;
        }
        // Only a key the operator put into the file passes: an unknown or
        // changed key, another key type or a missing file all refuse.
        if (ssh_session_is_known_server(session_) != SSH_KNOWN_HOSTS_OK) {
            ConnectProblem = QStringLiteral("Host key not trusted for ") + hostAndPort(host, port) +
                             QStringLiteral(" (") + serverFingerprint() + QStringLiteral(")");
            release();
            return 0;
        }
        return 1;
    }

    void SetIdleTimeoutMs(qint32 ms) override
    {
        if (!session_ || ms <= 0)
            return;
        const long seconds = ms / 1000;
        const long usec = long(ms % 1000) * 1000;
        ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &seconds);
        ssh_options_set(session_, SSH_OPTIONS_TIMEOUT_USEC, &usec);
    }

    void SetOption(qint32) override {}

    qint32 AuthenticatePw(const QString& user, const QString& password) override
    {
        if (!session_)
            return 0;
        const QByteArray u = user.toUtf8();
        const QByteArray pw = password.toUtf8();
        ssh_options_set(session_, SSH_OPTIONS_USER, u.constData());
        return ssh_userauth_password(session_, nullptr, pw.constData()) == SSH_AUTH_SUCCESS ? 1 : 0;
    }

    qint32 OpenSessionChannel() override
    {
        closeChannel();
        if (!session_)
            return -1;
        channel_ = ssh_channel_new(session_);
        if (!channel_)
            return -1;
        if (ssh_channel_open_session(channel_) != SSH_OK) {
            closeChannel();
            return -1;
        }
        return 0;
    }

    qint32 SendReqPty(qint32 channel, const QString& termType, qint32 widthChars, qint32 heightRows, qint32,
                      qint32) override
    {
        ssh_channel ch = get(channel);
        if (!ch)
            return 0;
        const QByteArray t = termType.toLatin1();
        return ssh_channel_request_pty_size(ch, t.constData(), widthChars, heightRows) == SSH_OK ? 1 : 0;
    }

    qint32 SendReqShell(qint32 channel) override
    {
        ssh_channel ch = get(channel);
        return ch && ssh_channel_request_shell(ch) == SSH_OK ? 1 : 0;
    }

    qint32 ChannelSendString(qint32 channel, const QByteArray& text) override
    {
        ssh_channel ch = get(channel);
        if (!ch)
            return -1;
        if (text.isEmpty())
            return 1;
        return ssh_channel_write(ch, text.constData(), uint32_t(text.size())) == int(text.size()) ? 1 : -1;
    }

    qint32 ChannelPoll(qint32 channel, qint32 ms) override
    {
        ssh_channel ch = get(channel);
        if (!ch)
            return 0;
        const int n = ssh_channel_poll_timeout(ch, ms, 0);
        return n > 0 ? n : 0;
    }

    QByteArray ChannelRead(qint32 channel) override
    {
        QByteArray out;
        ssh_channel ch = get(channel);
        if (!ch)
            return out;
        char chunk[kReadChunk];
        for (;;) {
            const int n = ssh_channel_read_nonblocking(ch, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            out.append(chunk, n);
        }
        return out;
    }

    qint32 ChannelIsOpen(qint32 channel) override
    {
        ssh_channel ch = get(channel);
        return ch && ssh_channel_is_open(ch) && !ssh_channel_is_eof(ch) ? 1 : 0;
    }

    qint32 IsConnected() override { return session_ && ssh_is_connected(session_) ? 1 : 0; }

    qint32 ChannelSendEof(qint32 channel) override
    {
        ssh_channel ch = get(channel);
        return ch && ssh_channel_is_open(ch) && ssh_channel_send_eof(ch) == SSH_OK ? 1 : 0;
    }

    qint32 ChannelSendClose(qint32 channel) override
    {
        if (!get(channel))
            return 0;
        closeChannel();
        return 1;
    }

    void Disconnect() override { release(); }

private:
    ssh_session session_ = nullptr;
    ssh_channel channel_ = nullptr;

    // The one channel a session has is number 0.
    ssh_channel get(qint32 channel) const { return channel == 0 ? channel_ : nullptr; }

    QString serverFingerprint() const
    {
        ssh_key key = nullptr;
        if (ssh_get_server_publickey(session_, &key) != SSH_OK || !key)
            return QStringLiteral("no key");
        unsigned char* hash = nullptr;
        size_t len = 0;
        QString text = QStringLiteral("no key");
        if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &len) == SSH_OK) {
            char* fp = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, len);
            if (fp) {
                text = QString::fromLatin1(fp);
                ssh_string_free_char(fp);
            }
            ssh_clean_pubkey_hash(&hash);
        }
        ssh_key_free(key);
        return text;
    }

    void closeChannel()
    {
        if (!channel_)
            return;
        if (ssh_channel_is_open(channel_))
            ssh_channel_close(channel_);
        ssh_channel_free(channel_);
        channel_ = nullptr;
    }

    void release()
    {
        closeChannel();
        if (!session_)
            return;
        if (ssh_is_connected(session_))
            ssh_disconnect(session_);
        ssh_free(session_);
        session_ = nullptr;
    }
};

}  // namespace

QString SshKnownHostsFile()
{
    const QString set = mdlZLRegistry::QueryValueLM(mdlZLRegistry::ProductKey, QStringLiteral("SSH_Known_Hosts")).trimmed();
    if (!set.isEmpty())
        return set;
    return mdlZLCommon::HomeFolder() + QStringLiteral("/ssh/known_hosts");
}

std::unique_ptr<SshClient> NewLibSshClient() { return std::make_unique<LibSshClient>(); }
