// A throw-away dovecot POP3 server on loopback with a configuration of its
// own in a folder of its own: passwd-file users with plain passwords,
// maildirs the test fills, a plain port (free) or TLS on a given port with
// the test's certificate. Ready once it greets; stopped (and its processes
// ended) with the peer. start() is false when dovecot is missing or does
// not come up.
#pragma once

#include "support/FixtureModes.h"
#include "support/ports/TestPorts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <utility>

class DovecotPeer {
public:
    static bool available() { return QFile::exists(QStringLiteral("/usr/sbin/dovecot")); }

    DovecotPeer()
    {
        // The mail processes run as the dovecot user: the folder must be
        // theirs to walk and write.
        QFile::setPermissions(dir_.path(), QFileDevice::Permissions(0x7755));
        root_ = dir_.path() + QLatin1Char('/');
    }
    ~DovecotPeer() { stop(); }

    void addUser(const QString& user, const QString& password)
    {
        users_.append({user, password});
        for (const char* sub : {"new", "cur", "tmp"})
            FixtureModes::Folder(maildir(user) + QLatin1String(sub));
        openUp(root_ + QStringLiteral("mail"));
    }
    // A message as it arrived at the account (file name = its key).
    void addMessage(const QString& user, const QString& key, const QByteArray& text)
    {
        QFile f(maildir(user) + QStringLiteral("new/") + key);
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
        f.close();
        f.setPermissions(QFileDevice::Permissions(0x6666));
    }
    // Removes a message from the account, wherever dovecot has moved it.
    void removeMessage(const QString& user, const QString& key)
    {
        for (const char* sub : {"new/", "cur/"})
            for (const QString& n : QDir(maildir(user) + QLatin1String(sub)).entryList(QDir::Files))
                if (n == key || n.startsWith(key + QLatin1Char(':')))
                    QFile::remove(maildir(user) + QLatin1String(sub) + n);
    }
    // Messages the account still holds.
    int messageCount(const QString& user) const
    {
        return int(QDir(maildir(user) + QStringLiteral("new")).entryList(QDir::Files).size() +
                   QDir(maildir(user) + QStringLiteral("cur")).entryList(QDir::Files).size());
    }

    // Plain POP3 on a free port, or TLS on tlsPort with cert and key.
    bool start(quint16 tlsPort = 0, const QString& cert = QString(), const QString& key = QString())
    {
        if (!available())
            return false;
        port = tlsPort ? tlsPort : ZlTestPorts::FreePort();
        FixtureModes::Folder(root_ + QStringLiteral("base"));
        FixtureModes::Folder(root_ + QStringLiteral("state"));
        QFile pw(root_ + QStringLiteral("passwd"));
        if (!pw.open(QIODevice::WriteOnly))
            return false;
        for (const auto& u : std::as_const(users_))
            pw.write((u.first + QStringLiteral(":{PLAIN}") + u.second + QLatin1Char('\n')).toUtf8());
        pw.close();
        QString conf = QStringLiteral(
                           "protocols = pop3\nlisten = 127.0.0.1\nbase_dir = %1base\nstate_dir = %1state\n"
                           "log_path = %1dovecot.log\ndisable_plaintext_auth = no\nauth_mechanisms = plain login\n"
                           "mail_location = maildir:%1mail/%u\ndefault_internal_user = dovecot\n"
                           "default_login_user = dovenull\nfirst_valid_uid = 1\n"
                           "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u %1passwd\n}\n"
                           "userdb {\n  driver = static\n  args = uid=dovecot gid=dovecot home=%1mail/%u\n}\n"
                           "service anvil {\n  chroot =\n}\nservice imap-login {\n  chroot =\n}\n")
                           .arg(root_);
        if (tlsPort) {
            conf += QStringLiteral("ssl = required\nssl_cert = <%1\nssl_key = <%2\n"
                                   "service pop3-login {\n  chroot =\n  inet_listener pop3 {\n    port = 0\n  }\n"
                                   "  inet_listener pop3s {\n    address = 127.0.0.1\n    port = %3\n    ssl = yes\n  }\n}\n")
                        .arg(cert, key)
                        .arg(port);
        } else {
            conf += QStringLiteral("ssl = no\nservice pop3-login {\n  chroot =\n  inet_listener pop3 {\n"
                                   "    address = 127.0.0.1\n    port = %1\n  }\n  inet_listener pop3s {\n"
                                   "    port = 0\n  }\n}\n")
                        .arg(port);
        }
        conf += extraConfig;
        QFile c(root_ + QStringLiteral("dovecot.conf"));
        if (!c.open(QIODevice::WriteOnly) || c.write(conf.toUtf8()) < 0)
            return false;
        c.close();
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("/usr/sbin/dovecot"),
                      {QStringLiteral("-F"), QStringLiteral("-c"), root_ + QStringLiteral("dovecot.conf")});
        if (!process.waitForStarted(10000))
            return false;
        // Ready once this dovecot says it has started (it has bound its
        // ports then; one that cannot bind ends) and the port accepts (TLS
        // greets only after the handshake, so a plain accept is the sign).
        for (int i = 0; i < 200; ++i) {
            QTcpSocket s;
            s.connectToHost(QStringLiteral("127.0.0.1"), port);
            if (s.waitForConnected(250) && log().contains(QStringLiteral("starting up")) &&
                process.state() == QProcess::Running) {
                s.abort();
                return true;
            }
            if (process.state() != QProcess::Running)
                return false;
            process.waitForFinished(50);
        }
        return false;
    }
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(3000);
    }
    QString log() const
    {
        QFile f(root_ + QStringLiteral("dovecot.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString maildir(const QString& user) const { return root_ + QStringLiteral("mail/") + user + QLatin1Char('/'); }

    QProcess process;
    quint16 port = 0;
    // Settings lines added to the configuration at start.
    QString extraConfig;

private:
    static void openUp(const QString& folder)
    {
        QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
        for (const QString& d : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            openUp(folder + QLatin1Char('/') + d);
    }
    QTemporaryDir dir_;
    QString root_;
    QList<std::pair<QString, QString>> users_;
};
