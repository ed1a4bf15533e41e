// formdock under a real web server: lighttpd's mod_cgi runs it in its CGI
// folder as an unprivileged user with a clean environment, curl posts the
// form. The status, the header and its exact length, the web-form file, a
// forged line and a hostile referer, end to end.
#include "support/Wait.h"
#include "support/ZlTest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

namespace {

class FormDockLighttpd : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        // lighttpd logs to its standard error: it opens a log file only
        // after it has dropped to its user. The web server's user must
        // reach the folder: a world-readable
        // base outside the test's private home.
        base_ = QDir::tempPath() + "/zlcgi-" + QString::number(::getpid()) + "-" + QString::number(qint64(this));
        cgi_ = base_ + "/www/cgi";
        ASSERT_TRUE(QDir().mkpath(cgi_));
        for (const QString& d : {base_, base_ + "/www", cgi_})
            QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                         QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        ASSERT_TRUE(QFile::copy(program("formdock"), cgi_ + "/formdock"));
        writeFile(cgi_ + "/formdock.usr", "alice\r\n");
        QFile::setPermissions(cgi_ + "/formdock.usr", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        QByteArray user;
        if (::getuid() == 0) {
            ASSERT_EQ(::chown(cgi_.toUtf8().constData(), 65534, 65534), 0);
            user = "server.username = \"nobody\"\nserver.groupname = \"nogroup\"\n";
        }
        port_ = FreePort();
        writeFile(base_ + "/lighttpd.conf",
                  "server.document-root = \"" + (base_ + "/www").toUtf8() + "\"\n" + "server.bind = \"127.0.0.1\"\n" +
                      "server.port = " + QByteArray::number(port_) + "\n" + "server.modules = ( \"mod_cgi\" )\n" +
                      "cgi.assign = ( \"/formdock\" => \"\" )\n" + user);
        server_.start(QStringLiteral("/usr/sbin/lighttpd"), {"-D", "-f", base_ + "/lighttpd.conf"});
        ASSERT_TRUE(server_.waitForStarted(30000));
        ASSERT_TRUE(waitFor([this] {
            QTcpSocket s;
            s.connectToHost(QStringLiteral("127.0.0.1"), port_);
            return s.waitForConnected(500);
        }, 30000)) << server_.readAllStandardError().constData();
    }
    void TearDown() override
    {
        server_.terminate();
        if (!server_.waitForFinished(15000))
            server_.kill();
        server_.waitForFinished(5000);
        QDir(base_).removeRecursively();
        ZlTest::TearDown();
    }
    static quint16 FreePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }
    struct Http {
        int status = 0;
        QByteArray header, body;
    };
    Http post(const QByteArray& data, const QByteArray& referer = "http://h/form.htm") const
    {
        QProcess curl;
        curl.start(QStringLiteral("curl"), {"-s", "-i", "-e", QString::fromUtf8(referer), "--data", QString::fromUtf8(data),
                                            QStringLiteral("http://127.0.0.1:%1/cgi/formdock").arg(port_)});
        curl.waitForFinished(60000);
        const QByteArray out = curl.readAllStandardOutput();
        Http h;
        const qsizetype split = out.indexOf("\r\n\r\n");
        h.header = out.left(split + 2).toLower();
        h.body = out.mid(split + 4);
        h.status = out.mid(9, 3).toInt();
        return h;
    }
    QByteArray webForm(int n) const { return readFile(cgi_ + "/" + QString::number(n) + ".msg"); }

    QString base_, cgi_;
    quint16 port_ = 0;
    QProcess server_;
};

TEST_F(FormDockLighttpd, FormsPostedThroughTheWebServer)
{
    Http h = post("USER=Alice%2Czed&FRM=Bob&MSG=Call+me+at+%2B1+555%0D%0Anow");
    EXPECT_EQ(h.status, 200) << h.header.constData() << server_.readAllStandardError().constData();
    EXPECT_TRUE(h.header.contains("content-type: text/html\r\n")) << h.header.constData();
    EXPECT_TRUE(h.header.contains("content-length: " + QByteArray::number(h.body.size()) + "\r\n"))
        << h.header.constData();
    EXPECT_TRUE(h.body.contains("MESSAGE ACCEPTED!"));
    EXPECT_TRUE(webForm(1).endsWith("USER=Alice,zed\r\nSUBJECT=\r\nFRM=Bob\r\nMSG=Call me at +1 555\r\nnow\r\n"))
        << webForm(1).constData();

    h = post("USER=alice,x%0D%0Asubject=everyone&FRM=Bob&MSG=hi");
    EXPECT_TRUE(h.body.contains("MESSAGE ACCEPTED!"));
    ASSERT_FALSE(webForm(2).isEmpty());
    for (const QByteArray& line : webForm(2).split('\n'))
        EXPECT_FALSE(line.toLower().startsWith("subject=everyone"));

    h = post("USER=alice&FRM=Bob&MSG=hi", "http://h/\"><script>");
    EXPECT_TRUE(h.body.contains("href=\"http://h/&quot;&gt;&lt;script&gt;\"")) << h.body.constData();
    EXPECT_FALSE(h.body.contains("<script>"));
}

}  // namespace
