// The token utility offscreen against the identity-provider double over
// HTTPS (a test CA), with curl as the browser: a granted flow shows the
// access token and copies exactly the seven settings lines; a denial shows
// its description; a silent browser ends the poll with "No response from
// browser" while the redirect listener is bound to 127.0.0.1 alone; a
// tenant "a/../b" reaches the provider as one encoded segment; a copy
// before any flow leaves the clipboard empty. On both engines, the copied
// lines saved as a mail carrier's template let the real connector refresh
// the token at the same provider when the mail server refuses the first.
#include "shared/db/mdlDatabase.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/registry/mdlZLRegistry.h"
#include "utilities/tokenfetch/frmO365Token.h"

#include "connector/DeliveryRoad.h"
#include "connector/OAuthMailScene.h"
#include "support/OwnNetwork.h"
#include "support/PythonPeer.h"
#include "support/ScriptedPrompt.h"
#include "support/TestPki.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

namespace {

// The browser: curl follows the provider's redirect to the utility's
// listener; "silent" opens nothing. Either way the listener is looked at.
class BrowserPrompt : public ScriptedPrompt {
public:
    QString caFile;
    bool silent = false;
    QByteArray listening;
    QProcess curl;
    bool ShellOpen(const QString& url) override
    {
        opened << url;
        QProcess ss;
        ss.start(QStringLiteral("ss"), {QStringLiteral("-ltnH"), QStringLiteral("sport = :3017")});
        ss.waitForFinished(10000);
        listening = ss.readAllStandardOutput();
        if (!silent)
            curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-L"), QStringLiteral("--cacert"),
                                                caFile, url});
        return true;
    }
    ~BrowserPrompt() override
    {
        if (curl.state() != QProcess::NotRunning) {
            curl.kill();
            curl.waitForFinished(3000);
        }
    }
};

void fillForm(frmO365Token& form, const QString& tenant)
{
    form.txtTenantId->setText(tenant);
    form.txtClientId->setText(QStringLiteral("cid"));
    form.txtClientSecret->setText(QStringLiteral("csecret"));
}

void trustTestCa(const QString& caFile)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(caFile);
    QSslConfiguration::setDefaultConfiguration(tls);
}

QStringList idpArguments(const QString& dir)
{
    return {"--cert", dir + "srv.pem", "--key", dir + "srv.key", "--client-id", "cid",
            "--client-secret", "csecret", "--record", dir + "idp.txt"};
}

class TokenFetchTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        if (!QSslSocket::supportsSsl() || !TestPki::available())
            GTEST_SKIP() << "no TLS or openssl";
        // The redirect listener's port is fixed (3017): another program of
        // this machine may hold it there.
        net_ = std::make_unique<OwnNetwork>();
        if (!net_->Entered())
            GTEST_SKIP() << net_->Reason();
        ASSERT_TRUE(TestPki::makeServerCertificate(home() + QStringLiteral("/")));
        trustTestCa(path("ca.pem"));
    }
    bool startIdp(bool deny)
    {
        QStringList args = idpArguments(home() + QStringLiteral("/"));
        if (deny)
            args << "--deny";
        if (!idp.start(QStringLiteral("oauth/idp_double.py"), args))
            return false;
        mdlZLRegistry::CreateKey(mdlZLRegistry::ProductKey, HKEY_LOCAL_MACHINE);
        mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, QStringLiteral("OAuth_SignIn_Base"),
                                VbValue(QStringLiteral("https://127.0.0.1:%1/").arg(idp.port)), REG_SZ);
        return true;
    }
    QString recorded() const { return QString::fromUtf8(readFile(path("idp.txt"))); }
    std::unique_ptr<OwnNetwork> net_;
    PythonPeer idp;
};

TEST_F(TokenFetchTest, AGrantedFlowGivesTheTokenAndTheSevenLines)
{
    ASSERT_TRUE(startIdp(false));
    BrowserPrompt prompt;
    prompt.caFile = path("ca.pem");
    frmO365Token form;
    form.btnToClipboard_Click();
    EXPECT_EQ(prompt.clipboard, QString());
    fillForm(form, QStringLiteral("tenant-1"));
    form.btnRetrieve_Click();
    EXPECT_EQ(form.txtAccessToken->toPlainText(), QStringLiteral("ACCESS-TOKEN-1")) << recorded().toStdString();
    EXPECT_TRUE(prompt.listening.contains("127.0.0.1:3017")) << prompt.listening.toStdString();
    EXPECT_FALSE(prompt.listening.contains("0.0.0.0:3017"));
    EXPECT_FALSE(prompt.listening.contains("*:3017"));
    form.btnToClipboard_Click();
    const QString base = QStringLiteral("https://127.0.0.1:%1/tenant-1/oauth2/v2.0/").arg(idp.port);
    EXPECT_EQ(prompt.clipboard, QStringLiteral("AuthTenantId = tenant-1\r\nAuthClientId = cid\r\n"
                                               "AuthClientSecret = csecret\r\nAuthAuthorizationEndpoint = ") +
                                    base + QStringLiteral("authorize\r\nAuthTokenEndpoint = ") + base +
                                    QStringLiteral("token\r\nAuthToken = ACCESS-TOKEN-1\r\n"
                                                   "AuthRefreshToken = REFRESH-TOKEN-1\r\n"));
    EXPECT_TRUE(recorded().contains("POST /tenant-1/oauth2/v2.0/token"));
    EXPECT_TRUE(form.btnRetrieve->isEnabled() && form.isEnabled());

    // The tenant is one path segment, whatever it holds.
    fillForm(form, QStringLiteral("a/../b"));
    prompt.silent = true;
    form.PollLimitMs = 300;
    form.btnRetrieve_Click();
    EXPECT_TRUE(prompt.opened.last().contains(QStringLiteral("/a%2F..%2Fb/oauth2/v2.0/authorize")))
        << prompt.opened.last().toStdString();
    // The message box keeps its lines as the widget does, ended by LF.
    EXPECT_TRUE(form.txtAccessToken->toPlainText().endsWith(QStringLiteral("No response from browser\n")))
        << form.txtAccessToken->toPlainText().toStdString();
}

TEST_F(TokenFetchTest, ADenialShowsItsDescription)
{
    ASSERT_TRUE(startIdp(true));
    BrowserPrompt prompt;
    prompt.caFile = path("ca.pem");
    frmO365Token form;
    fillForm(form, QStringLiteral("tenant-1"));
    form.btnRetrieve_Click();
    EXPECT_EQ(form.txtAccessToken->toPlainText(),
              QStringLiteral("Waiting for token\nOAuth authorization was denied:\nThe user declined\n"))
        << form.txtAccessToken->toPlainText().toStdString();
    EXPECT_FALSE(recorded().contains("POST"));
}

// The mail road on both engines: zlsched and zlconnector1 deliver to a
// STARTTLS mail server that takes only the refreshed token ACCESS-TOKEN-2.
class TokenTemplateRoad : public DeliveryRoad {};
ZL_DB_ENGINES(TokenTemplateRoad);

TEST_P(TokenTemplateRoad, TheCopiedLinesLetTheMailCarrierRefreshItsToken)
{
    if (!QSslSocket::supportsSsl() || !TestPki::available() || !PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "no TLS, openssl or aiosmtpd";
    // The redirect listener's port is fixed (3017).
    const OwnNetwork net;
    if (!net.Entered())
        GTEST_SKIP() << net.Reason();
    const QString dir = home() + QStringLiteral("/");
    ASSERT_TRUE(TestPki::makeServerCertificate(dir));
    trustTestCa(path("ca.pem"));
    PythonPeer idp;
    ASSERT_TRUE(idp.start(QStringLiteral("oauth/idp_double.py"), idpArguments(dir)));
    QTemporaryDir spool;
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", spool.path(), "--user", "svc", "--token",
                                                     "ACCESS-TOKEN-2", "--tls", "starttls", "--cert",
                                                     path("srv.pem"), "--key", path("srv.key")}));
    reg(mdlZLRegistry::ProductKey, "OAuth_SignIn_Base", QStringLiteral("https://127.0.0.1:%1/").arg(idp.port));
    reg(mdlZLRegistry::ProductKey, "TLS_CA_File", path("ca.pem"));

    BrowserPrompt prompt;
    prompt.caFile = path("ca.pem");
    {
        frmO365Token form;
        fillForm(form, QStringLiteral("tenant-1"));
        form.btnRetrieve_Click();
        form.btnToClipboard_Click();
    }
    ASSERT_TRUE(prompt.clipboard.contains("AuthRefreshToken = REFRESH-TOKEN-1\r\n"))
        << prompt.clipboard.toStdString();

    // The administrator pastes the lines into the carrier's template and
    // asks for STARTTLS, the road on which the token is offered.
    mdlDatabase::SaveTemplate(30, QStringLiteral("o365"), prompt.clipboard + QStringLiteral("SMTPForceStartTls = True\r\n"),
                              QString(), QString(), *db);
    db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"relay_mail\", "
                "\"relay_server\", \"username\", \"password\", \"phone_number\", \"retries\", \"message_limit\", "
                "\"max_pin_length\", \"maxchars\") VALUES ('o365', 'eml', ?, TRUE, '127.0.0.1', 'svc', 'pw', '', 0, 0, 0, 0)",
                -1, {QString::number(smtp.port)});
    db->Execute("INSERT INTO \"users\" (\"user\", \"emailto\", \"carrier\", \"priority\") VALUES "
                "('alice', 'alice@example.test', 'o365', 5)");
    startRoad();
    const int id = queue("alice", "bob", "Server down");
    ASSERT_TRUE(waitFor([&] { return msgFlag(id, "sent"); }, 60000)) << log("ZLConnector1.log").toStdString();
    EXPECT_FALSE(msgFlag(id, "error"));
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector1.log").contains("SUCCESSFUL"); }, 5000));
    const QString own = log("ZLConnector1.log");
    for (const char* line : {"Authentication failed - attempting to refresh OAuth token",
                             "OAuth token refresh successful - updating Carrier template settings", "Message sent"})
        EXPECT_TRUE(own.contains(QLatin1String(line))) << line << "\n" << own.toStdString();
    const QString recordedLines = QString::fromUtf8(readFile(path("idp.txt")));
    EXPECT_TRUE(recordedLines.contains("POST /tenant-1/oauth2/v2.0/token\nGRANT refresh_token"))
        << recordedLines.toStdString();
    const QString stored = value("SELECT \"settings\" FROM \"templates\" WHERE \"type\" = 30 AND \"name\" = 'o365'");
    EXPECT_TRUE(stored.contains("AuthToken = ACCESS-TOKEN-2")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("AuthRefreshToken = REFRESH-TOKEN-2")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("AuthTenantId = tenant-1")) << stored.toStdString();
    EXPECT_EQ(QDir(spool.path()).entryList({"*.json"}, QDir::Files).size(), 1);
    const QString logs = OAuthMailScene::allLogs(path("Logs"));
    for (const char* secret : {"ACCESS-TOKEN", "REFRESH-TOKEN", "csecret"})
        EXPECT_FALSE(logs.contains(QLatin1String(secret))) << secret;
}

}  // namespace
