// The road from the mail page to a POP3 session, on both engines: a
// recipient's mailbox, POP access and password set on the page as a user
// does, then python3's poplib logs in to the real zlmailserver with that
// password (and is refused with another), and after a rename the kept
// message is retrieved under the new name.
#include "admin/PanelFixture.h"
#include "support/ports/TestPorts.h"

#include "admin/interfaces/AliasDialogs.h"
#include "admin/interfaces/frmAliases.h"
#include "admin/interfaces/frmEditMail.h"
#include "shared/files/MailboxFolders.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

using namespace mdlZLAdmin;
using namespace mdlZLRegistry;
using zladmin::frmAliases;
using zladmin::frmEditMail;

class MailRoad : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        user(QStringLiteral("anna"), 'r');
        rawExec(QStringLiteral("UPDATE \"users\" SET \"mail_service\" = TRUE"));
        rawExec(
            QStringLiteral("UPDATE \"settings\" SET \"roverid_enabled\" = TRUE, \"domain\" = 'example.test', "
                           "\"log_level\" = 3, \"log_to_disk\" = TRUE, \"postmaster\" = '', \"dns1\" = '0.0.0.0', "
                           "\"dns2\" = '0.0.0.0'"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"roverid_run\" = TRUE, \"roverid_pause\" = FALSE"));
        smtpPort = ZlTestPorts::FreePort();
        popPort = ZlTestPorts::FreePort();
        SetValue(ProductKey, QStringLiteral("SMTP_Port"), VbValue(qint32(smtpPort)), REG_DWORD);
        SetValue(ProductKey, QStringLiteral("POP_Port"), VbValue(qint32(popPort)), REG_DWORD);
        SetValue(ProductKey, QStringLiteral("SMTP_Delivery_Port"), VbValue(qint32(0)), REG_DWORD);
        SetValue(ProductKey, QStringLiteral("SMTP_Timeout"), VbValue(qint32(5000)), REG_DWORD);
        start();
    }
    void TearDown() override
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(5000);
        }
        PanelFixture::TearDown();
    }
    bool listening() const
    {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), popPort);
        const bool ok = s.waitForConnected(500);
        if (ok) {
            s.waitForReadyRead(2000);
            s.write("QUIT\r\n");
            s.waitForBytesWritten(1000);
            s.waitForReadyRead(2000);
        }
        return ok;
    }
    // poplib's answer: the message count and the first message's last line, or the error.
    QString pop(const QString& mailbox, const QString& password) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                            QStringLiteral("import poplib,sys\n"
                                                           "try:\n"
                                                           " m=poplib.POP3('127.0.0.1',%1,timeout=10)\n"
                                                           " m.user(sys.argv[1]); m.pass_(sys.argv[2])\n"
                                                           " n=len(m.list()[1])\n"
                                                           " last=m.retr(1)[1][-1].decode() if n else ''\n"
                                                           " print(n, last); m.quit()\n"
                                                           "except Exception as e: print('refused')\n")
                                                .arg(popPort),
                                            mailbox, password});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAll()).trimmed();
    }
    QProcess server;
    quint16 smtpPort = 0;
    quint16 popPort = 0;
};

TEST_P(MailRoad, PopClientLogsInWithThePagesPasswordAndKeepsMailAcrossARename)
{
    frmEditMail* page = open<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
    ASSERT_NE(page, nullptr);
    page->fPOPAccess.click();
    retype(page->fPOPPassword, QStringLiteral("s3cr'et"));
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    // One kept message, as the mail server stores received mail.
    QFile kept(MailboxFolders::Folder(QStringLiteral("anna")) + QStringLiteral("1.msg"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("Subject: hello\r\n\r\nkept body\r\n");
    kept.close();

    closeRaw();
    server.setProcessEnvironment(environment());
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(program(QStringLiteral("zlmailserver")), {});
    ASSERT_TRUE(server.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return listening(); }, 30000));
    EXPECT_EQ(pop(QStringLiteral("anna"), QStringLiteral("s3cr'et")), QStringLiteral("1 kept body"));
    EXPECT_EQ(pop(QStringLiteral("anna"), QStringLiteral("wrong")), QStringLiteral("refused"));

    // Renamed on the page: the message under the new name, the old name gone.
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    page = open<frmEditMail>(QStringLiteral("Recipients\\anna\\Email"));
    retype(page->fmailbox, QStringLiteral("anna.new"));
    QTest::mouseClick(&page->btnApply, Qt::LeftButton);
    EXPECT_EQ(pop(QStringLiteral("anna.new"), QStringLiteral("s3cr'et")), QStringLiteral("1 kept body"));
    EXPECT_EQ(pop(QStringLiteral("anna"), QStringLiteral("s3cr'et")), QStringLiteral("refused"));

    // An alias made through the dialogs: mail sent to it lands in the mailbox.
    prompt->onWindow(QStringLiteral("frmAliases"), [&](QWidget& w) {
        auto& d = static_cast<frmAliases&>(w);
        AddAlias(*prompt, d, QStringLiteral("sales"));
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    QTest::mouseClick(&page->btnAliases, Qt::LeftButton);
    QProcess swaks;
    swaks.setProcessChannelMode(QProcess::MergedChannels);
    swaks.start(QStringLiteral("swaks"),
                {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(smtpPort), QStringLiteral("--from"),
                 QStringLiteral("bob@ext.test"), QStringLiteral("--to"), QStringLiteral("sales@example.test"),
                 QStringLiteral("--body"), QStringLiteral("to the alias")});
    ASSERT_TRUE(swaks.waitForFinished(60000));
    EXPECT_TRUE(swaks.readAll().contains("250 Message Accepted"));
    ASSERT_TRUE(
        waitFor([&] { return pop(QStringLiteral("anna.new"), QStringLiteral("s3cr'et")).startsWith("2 "); }, 20000))
        << pop(QStringLiteral("anna.new"), QStringLiteral("s3cr'et")).toStdString();
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(MailRoad);

}  // namespace
