// lighttpd as a test's web server: its own configuration on a free loopback
// port, a document root in a world-readable folder outside the test's
// private home (run as root, the server drops to "nobody", as a web server
// does), mod_cgi for the CGI names given; curl fetches and posts as a
// browser would. start() is false when the server does not listen within
// its deadline; errors() then holds the server's own words.
#pragma once

#include "support/FixtureModes.h"
#include "support/Wait.h"
#include "support/ports/TestPorts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

class LighttpdPeer {
public:
    struct Reply {
        int status = 0;
        QByteArray header;  // lower-cased, each line ending with CR LF
        QByteArray body;
    };

    LighttpdPeer()
        : base_(QDir::tempPath() + QStringLiteral("/zlweb-%1-%2").arg(::getpid()).arg(quintptr(this), 0, 16))
    {
        QDir(base_).removeRecursively();
        FixtureModes::Folder(root());
        openUp(base_);
        openUp(root());
    }
    ~LighttpdPeer()
    {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(15000))
                server_.kill();
            server_.waitForFinished(5000);
        }
        QDir(base_).removeRecursively();
    }
    LighttpdPeer(const LighttpdPeer&) = delete;
    LighttpdPeer& operator=(const LighttpdPeer&) = delete;

    // The document root, without a trailing "/".
    QString root() const { return base_ + QStringLiteral("/www"); }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path); }
    quint16 port() const { return port_; }

    // root + relative, made and readable by everyone; with serverWrites the
    // server's user owns it, so that a CGI program run there can write its
    // files (the test itself, as root or as the owner, still can).
    bool makeFolder(const QString& relative, bool serverWrites = false) const
    {
        const QString folder = root() + QLatin1Char('/') + relative;
        if (!FixtureModes::Folder(folder))
            return false;
        openUp(folder);
        if (serverWrites && ::getuid() == 0)
            return ::chown(QFile::encodeName(folder).constData(), kNobody, kNogroup) == 0;
        return true;
    }

    // Starts the server with cgiNames (URL endings such as "/formdock") run
    // as CGI programs; index.htm and default.htm answer for a folder.
    // extraConfig is added to the configuration as it stands (a
    // mimetype.assign for a browser, which renders no octet stream).
    bool start(const QStringList& cgiNames, const QByteArray& extraConfig = {})
    {
        port_ = ZlTestPorts::FreePort();
        QByteArray assign;
        for (const QString& name : cgiNames)
            assign += (assign.isEmpty() ? "" : ", ") + ("\"" + name.toUtf8() + "\" => \"\"");
        QByteArray conf = "server.document-root = \"" + root().toUtf8() + "\"\n" + "server.bind = \"127.0.0.1\"\n" +
                          "server.port = " + QByteArray::number(port_) + "\n" +
                          "server.modules = ( \"mod_cgi\" )\n" + "cgi.assign = ( " + assign + " )\n" +
                          "index-file.names = ( \"index.htm\", \"default.htm\" )\n" +
                          // A page rewritten within a second of being served is
                          // served new: no cached file facts.
                          "server.stat-cache-engine = \"disable\"\n" + extraConfig + "\n";
        // lighttpd logs to its standard error: it opens a log file only after
        // it has dropped to its user.
        if (::getuid() == 0)
            conf += "server.username = \"nobody\"\nserver.groupname = \"nogroup\"\n";
        QFile file(base_ + QStringLiteral("/lighttpd.conf"));
        if (!file.open(QIODevice::WriteOnly) || file.write(conf) != conf.size())
            return false;
        file.close();
        server_.start(QStringLiteral("/usr/sbin/lighttpd"), {"-D", "-f", file.fileName()});
        if (!server_.waitForStarted(30000))
            return false;
        return waitFor([this] {
            if (server_.state() == QProcess::NotRunning)
                return true;  // it ended: no use waiting
            QTcpSocket s;
            s.connectToHost(QStringLiteral("127.0.0.1"), port_);
            return s.waitForConnected(500);
        }, 30000) && server_.state() == QProcess::Running;
    }
    QByteArray errors() { return server_.readAllStandardError(); }

    Reply get(const QString& path) const { return curl({url(path)}); }
    // A form posted as a browser posts it: data already form-encoded.
    Reply post(const QString& path, const QByteArray& data, const QByteArray& referer = "http://h/form.htm") const
    {
        return curl({QStringLiteral("-e"), QString::fromUtf8(referer), QStringLiteral("--data"), QString::fromUtf8(data),
                     url(path)});
    }

    // curl -s -i with args, the reply split into status, header and body.
    static Reply curl(QStringList args)
    {
        QProcess curl;
        curl.start(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-i")} + args);
        curl.waitForFinished(60000);
        const QByteArray out = curl.readAllStandardOutput();
        Reply r;
        const qsizetype split = out.indexOf("\r\n\r\n");
        if (split < 0)
            return r;
        r.header = out.left(split + 2).toLower();
        r.body = out.mid(split + 4);
        r.status = out.mid(9, 3).toInt();
        return r;
    }

private:
    static constexpr uid_t kNobody = 65534;
    static constexpr gid_t kNogroup = 65534;

    static void openUp(const QString& folder)
    {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
    QString base_;
    quint16 port_ = 0;
    QProcess server_;
};
