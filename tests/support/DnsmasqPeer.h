// dnsmasq on a free loopback UDP port serving the MX records it is given
// ("domain,host,preference") and whatever further options say (A records
// by "--host-record=name,address"), with no other source of answers; ready
// once it answers an MX query for domain, ended with the test.
#pragma once

#include "support/ScriptedLineServer.h"
#include "support/ports/TestPorts.h"
#include "connector/mail/DnsControl.h"

#include <QFile>
#include <QProcess>
#include <QUdpSocket>

class DnsmasqPeer {
public:
    bool start(const QStringList& mxHosts, const QString& domain = "example.test", const QStringList& extra = {})
    {
        if (!QFile::exists("/usr/sbin/dnsmasq"))
            return false;
        port = ZlTestPorts::FreePort();
        QStringList args{"-k", "-C", "/dev/null", "--no-resolv", "--no-hosts", "--bind-interfaces",
                         "--listen-address=127.0.0.1", "--port=" + QString::number(port), "--pid-file=",
                         "--user=root"};
        for (const QString& mx : mxHosts)
            args << "--mx-host=" + mx;
        args << extra;
        process.start("/usr/sbin/dnsmasq", args);
        if (!process.waitForStarted(5000))
            return false;
        // Each look is a query of its own; a server that ended ends the wait.
        bool answered = false;
        waitFor(
            [&] {
                DnsControl dns;
                dns.TimeoutSeconds = 1;
                dns.Answer = [&](qint16, const QString&) { answered = true; };
                dns.Query(domain, server());
                return answered || process.state() != QProcess::Running;
            },
            30000);
        return answered;
    }
    void stop()
    {
        if (process.state() == QProcess::Running) {
            process.terminate();
            if (!process.waitForFinished(3000))
                process.kill();
            process.waitForFinished(2000);
        }
    }
    ~DnsmasqPeer() { stop(); }
    QString server() const { return "127.0.0.1:" + QString::number(port); }
    QProcess process;
    quint16 port = 0;
};
