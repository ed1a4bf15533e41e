// The port test on both engines: the reply reader as one table of peers'
// first lines (multi-line greetings, bare line feeds, codes that are not
// 220, POP answers, a flood without a line end), and a whole scan as root
// against line doubles on the fixed ports of a loopback address of this
// test's own, with an unresolved host and an unset one skipped (the whole
// scan is skipped, saying which, when a program of the machine holds a port).
#include "admin/PanelFixture.h"

#include "admin/tools/frmPortScan.h"
#include "support/OwnNetwork.h"
#include "support/PythonPeer.h"
#include "support/ScriptedLineServer.h"
#include "support/TestPki.h"

#include <unistd.h>

namespace {

using namespace mdlZLAdmin;
using zladmin::MainWindow;
using zladmin::frmPortScan;

class PortScan : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        user(QStringLiteral("someone"), 'r');
        start();
        page = open<frmPortScan>(QStringLiteral("Program\\Tools\\TCP Port Scan"));
        ASSERT_NE(page, nullptr);
    }
    void endpoint(const char* name, const QString& host)
    {
        setRegistry(mdlZLRegistry::ProductKey, QLatin1String(name), host);
    }
    frmPortScan* page = nullptr;
};

TEST_P(PortScan, ReplyReader)
{
    struct Case {
        QByteArray greeting;
        VbValue expected;
    };
    const QList<Case> cases = {
        {"220-first\r\n220-second\r\n220 last\r\n", VbValue(qint32(220))},
        {"220 bare line feeds\n", VbValue(qint32(220))},
        {"a\r\n220 after a short line\r\n", VbValue(qint32(220))},
        {"ab\r\n220 after a line too long to drop\r\n", VbValue(qint32(0))},
        {"421 busy\r\n", VbValue(qint32(421))},
        {"+OK POP3 ready\r\n", VbValue(QStringLiteral("+OK"))},
        {"+ERR no\r\n", VbValue(QStringLiteral("+ERR"))},
        {"-ERR refused\r\n", VbValue(qint32(0))},  // blocks every later line
        {"220 in two", VbValue(qint32(0))},         // no line end yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.greeting.left(30).toStdString());
        ScriptedLineServer peer;
        peer.greeting = c.greeting;
        ASSERT_TRUE(page->ConnectSocket(QStringLiteral("127.0.0.1"), peer.port()));
        const VbValue got = page->GetTCPResponse(1);
        EXPECT_TRUE(got.sameAs(c.expected)) << got.toText().toStdString();
        page->MyWinsock.abort();
    }
    // A flood without a line end: the reader stops at its limit and fails at
    // once, most of the flood still unread.
    {
        ScriptedLineServer flood;
        flood.greeting = QByteArray(10 * 1024 * 1024, 'x');
        ASSERT_TRUE(page->ConnectSocket(QStringLiteral("127.0.0.1"), flood.port()));
        EXPECT_TRUE(page->GetTCPResponse(15).sameAs(VbValue(qint32(0))));
        ASSERT_NE(flood.client(), nullptr);
        EXPECT_GT(page->MyWinsock.bytesAvailable() + flood.client()->bytesToWrite(), 0);
        page->MyWinsock.abort();
    }
    // A peer that has gone: -2.
    ScriptedLineServer gone;
    gone.greeting = "<close>";
    ASSERT_TRUE(page->ConnectSocket(QStringLiteral("127.0.0.1"), gone.port()));
    EXPECT_TRUE(page->GetTCPResponse(1).sameAs(VbValue(qint32(-2))));
    EXPECT_FALSE(page->ConnectSocket(QStringLiteral("127.0.0.1"), 1));
}

TEST_P(PortScan, WholeScanOnTheFixedPorts)
{
    // The scan's ports are fixed (25, 53, 80, 110, 444, 465, 587): a program
    // of this machine may listen on any of them for every address (a mail
    // server on 25, the gateway's own mail, POP and SNPP servers), never in a
    // network of the test's own.
    const OwnNetwork net;
    if (!net.Entered())
        GTEST_SKIP() << net.Reason();
    const QHostAddress own(QStringLiteral("127.0.38.2"));
    const bool tls = QSslSocket::supportsSsl() && PythonPeer::moduleAvailable("aiosmtpd") &&
                     TestPki::makeServerCertificate(path(QString()));
    // Greeters on the ports the scan tries.
    QTcpServer smtpPort, popPort, snppPort, dnsPort, httpPort;
    const auto serve = [&](QTcpServer& listener, quint16 port, const QByteArray& greeting) {
        EXPECT_TRUE(listener.listen(own, port)) << port;
        QObject::connect(&listener, &QTcpServer::newConnection, [&listener, greeting] {
            while (QTcpSocket* s = listener.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                s->write(greeting);
            }
        });
    };
    serve(smtpPort, 25, "220-mail.test ESMTP\r\n220 ready\r\n");
    serve(popPort, 110, "+OK ready\r\n");
    serve(snppPort, 444, "220 SNPP ready\r\n");
    serve(dnsPort, 53, "");
    serve(httpPort, 80, "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nno such /");
    // aiosmtpd with TLS from the first byte on 465 and STARTTLS on 587.
    PythonPeer implicit, starttls;
    if (tls) {
        for (auto [peer, mode, port] : {std::tuple{&implicit, "implicit", 465}, {&starttls, "starttls", 587}})
            ASSERT_TRUE(peer->start(QStringLiteral("smtp/smtp_recorder.py"),
                                    {"--host", own.toString(), "--spool", path(QStringLiteral("spool%1").arg(port)),
                                     "--tls", mode, "--cert", path("srv.pem"), "--key", path("srv.key")},
                                    quint16(port)))
                << port;
    }
    for (const char* name : {"Test_SMTP_Host", "Test_WCTP_Host", "Test_POP_Host", "Test_SNPP_Host", "Test_DNS_Resolver"})
        endpoint(name, own.toString());
    QTest::mouseClick(&page->btnScan, Qt::LeftButton);
    const QList<QCheckBox*> boxes = {&page->chkSmtp, &page->chkSslTls, &page->chkStartTls, &page->chkWctp,
                                     &page->chkPop,  &page->chkSnpp,   &page->chkDns};
    QStringList ticked;
    for (QCheckBox* box : boxes) {
        EXPECT_TRUE(box->isEnabled());
        ticked << (box->isChecked() ? "1" : "0");
    }
    // Without a TLS peer 465 and 587 fail, as they do on a blocked network.
    EXPECT_EQ(ticked.join(QString()), tls ? QStringLiteral("1111111") : QStringLiteral("1001111"));
    // No message went out.
    EXPECT_TRUE(QDir(path("spool587")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(page->btnScan.isEnabled());
    screenshot(MainWindow(), QStringLiteral("frmPortScan"));

    // A body beyond the limit fails the WCTP test.
    httpPort.close();
    QTcpServer bigPage;
    serve(bigPage, 80, "HTTP/1.0 200 OK\r\n\r\n" + QByteArray(200 * 1024, 'b'));
    EXPECT_FALSE(frmPortScan::HttpGet(own.toString()));

    // An unresolved host and an unset one are skipped.
    endpoint("Test_SMTP_Host", QStringLiteral("no-such-host.invalid"));
    endpoint("Test_POP_Host", QString());
    QTest::mouseClick(&page->btnScan, Qt::LeftButton);
    EXPECT_FALSE(page->chkSmtp.isChecked());
    EXPECT_FALSE(page->chkPop.isChecked());
    EXPECT_TRUE(page->chkSnpp.isChecked());
}

ZL_DB_ENGINES(PortScan);

}  // namespace
