// Mail host selection and the DNS control against dnsmasq on a loopback
// port (MX records for example.test) and against a name server that never
// answers: relay carriers, both lookup paths, the relay fallback, the
// machine's servers, the 20-host list and the host loop over real hosts.
#include "connector/DialogueTest.h"

#include "connector/mail/DnsControl.h"
#include "connector/mail/MailHosts.h"
#include "connector/mail/SmtpDialogue.h"
#include "shared/db/TemplateSettings.h"

#include "support/DnsmasqPeer.h"

#include <QUdpSocket>

namespace {

class MailHostsTest : public DialogueTest {
protected:
    MailHosts::Selection selection(const QString& dns1, const QString& dns2, bool alternate)
    {
        DnsServer1 = dns1;
        DnsServer2 = dns2;
        MailHosts::Selection s;
        s.UseAlternateDNS = alternate;
        s.Recipient = "carol@example.test";
        s.DnsServer1 = &DnsServer1;
        s.DnsServer2 = &DnsServer2;
        s.MxRecords = &MxRecords;
        s.DnsQueryDone = &DnsQueryDone;
        s.Dns = &dns;
        s.ResolvConf = path("resolv.conf");
        return s;
    }
    QString DnsServer1, DnsServer2;
    NVPList MxRecords;
    bool DnsQueryDone = false;
    DnsControl dns;
};

const QStringList TwoMx{"example.test,127.0.0.3,10", "example.test,127.0.0.1,20"};

}  // namespace

TEST_F(MailHostsTest, DnsControlReportsEachMxAnswerThenFinishes)
{
    DnsmasqPeer dnsmasq;
    if (!dnsmasq.start({"example.test,MX1.Example.test,20", "example.test,mx0.example.test,10"}))
        GTEST_SKIP() << "dnsmasq not available";
    QStringList answers;
    int finished = 0;
    dns.Answer = [&](qint16 type, const QString& data) {
        EXPECT_EQ(type, 15);
        answers << data.toLower();  // dnsmasq folds the case itself
    };
    dns.QueryFinished = [&] { ++finished; };
    dns.Query("example.test", dnsmasq.server());
    answers.sort();
    EXPECT_EQ(answers, QStringList({"10 mx0.example.test", "20 mx1.example.test"}));
    EXPECT_EQ(finished, 1);
    // "0.0.0.0" is never asked, but the wait still ends.
    answers.clear();
    dns.Query("example.test", "0.0.0.0");
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_EQ(finished, 2);
}

TEST_F(MailHostsTest, BothLookupPathsOrderByPreference)
{
    DnsmasqPeer dnsmasq;
    if (!dnsmasq.start(TwoMx))
        GTEST_SKIP() << "dnsmasq not available";
    for (bool alternate : {true, false}) {
        SCOPED_TRACE(alternate ? "DNS control" : "resolver MX list");
        mdlZLErrorLogging::OwnLogQueue().clear();
        const QStringList hosts = MailHosts::SelectMailHosts(selection(dnsmasq.server(), "0.0.0.0", alternate));
        EXPECT_EQ(hosts, QStringList({"127.0.0.3", "127.0.0.1"}));
        EXPECT_TRUE(logHas("MX host list received from " + dnsmasq.server() + " and 0.0.0.0 :"));
        EXPECT_EQ(logHas("Looking up mailserver for example.test"), !alternate);
        EXPECT_EQ(DnsServer2, "0.0.0.0");
    }
}

TEST_F(MailHostsTest, RelayCarrierAndRelayFallback)
{
    DnsmasqPeer dnsmasq;
    if (!dnsmasq.start(TwoMx))
        GTEST_SKIP() << "dnsmasq not available";
    MailHosts::Selection s = selection(dnsmasq.server(), "0.0.0.0", true);
    s.RelayMail = true;
    s.RelayServer = "relay.example.test";
    EXPECT_EQ(MailHosts::SelectMailHosts(s), QStringList{"relay.example.test"});
    EXPECT_FALSE(logHas("MX host list"));
    EXPECT_FALSE(logHas("Looking up mailserver"));

    s.RelayMail = false;
    s.RelayServer = " relay.example.test ";
    EXPECT_EQ(MailHosts::SelectMailHosts(s), QStringList({"127.0.0.3", "127.0.0.1", "relay.example.test"}));
    s.RelayServer = "   ";
    EXPECT_EQ(MailHosts::SelectMailHosts(s).size(), 2);
}

TEST_F(MailHostsTest, SilentNameServerFindsNothingAndLeavesTheRelay)
{
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));
    const QString server = "127.0.0.1:" + QString::number(silent.localPort());
    dns.TimeoutSeconds = 1;
    for (bool alternate : {true, false}) {
        SCOPED_TRACE(alternate ? "DNS control" : "resolver MX list");
        mdlZLErrorLogging::OwnLogQueue().clear();
        MailHosts::Selection s = selection(server, "0.0.0.0", alternate);
        EXPECT_TRUE(MailHosts::SelectMailHosts(s).isEmpty());
        EXPECT_TRUE(logHas("No MX records found for destination domain"));
        s.RelayServer = "relay.example.test";
        EXPECT_EQ(MailHosts::SelectMailHosts(s), QStringList{"relay.example.test"});
    }
}

TEST_F(MailHostsTest, MachineServersReplaceTwoUnsetOnes)
{
    writeFile(path("resolv.conf"), "nameserver 127.0.0.9\nnameserver 127.0.0.9\nnameserver 127.0.0.10\n");
    dns.TimeoutSeconds = 1;
    MailHosts::Selection s = selection("0.0.0.0", "0.0.0.0", true);
    MailHosts::SelectMailHosts(s);
    EXPECT_EQ(DnsServer1, "127.0.0.9");
    EXPECT_EQ(DnsServer2, "127.0.0.10");

    // Only the second unset: no system lookup.
    s = selection("127.0.0.9", "0.0.0.0", true);
    MailHosts::SelectMailHosts(s);
    EXPECT_EQ(DnsServer2, "0.0.0.0");

    writeFile(path("resolv.conf"), "# nothing\n");
    s = selection("0.0.0.0", "0.0.0.0", true);
    s.RelayServer = "relay.example.test";
    EXPECT_EQ(MailHosts::SelectMailHosts(s), QStringList({"example.test", "relay.example.test"}));
    EXPECT_TRUE(logHas("Warning - no DNS servers found"));
}

TEST_F(MailHostsTest, HostListHoldsTwentyWithTheRelayLast)
{
    QStringList many;
    for (int i = 1; i <= 25; ++i)
        many << QString("example.test,mx%1.example.test,%2").arg(i, 2, 10, QChar('0')).arg(i);
    DnsmasqPeer dnsmasq;
    if (!dnsmasq.start(many))
        GTEST_SKIP() << "dnsmasq not available";
    MailHosts::Selection s = selection(dnsmasq.server(), "0.0.0.0", true);
    QStringList hosts = MailHosts::SelectMailHosts(s);
    ASSERT_EQ(hosts.size(), 20);
    EXPECT_EQ(hosts.first(), "mx01.example.test");
    EXPECT_EQ(hosts.last(), "mx20.example.test");
    s.RelayServer = "relay.example.test";
    hosts = MailHosts::SelectMailHosts(s);
    ASSERT_EQ(hosts.size(), 20);
    EXPECT_EQ(hosts.at(18), "mx19.example.test");
    EXPECT_EQ(hosts.last(), "relay.example.test");
    // The resolver's list holds 16.
    s = selection(dnsmasq.server(), "0.0.0.0", false);
    hosts = MailHosts::SelectMailHosts(s);
    ASSERT_EQ(hosts.size(), 16);
    EXPECT_EQ(hosts.last(), "mx16.example.test");
}

TEST_F(MailHostsTest, FirstHostRefusesSecondAccepts)
{
    DnsmasqPeer dnsmasq;
    if (!dnsmasq.start(TwoMx))
        GTEST_SKIP() << "dnsmasq not available";
    ScriptedLineServer server;  // on 127.0.0.1 only: 127.0.0.3 refuses
    server.replies.insert("DATA", "354 go\r\n");
    TemplateSettings settings;
    mdlDatabase::DefaultTemplateSettings(settings);
    settings.SMTPConnectTimeout.Value = 1;
    MailMessage message{"bob@example.test", "", "carol@example.test", "", "Alert", {"Server down"}};
    TcpControl tcp;
    SmtpDialogue dialogue(tcp, settings);
    MailFlags flags;
    const QStringList hosts = MailHosts::SelectMailHosts(selection(dnsmasq.server(), "0.0.0.0", false));
    const bool accepted = MailHosts::RunHostLoop(hosts, [&](const QString& host) {
        dialogue.Deliver(host, server.port(), message, flags);
        return flags.MessageAccepted;
    });
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(logHas("Trying host: 127.0.0.3"));
    EXPECT_TRUE(logHas("Trying host: 127.0.0.1"));
    EXPECT_EQ(server.dataBlocks.size(), 1);
    EXPECT_EQ(server.connections, 1);
}
