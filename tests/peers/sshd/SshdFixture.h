// The OpenSSH server fixture of the SSH tests (sshd-fixture.sh): a server
// on a free loopback port with its own host key and a password account,
// ready once its log says it listens; trust() writes its key into a
// known-hosts file as ssh-keyscan prints it. Needs root (password checks);
// Available() says whether it can run. Ended (its process group) when the
// fixture goes.
#pragma once

#include "support/FixtureModes.h"
#include "support/GroupProcess.h"
#include "support/ports/TestPorts.h"
#include "support/PythonPeer.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include "support/paths/TestPaths.h"

class SshdFixture {
public:
    QString user = QStringLiteral("zltest");
    QString password = QStringLiteral("zl-Test-pw 7");
    quint16 port = 0;

    static bool Available()
    {
        return ::geteuid() == 0 && QFile::exists("/usr/sbin/sshd") && QFile::exists("/usr/bin/ssh-keyscan") &&
               QFile::exists("/usr/bin/unshare");
    }
    ~SshdFixture() { stop(); }

    // configLines: extra sshd_config lines ("ForceCommand ...", "PermitTTY no").
    bool start(const QStringList& configLines = {})
    {
        if (!dir_.isValid())
            return false;
        QFile extra(dir_.filePath("extra.conf"));
        if (!extra.open(QIODevice::WriteOnly))
            return false;
        extra.write(configLines.join('\n').toUtf8() + '\n');
        extra.close();
        for (int attempt = 0; attempt < 3; ++attempt) {
            port = ZlTestPorts::FreePort();
            QFile::remove(dir_.filePath("sshd.log"));
            process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            if (GroupProcess::Start(process_, ZlTestPaths::SourceDir() + "/tests/peers/sshd/sshd-fixture.sh",
                                    {dir_.path(), QString::number(port), user, password, extra.fileName()},
                                    [&] { return log().contains("Server listening"); }, 30000))
                return true;
        }
        return false;
    }
    void stop() { GroupProcess::End(process_); }
    QString folder() const { return dir_.path(); }
    QString home() const { return dir_.filePath("home"); }
    QByteArray log() const
    {
        QFile f(dir_.filePath("sshd.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The server's key lines as "ssh-keyscan -p <port> 127.0.0.1" prints them.
    QByteArray keyscan() const
    {
        // A loaded machine may answer slowly: a generous time-out, and again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            QProcess scan;
            scan.start("/usr/bin/ssh-keyscan", {"-T", "30", "-p", QString::number(port), "127.0.0.1"});
            scan.waitForFinished(60000);
            const QByteArray lines = scan.readAllStandardOutput();
            if (!lines.isEmpty())
                return lines;
        }
        return QByteArray();
    }
    // Appends the server's keys to knownHosts (made with its folder, the
    // file 0644 whatever the umask: the connector refuses one its group may
    // write).
    bool trust(const QString& knownHosts) const
    {
        const QByteArray lines = keyscan();
        FixtureModes::Folder(QFileInfo(knownHosts).path());
        const int fd = ::open(QFile::encodeName(knownHosts).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                              FixtureModes::kFile);
        QFile f;
        if (fd < 0 || lines.isEmpty() || ::fchmod(fd, FixtureModes::kFile) != 0 ||
            !f.open(fd, QIODevice::Append, QFileDevice::AutoCloseHandle)) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        return f.write(lines) == lines.size() && f.flush();
    }
    // A file of the account's home ("" when missing).
    QByteArray homeFile(const QString& name) const
    {
        QFile f(QDir(home()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_{QDir::tempPath() + "/zlsshd-XXXXXX"};
    QProcess process_;
};
