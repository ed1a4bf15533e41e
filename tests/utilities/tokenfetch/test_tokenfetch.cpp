// The token utility offscreen against the identity-provider double over
// HTTPS (a test CA), with curl as the browser: a granted flow shows the
// access token and copies exactly the seven settings lines; a denial shows
// its description; a silent browser ends the poll with "No response from
// browser" while the redirect listener is bound to 127.0.0.1 alone; a
// tenant "a/../b" reaches the provider as one encoded segment; a copy
// before any flow leaves the clipboard empty.
#include "shared/registry/mdlZLRegistry.h"
#include "utilities/tokenfetch/frmO365Token.h"

#include "support/PythonPeer.h"
#include "support/ScriptedPrompt.h"
#include "support/TestPki.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>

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

class TokenFetchTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        if (!QSslSocket::supportsSsl() || !TestPki::available())
            GTEST_SKIP() << "no TLS or openssl";
        ASSERT_TRUE(TestPki::makeServerCertificate(home() + QStringLiteral("/")));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(path("ca.pem"));
        QSslConfiguration::setDefaultConfiguration(tls);
    }
    bool startIdp(bool deny)
    {
        QStringList args{"--cert", path("srv.pem"), "--key", path("srv.key"), "--client-id", "cid",
                         "--client-secret", "csecret", "--record", path("idp.txt")};
        if (deny)
            args << "--deny";
        if (!idp.start(QStringLiteral("oauth/idp_double.py"), args))
            return false;
        mdlZLRegistry::CreateKey(mdlZLRegistry::ProductKey, HKEY_LOCAL_MACHINE);
        mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, QStringLiteral("OAuth_SignIn_Base"),
                                VbValue(QStringLiteral("https://127.0.0.1:%1/").arg(idp.port)), REG_SZ);
        return true;
    }
    void fill(frmO365Token& form, const QString& tenant)
    {
        form.txtTenantId->setText(tenant);
        form.txtClientId->setText(QStringLiteral("cid"));
        form.txtClientSecret->setText(QStringLiteral("csecret"));
    }
    QString recorded() const { return QString::fromUtf8(readFile(path("idp.txt"))); }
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
    fill(form, QStringLiteral("tenant-1"));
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
    fill(form, QStringLiteral("a/../b"));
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
    fill(form, QStringLiteral("tenant-1"));
    form.btnRetrieve_Click();
    EXPECT_EQ(form.txtAccessToken->toPlainText(),
              QStringLiteral("Waiting for token\nOAuth authorization was denied:\nThe user declined\n"))
        << form.txtAccessToken->toPlainText().toStdString();
    EXPECT_FALSE(recorded().contains("POST"));
}

}  // namespace
