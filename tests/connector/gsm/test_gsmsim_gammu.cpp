// The GSM modem double checked by an independent AT client: Debian's gammu
// identifies it, lists and reads its stored SMS in text mode (the modem
// has no PDU mode) and sends one SMS through it. If gammu can talk to the
// double, the connector's tests against it test a modem as a real client
// sees one, not one shaped by our own code.
#include "support/Wait.h"
#include "support/ZlTest.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

class GsmSimGammu : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("gammu")).isEmpty())
            GTEST_SKIP() << "gammu is not installed";
        sim.start(binDir() + QStringLiteral("/../peers-bin/gsmsim"),
                  {"--pty", path("modem"), "--text-only", "--journal", path("journal.txt"), "--sms",
                   "+15551234=Hello there", "--sms", "+15559876=Second one"});
        ASSERT_TRUE(sim.waitForStarted());
        ASSERT_TRUE(waitFor([&] { return sim.readAllStandardOutput().contains("READY"); }, 10000));
        writeFile(path("gammurc"), ("[gammu]\ndevice = " + path("modem") + "\nconnection = at\n").toUtf8());
    }
    void TearDown() override
    {
        sim.kill();
        sim.waitForFinished(3000);
        ZlTest::TearDown();
    }
    // gammu's output; the test fails when it does not end well in time.
    QString gammu(const QStringList& args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("gammu"), QStringList{"-c", path("gammurc")} + args);
        EXPECT_TRUE(p.waitForFinished(120000));
        const QString out = QString::fromUtf8(p.readAll());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << out.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
        return out;
    }

    QProcess sim;
};

TEST_F(GsmSimGammu, IdentifyListAndSend)
{
    const QString id = gammu({"identify"});
    EXPECT_TRUE(id.contains(QRegularExpression("Manufacturer\\s+: GSMSIM"))) << id.toStdString();
    EXPECT_TRUE(id.contains(QRegularExpression("IMEI\\s+: 490154203237518"))) << id.toStdString();

    const QString all = gammu({"getallsms"});
    EXPECT_TRUE(all.contains(QRegularExpression("Remote number\\s+: \"\\+15551234\""))) << all.toStdString();
    EXPECT_TRUE(all.contains("Hello there"));
    EXPECT_TRUE(all.contains("Second one"));
    EXPECT_TRUE(all.contains("2 SMS parts in 2 SMS sequences")) << all.toStdString();

    gammu({"sendsms", "TEXT", "+15550001", "-text", "Sent by gammu"});
    QFile j(path("journal.txt"));
    ASSERT_TRUE(j.open(QIODevice::ReadOnly));
    const QString journal = QString::fromUtf8(j.readAll());
    // gammu asked for PDU mode first and went on in text mode.
    EXPECT_TRUE(journal.contains("cmd AT+CMGF=0\ncmd AT+CMGF=1")) << journal.toStdString();
    EXPECT_TRUE(journal.contains("cmd AT+CMGS=\"+15550001\"")) << journal.toStdString();
    EXPECT_TRUE(journal.contains("text Sent by gammu")) << journal.toStdString();
}

}  // namespace
