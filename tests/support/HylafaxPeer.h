// HylaFAX's faxq and hfaxd on a spool of the test's own (the package's
// configuration, scripts and folders, loopback clients admitted; none of the
// machine's jobs, documents, logs or status), with no modem: jobs that are
// submitted wait in the queue. hfaxd speaks the client
// protocol on a free loopback port. available() says whether the machine
// can run them (the programs are there and the test runs as root, which
// hfaxd needs to take on the fax account); ended with the test.
#pragma once

#include "support/FixtureModes.h"
#include "support/Wait.h"
#include "support/ports/TestPorts.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

class HylafaxPeer {
public:
    static bool available()
    {
        return geteuid() == 0 && QFile::exists("/usr/sbin/faxq") && QFile::exists("/usr/sbin/hfaxd") &&
               QDir("/var/spool/hylafax").exists() && QDir("/etc/hylafax").exists();
    }

    // The test's spool: the package's own files (config/ and bin/ of the
    // machine's spool, etc/ from /etc/hylafax) and every other folder of
    // the spool made empty with the machine's modes, so whatever a user
    // queued or received there (sendq, doneq, docq, log, recvq, archive,
    // status...) never reaches a test.
    bool makeSpool()
    {
        if (!available() || !spool_.isValid())
            return false;
        const QString s = spool_.path();
        const QDir machine("/var/spool/hylafax");
        for (const QString& folder : machine.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QString made = s + "/" + folder;
            if (folder == "config" || folder == "bin") {
                if (QProcess::execute("/bin/cp", {"-a", machine.filePath(folder), made}) != 0)
                    return false;
                continue;
            }
            // The folder's whole mode, the sticky bit of tmp/ too.
            struct stat st {};
            if (::stat(QFile::encodeName(machine.filePath(folder)).constData(), &st) != 0 ||
                !QDir().mkdir(made) || ::chmod(QFile::encodeName(made).constData(), st.st_mode & 07777) != 0)
                return false;
        }
        return FixtureModes::Folder(s + "/etc") && QProcess::execute("/bin/cp", {"-a", "/etc/hylafax/.", s + "/etc/"}) == 0;
    }

    bool start()
    {
        if (!makeSpool())
            return false;
        const QString s = spool_.path();
        QFile hosts(s + "/etc/hosts.hfaxd");
        if (!hosts.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        hosts.write("127.0.0.1\n");
        hosts.close();
        // hfaxd serves as the fax account and wants its access list private.
        if (QProcess::execute("/bin/chown", {"-R", "uucp:uucp", s}) != 0 ||
            !QFile::setPermissions(s + "/etc/hosts.hfaxd", QFile::ReadOwner | QFile::WriteOwner))
            return false;
        QFile::setPermissions(s, QFile::permissions(s) | QFile::ReadOther | QFile::ExeOther);
        port = ZlTestPorts::FreePort();
        for (QProcess* p : {&faxq, &hfaxd}) {
            p->setStandardOutputFile(QProcess::nullDevice());
            p->setStandardErrorFile(s + (p == &faxq ? "/faxq.err" : "/hfaxd.err"));
        }
        faxq.start("/usr/sbin/faxq", {"-q", s, "-D"});
        hfaxd.start("/usr/sbin/hfaxd", {"-q", s, "-i", QString::number(port), "-d"});
        if (!faxq.waitForStarted(5000) || !hfaxd.waitForStarted(5000))
            return false;
        return waitFor([&] {
            QTcpSocket probe;
            probe.connectToHost("127.0.0.1", port);
            return probe.waitForConnected(200) || hfaxd.state() != QProcess::Running;
        }) && hfaxd.state() == QProcess::Running;
    }

    void stop()
    {
        for (QProcess* p : {&hfaxd, &faxq}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(2000);
        }
    }
    ~HylafaxPeer() { stop(); }

    QString server() const { return "127.0.0.1:" + QString::number(port); }
    QString spool() const { return spool_.path(); }

    // The queued job's file (sendq/q<id>) as its "key:value" lines; empty
    // when there is no such job.
    QMap<QString, QString> job(const QString& id) const
    {
        QMap<QString, QString> out;
        QFile f(spool_.path() + "/sendq/q" + id);
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                out.insert(QString::fromLatin1(line.left(colon)), QString::fromLatin1(line.mid(colon + 1)));
        }
        return out;
    }
    QStringList jobs() const { return QDir(spool_.path() + "/sendq").entryList({"q*"}, QDir::Files, QDir::Name); }

    quint16 port = 0;
    QProcess faxq;
    QProcess hfaxd;

private:
    QTemporaryDir spool_;
};
