// The DNS lookup tool on both engines against dnsmasq on a loopback port
// (A, two MX, a TXT and the "my address" name): the exact output from the
// internal address to "DONE", the same text on the clipboard; and against a
// server that never answers: each query's time-out line and the external
// "Not available" line, the window answering all the while.
#include "admin/PanelFixture.h"

#include "admin/tools/frmDnsLookup.h"
#include "support/DnsmasqPeer.h"

#include <QUdpSocket>

namespace {

using namespace mdlZLAdmin;
using zladmin::MainWindow;
using zladmin::frmDnsLookup;

class DnsLookup : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        user(QStringLiteral("someone"), 'r');
        rawExec(QStringLiteral("DELETE FROM \"templates\" WHERE \"type\" = 0"));
        bound(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                             "VALUES (0, 'global', ?, '', '')"),
              {QStringLiteral("InternetDomain = example.test\r\n")});
    }
    frmDnsLookup* openPage(const QString& server)
    {
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"dns1\" = '%1'").arg(server));
        start();
        return open<frmDnsLookup>(QStringLiteral("Program\\Tools\\DNS Lookup"));
    }
};

TEST_P(DnsLookup, ListsTheDomainsRecords)
{
    DnsmasqPeer dnsmasq;
    if (!dnsmasq.start({"example.test,mx1.example.test,20", "example.test,mx0.example.test,10"}, "example.test",
                       {"--host-record=example.test,192.0.2.5", "--txt-record=example.test,v=spf1 -all",
                        "--host-record=whoami.test,198.51.100.7"}))
        GTEST_SKIP() << "dnsmasq not available";
    setRegistry(mdlZLRegistry::ProductKey, QStringLiteral("Test_DNS_Resolver"), dnsmasq.server());
    setRegistry(mdlZLRegistry::ProductKey, QStringLiteral("Test_DNS_MyAddress"), QStringLiteral("whoami.test"));
    frmDnsLookup* page = openPage(dnsmasq.server());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->edtDomain.text(), QStringLiteral("example.test"));
    EXPECT_EQ(page->edtDnsServer.text(), dnsmasq.server());
    QTest::mouseClick(&page->btnLookup, Qt::LeftButton);
    QString text = page->LogText();
    // dnsmasq gives the two MX records in an order of its own.
    text.replace(QStringLiteral("20 mx1.example.test\r\n10 mx0.example.test"),
                 QStringLiteral("10 mx0.example.test\r\n20 mx1.example.test"));
    EXPECT_EQ(text, QStringLiteral("Internal IP Address: ") + frmDnsLookup::LocalAddress() +
                        "\r\nExternal IP Address: 198.51.100.7\r\n\r\n"
                        "A Record(s):\r\n192.0.2.5\r\n\r\n"
                        "TXT(SPF) Record(s):\r\nv=spf1 -all\r\n\r\n"
                        "MX Record(s):\r\n10 mx0.example.test\r\n20 mx1.example.test\r\n\r\n\r\nDONE");
    EXPECT_TRUE(page->btnLookup.isEnabled());
    screenshot(MainWindow(), QStringLiteral("frmDnsLookup"));
    QTest::mouseClick(&page->btnClipboard, Qt::LeftButton);
    EXPECT_EQ(prompt->clipboard, page->LogText());
}

TEST_P(DnsLookup, ASilentServerGivesTheTimeOutLines)
{
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));
    const QString server = QStringLiteral("127.0.0.1:%1").arg(silent.localPort());
    frmDnsLookup* page = openPage(server);
    ASSERT_NE(page, nullptr);
    page->QueryWaitSeconds = 1;
    // The window answers while the lookup waits.
    int ticksDuringLookup = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticksDuringLookup; });
    tick.start(100);
    QTest::mouseClick(&page->btnLookup, Qt::LeftButton);
    EXPECT_GT(ticksDuringLookup, 10);
    EXPECT_EQ(page->LogText().section(QStringLiteral("\r\n"), 1),
              QStringLiteral("External IP Address: Not available - port 53 blocked?\r\n\r\n"
                             "A Record(s):\r\nNo A Record found\r\n\r\n"
                             "TXT(SPF) Record(s):\r\nNo TXT(SPF) Record found\r\n\r\n"
                             "MX Record(s):\r\nNo MX Record found\r\n\r\n\r\nDONE"));
    EXPECT_EQ(page->txtLog.toPlainText(), QString(page->LogText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

ZL_DB_ENGINES(DnsLookup);

}  // namespace
