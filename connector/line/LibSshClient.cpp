// The connector's SSH client over libssh: one session, password login only
// (no keys, no agent), the user's ssh configuration never read (it could
// run a ProxyCommand), and a server counted as connected only when its key
// stands in the connector's own known-hosts file for that host and port.
#include "connector/line/SshClient.h"

#include "shared/files/HomeFolders.h"
#include "shared/files/OwnFolder.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/registry/mdlZLRegistry.h"

#include <libssh/libssh.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr long kConnectTimeoutSeconds = 10;
constexpr qint32 kReadChunk = 16384;

// "host:port" as the known-hosts line names it, and as the log shows it.
QString hostAndPort(const QString& host, qint32 port) { return host + QLatin1Char(':') + QString::number(port); }

QString accountName(uid_t uid)
{
    if (const passwd* pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

// The known-hosts file opened as judged, and named to libssh through
// /proc/self/fd, so that the library reads the file judged and no other put
// at the name since. The home's ssh/ is held to the home's rule; a file the
// registry names elsewhere to a folder nobody else may write. A link in such
// a folder is the operator's and is followed to a file judged the same way.
class KnownHosts {
public:
    explicit KnownHosts(const QString& file) { open(file, 0); }
    ~KnownHosts()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    KnownHosts(const KnownHosts&) = delete;
    KnownHosts& operator=(const KnownHosts&) = delete;

    // The line of a refusal; empty when the file may be read (or is missing).
    const QString& Refusal() const { return refusal_; }
    // What libssh reads: the file judged, or nothing when there is none.
    QByteArray LibraryPath() const
    {
        return fd_ >= 0 ? "/proc/self/fd/" + QByteArray::number(fd_) : QByteArrayLiteral("/dev/null");
    }

private:
    void open(const QString& file, int links)
    {
        const QFileInfo info(file);
        const QString folder = info.absolutePath() + QLatin1Char('/');
        const bool home = QDir::cleanPath(folder) == QDir::cleanPath(HomeFolders::PathOf(HomeFolders::Ssh));
        const OwnFolder dir(folder, home ? OwnFolder::Rule::Owned : OwnFolder::Rule::Trusted);
        if (!dir.IsOpen()) {
            if (dir.Refused()) {
                refusal_ = home ? HomeFolders::Refusal(folder) : QString();
                if (refusal_.isEmpty())
                    refusal_ = dir.RefusalLine();
            }
            return;
        }
        const QByteArray name = QFile::encodeName(info.fileName());
        const int fd = ::openat(dir.Fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ELOOP)
                followLink(dir, folder, name, links);
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return;
        }
        const QString why = judge(st);
        if (why.isEmpty()) {
            fd_ = fd;
            return;
        }
        ::close(fd);
        refusal_ = QStringLiteral("Known hosts file %1 - not used: %2 (owner %3, mode 0%4; fix: %5)")
                       .arg(why, file, accountName(st.st_uid), QString::number(st.st_mode & 07777, 8), fixFor(file, st));
    }

    // A link of root's or ours in a folder that passed is the operator's.
    void followLink(const OwnFolder& dir, const QString& folder, const QByteArray& name, int links)
    {
        struct stat st {};
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlinkat(dir.Fd(), name.constData(), target.data(), size_t(target.size()));
        const bool operators = ::fstatat(dir.Fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                               (st.st_uid == 0 || st.st_uid == ::geteuid());
        const QString link = folder + QFile::decodeName(name);
        if (!operators || n <= 0 || n >= target.size() || links >= OwnFolder::MaxLinks) {
            refusal_ = QStringLiteral("Known hosts file is a link that is not the operator's - not used: ") + link;
            return;
        }
        target.truncate(n);
        const QString to = QFile::decodeName(target);
        open(to.startsWith(QLatin1Char('/')) ? to : folder + to, links + 1);
    }

    // As OpenSSH judges its own: a file its group or others may write could
    // hold a key anybody put there.
    static QString judge(const struct stat& st)
    {
        if (!S_ISREG(st.st_mode))
            return QStringLiteral("is no plain file");
        // A second name is a hard link: whoever made it chose the file and
        // may change its keys through a name of its own.
        if (st.st_nlink != 1)
            return QStringLiteral("has more than one name");
        if (st.st_uid != 0 && st.st_uid != ::geteuid())
            return QStringLiteral("is not owned by the service");
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            return QStringLiteral("is writable by its group or others");
        return QString();
    }

    static QString fixFor(const QString& file, const struct stat& st)
    {
        if (!S_ISREG(st.st_mode))
            return QStringLiteral("put the host keys into a plain file at ") + file;
        if (st.st_nlink != 1)
            return QStringLiteral("remove it and put the host keys, once checked, into a file of its own at ") + file;
        QStringList steps;
        if (st.st_uid != 0 && st.st_uid != ::geteuid())
            steps << QStringLiteral("chown %1 %2").arg(accountName(::geteuid()), file);
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            steps << QStringLiteral("chmod g-w,o-w %1").arg(file);
        return steps.join(QStringLiteral(" and ")) + QStringLiteral(", after checking its keys");
    }

    int fd_ = -1;
    QString refusal_;
};

class LibSshClient final : public SshClient {
public:
    LibSshClient() { ssh_set_log_level(SSH_LOG_NOLOG); }
    ~LibSshClient() override { release(); }

    qint32 Connect(const QString& host, qint32 port) override
    {
        release();
        ConnectProblem.clear();
        ConnectRefused = false;
        // Judged before anything is sent: a refused file ends the attempt
        // before the server is even asked, the password never reaches it.
        const KnownHosts known(SshKnownHostsFile());
        if (!known.Refusal().isEmpty()) {
            ConnectProblem = known.Refusal();
            ConnectRefused = true;
            return 0;
        }
        session_ = ssh_new();
        if (!session_)
            return 0;
        const QByteArray h = host.toUtf8();
        const int p = port;
        const QByteArray knownPath = known.LibraryPath();
        const int no = 0;
        const long timeout = kConnectTimeoutSeconds;
        const int noLog = SSH_LOG_NOLOG;
        ssh_options_set(session_, SSH_OPTIONS_LOG_VERBOSITY, &noLog);
        ssh_options_set(session_, SSH_OPTIONS_PROCESS_CONFIG, &no);
        ssh_options_set(session_, SSH_OPTIONS_HOST, h.constData());
        ssh_options_set(session_, SSH_OPTIONS_PORT, &p);
        ssh_options_set(session_, SSH_OPTIONS_KNOWNHOSTS, knownPath.constData());  // by-path: libssh: the known-hosts file judged above, named through its open descriptor
        ssh_options_set(session_, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, knownPath.constData());  // by-path: libssh: the same descriptor, so that no system-wide file is read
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
