// GSM over SSH with the shipped connector on both engines: an OpenSSH server
// whose forced command is gsmsim's stdio front. An unknown host key is
// refused with its fingerprint line before any AT command; once the key is
// known the message goes out by SendGSMSSH ("Connect using GSM-AT-IP SSH
// protocol", the same dialogue as over TCP); the reply poll reads and
// deletes the stored SMS over the same session; a wrong password gives no row.
#include "connector/gsm/GsmProgram.h"
#include "peers/sshd/SshdFixture.h"

#include <sys/stat.h>

namespace {

class GsmSshProgram : public GsmProgram {
protected:
    SshdFixture sshd;
    QTemporaryDir shared{QStringLiteral("/tmp/zlgsmssh-XXXXXX")};

    void SetUp() override
    {
        GsmProgram::SetUp();
        if (HasFatalFailure())
            return;
        if (!SshdFixture::Available())
            GTEST_SKIP() << "the sshd fixture needs root and openssh-server";
        // The forced command runs as the fixture's account: its journal
        // lives where that account may write.
        ::chmod(shared.path().toLocal8Bit().constData(), 0777);
        addRecipient("ops", "+15550001");
    }
    QString journalPath() const { return shared.path() + "/journal.txt"; }
    QStringList sshJournal() const { return journal(journalPath()); }
    bool startSshd()
    {
        return sshd.start({"ForceCommand " + binDir() + "/../peers-bin/gsmsim --stdio --cmgf 1 --journal " +
                           journalPath()});
    }
    void addSshCarrier(const QString& password)
    {
        addGsmCarrier("GSSH", "gip", QString::number(sshd.port), "127.0.0.1", 0, sshd.user, password);
        addTemplate(30, "GSSH", "TcpProtocol = ssh\r\nGSMUseCmgf = True\r\nGSMUseCmgs = True\r\n");
    }
};
ZL_DB_ENGINES(GsmSshProgram);

TEST_P(GsmSshProgram, UnknownKeyThenDeliveredAfterTheKeyIsKnown)
{
    ASSERT_TRUE(startSshd());
    addSshCarrier(sshd.password);
    dedicate(3, "GSSH");
    const int a = addMessage("GSSH", "over ssh");
    QProcess* c = startConnector(3);
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector3.log").contains("Host key not trusted for 127.0.0.1:" +
                                                                       QString::number(sshd.port) + " (SHA256:"); },
                        30000))
        << log("ZLConnector3.log").toStdString();
    EXPECT_FALSE(flag(a, "sent"));
    EXPECT_TRUE(sshJournal().isEmpty());
    c->kill();
    c->waitForFinished(5000);
    ASSERT_TRUE(sshd.trust(path("ssh/known_hosts")));
    startConnector(3);
    ASSERT_TRUE(waitFor([&] { return flag(a, "sent"); }, 60000)) << log("ZLConnector3.log").toStdString();
    EXPECT_FALSE(flag(a, "error"));
    const QStringList j = sshJournal();
    EXPECT_TRUE(j.contains("cmd AT+CMGS=\"+15550001\"")) << j.join('\n').toStdString();
    EXPECT_TRUE(j.contains("text over ssh"));
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector3.log").contains("Disconnected from host"); }, 20000));
    const QString l = log("ZLConnector3.log");
    EXPECT_TRUE(l.contains("Connect using GSM-AT-IP SSH protocol"));
    EXPECT_FALSE(l.contains(sshd.password));
}

TEST_P(GsmSshProgram, RepliesOverSsh)
{
    ASSERT_TRUE(sshd.start({"ForceCommand " + binDir() + "/../peers-bin/gsmsim --stdio --cmgf 1 --sms +1001=by\\ ssh "
                            "--journal " + journalPath()}));
    ASSERT_TRUE(sshd.trust(path("ssh/known_hosts")));
    addSshCarrier(sshd.password);
    db->Execute(QStringLiteral("UPDATE \"settings\" SET \"dialers_reply_poll\" = 1"));
    db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"gsm_replies\" = TRUE, \"reply_recipient\" = 'desk', "
                               "\"reply_carrier\" = 'GSSH' WHERE \"num\" = 4"));
    setDialer(4, true, false, "");
    startConnector(4);
    ASSERT_TRUE(waitFor([&] { return value("SELECT COUNT(*) FROM \"messages\" WHERE \"station\" = 7").toInt() == 1; },
                        40000))
        << log("ZLConnector4.log").toStdString();
    EXPECT_EQ(value("SELECT \"user\" FROM \"messages\" WHERE \"station\" = 7"), "desk");
    EXPECT_EQ(value("SELECT \"frm\" FROM \"messages\" WHERE \"station\" = 7"), "+1001");
    EXPECT_EQ(value("SELECT \"message\" FROM \"messages\" WHERE \"station\" = 7"), "by ssh");
    EXPECT_EQ(value("SELECT \"carrier\" FROM \"messages\" WHERE \"station\" = 7"), "");
    EXPECT_EQ(value("SELECT \"creator_name\" FROM \"messages\" WHERE \"station\" = 7"), "GsmReply");
    EXPECT_TRUE(waitFor([&] { return sshJournal().contains("cmd AT+CMGD=1"); }, 20000)) << sshJournal().join('\n').toStdString();
}

TEST_P(GsmSshProgram, AWrongPasswordSendsNothing)
{
    ASSERT_TRUE(startSshd());
    ASSERT_TRUE(sshd.trust(path("ssh/known_hosts")));
    addSshCarrier("not the password");
    dedicate(3, "GSSH");
    const int a = addMessage("GSSH", "never");
    startConnector(3);
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector3.log").contains("Authentication failed"); }, 30000))
        << log("ZLConnector3.log").toStdString();
    EXPECT_FALSE(flag(a, "sent"));
    EXPECT_TRUE(sshJournal().isEmpty());
}

}  // namespace
