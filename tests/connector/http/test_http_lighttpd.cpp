// POST over TLS with Basic credentials to a real web server: lighttpd with
// mod_openssl, mod_auth and a CGI that records what it was given, on both
// engines. The test CA is trusted only through TLS_CA_File; without it no
// request leaves. A wrong password is a failed attempt whose answer is still
// kept by the response kit.
#include "connector/DialFormDb.h"
#include "support/FixtureModes.h"
#include "support/ports/TestPorts.h"
#include "connector/http/HttpDelivery.h"
#include "support/PythonPeer.h"
#include "support/TestPki.h"
#include "support/Wait.h"

#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/VbValue.h"

#include <QProcess>
#include <QTcpSocket>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

// Runs a private lighttpd with TLS and Basic auth, and drives the connector's HTTP delivery
// against it through a database carrier and template. SetUp must finish the certificate before the
// server starts, because the server's config names it. Each test then adds a carrier, optionally
// trusts the CA, queues a message and runs sendPass. What reached the server is read back from the
// file the CGI appends to; what the connector did is read from its rows, logs and response folder.
class LighttpdPost : public DialFormDb {
protected:
    void SetUp() override
    {
        DialFormDb::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before the database is used.
        if (HasFatalFailure())
            return;
        if (!QFile::exists("/usr/sbin/lighttpd") || !QFile::exists("/usr/lib/lighttpd/mod_openssl.so") ||
            !TestPki::available())
            GTEST_SKIP() << "lighttpd with mod_openssl (scripts/install-deps.sh) or openssl missing";
        HttpDelivery::RegisterProtocols();
        // This id is what %RecipientId% in the template expands to, and so the "to" value the form
        // is checked for.
        db->Execute("UPDATE \"users\" SET \"id\" = '5551234' WHERE \"user\" = 'bob'");
        // The trailing slash matters: file names such as ca.pem and srv.key are appended to this
        // string directly.
        pki = home() + "/pki/";
        FixtureModes::Folder(pki);
        ASSERT_TRUE(TestPki::makeServerCertificate(pki));
        startServer();
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when the server was never started. The process
        // ends before the base class cleans up.
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(5000);
        }
        DialFormDb::TearDown();
    }
    void startServer()
    {
        const QString www = path("www");
        FixtureModes::Folder(www);
        // Appends one JSON line per request to the folder above the document root, where
        // cgiCalls() reads it. The body is stored as hex so that any byte survives JSON.
        writeFile(www + "/hook.cgi",
                  "#!/usr/bin/python3\n"
                  "import os, sys, json\n"
                  "body = sys.stdin.buffer.read(int(os.environ.get('CONTENT_LENGTH') or 0))\n"
                  "rec = {'user': os.environ.get('REMOTE_USER', ''), 'source': os.environ.get('HTTP_X_SOURCE', ''),\n"
                  "       'method': os.environ.get('REQUEST_METHOD', ''), 'body': body.hex()}\n"
                  "with open(os.path.join(os.path.dirname(__file__), '..', 'cgi.jsonl'), 'a') as f:\n"
                  "    f.write(json.dumps(rec) + '\\n')\n"
                  "sys.stdout.write('Content-Type: text/plain\\r\\n\\r\\nRESULT=OK\\r\\n')\n");
        // The config assigns .cgi an empty interpreter, so lighttpd executes the script itself and
        // it needs the execute bits.
        QFile::setPermissions(www + "/hook.cgi", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                     QFileDevice::ExeOther);
        writeFile(path("users"), "gw:s3cret\n");
        port = ZlTestPorts::FreePort();
        writeFile(path("lighttpd.conf"),
                  QString("server.modules = (\"mod_openssl\", \"mod_auth\", \"mod_authn_file\", \"mod_cgi\")\n"
                          "server.document-root = \"%1\"\nserver.bind = \"127.0.0.1\"\nserver.port = %2\n"
                          "server.errorlog = \"%3/error.log\"\n"
                          "ssl.engine = \"enable\"\nssl.pemfile = \"%4srv.pem\"\nssl.privkey = \"%4srv.key\"\n"
                          "auth.backend = \"plain\"\nauth.backend.plain.userfile = \"%3/users\"\n"
                          "auth.require = ( \"/\" => ( \"method\" => \"basic\", \"realm\" => \"zl\", "
                          "\"require\" => \"valid-user\" ) )\n"
                          "cgi.assign = ( \".cgi\" => \"\" )\n")
                      .arg(www)
                      .arg(port)
                      .arg(home())
                      .arg(pki)
                      .toUtf8());
        // With -D lighttpd stays in the foreground, so the process TearDown kills is the server
        // itself.
        server.start("/usr/sbin/lighttpd", {"-D", "-f", path("lighttpd.conf")});
        ASSERT_TRUE(server.waitForStarted(10000));
        // Being started does not mean listening yet; a plain TCP connect is enough to tell,
        // without a TLS handshake.
        ASSERT_TRUE(waitFor([this] {
            QTcpSocket probe;
            probe.connectToHost("127.0.0.1", port);
            return probe.waitForConnected(200);
        })) << readFile(path("error.log")).toStdString();
    }
    void addCarrier(const QString& password)
    {
        // The port travels in modem_settings, while phone_number holds the host and path without a
        // scheme; https comes from the template.
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"failover\", \"retries\", \"message_limit\", \"max_pin_length\", "
                                   "\"maxchars\", \"username\", \"password\") VALUES ('web', 'pst', ?, "
                                   "'127.0.0.1/hook.cgi', '', 0, 0, 0, 160, 'gw', ?)"),
                    -1, {QString::number(port), password});
        // \061 stands for the character with decimal code 61, "=", so the success text matches the
        // CGI's RESULT=OK. In the body, the pair before the blank line becomes a request header
        // and the pairs after it become form fields.
        db->Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                                   "VALUES (30, 'web', ?, '', ?)"),
                    -1,
                    {QString("HttpProtocol = https\r\nHttpSuccessResponse = RESULT\\061OK\r\nResponsePath = " +
                             path("resp dir") + "\r\nResponseRecipient = ops\r\n"),
                     QString("|X-Source|zl|\r\n\r\n|to|%RecipientId%|\r\n|msg|%Message%|")});
        FixtureModes::Folder(path("resp dir"));
    }
    void trustTestCa()
    {
        mdlZLRegistry::CreateKey(mdlZLRegistry::ProductKey, HKEY_LOCAL_MACHINE);
        mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, "TLS_CA_File", VbValue(pki + "ca.pem"), REG_SZ);
    }
    QList<QJsonObject> cgiCalls()
    {
        QList<QJsonObject> out;
        // Every record ends in a newline, so the split leaves an empty last piece to skip.
        for (const QByteArray& l : readFile(path("cgi.jsonl")).split('\n'))
            if (!l.isEmpty())
                out << QJsonDocument::fromJson(l).object();
        return out;
    }
    int responseFiles() { return QDir(path("resp dir")).entryList({"*.txt"}, QDir::Files).size(); }
    int responseRows() { return value("SELECT COUNT(*) FROM \"messages\" WHERE \"station\" = 7").toInt(); }

    QString pki;
    quint16 port = 0;
    QProcess server;
};
ZL_DB_ENGINES(LighttpdPost);

TEST_P(LighttpdPost, TlsBasicAuthAndTheCgiForm)
{
    addCarrier("s3cret");
    // The text holds form separators, quotes, a line break, something shaped like a template field
    // and a placeholder. All of it has to arrive literally as one value.
    const QString text = QString::fromUtf8("Rack 7 & 8: t=41 \"hot\" 'now'\r\n|to|+1900| 100% %Sender%");
    const int id = addMessage("web", text);

    // The test CA is not trusted yet: the certificate is refused, nothing is sent.
    sendPass("web");
    EXPECT_TRUE(cgiCalls().isEmpty());
    EXPECT_EQ(col(id, "retries"), "1");
    EXPECT_TRUE(ownLog().contains("Unable to connect to server\r\n"));
    EXPECT_EQ(responseFiles(), 0);
    EXPECT_EQ(responseRows(), 0);

    trustTestCa();
    // Backdates the failed attempt so that its recent time cannot hold the message back from the
    // second pass.
    db->Execute("UPDATE \"messages\" SET \"last_try\" = '2000-01-01 00:00:00'");
    sendPass("web");
    const QList<QJsonObject> calls = cgiCalls();
    ASSERT_EQ(calls.size(), 1) << readFile(path("error.log")).toStdString();
    EXPECT_EQ(calls[0]["user"].toString(), "gw");
    EXPECT_EQ(calls[0]["source"].toString(), "zl");
    EXPECT_EQ(calls[0]["method"].toString(), "POST");
    // QUrlQuery does not turn "+" into a space, so the comparison below also requires spaces to be
    // sent percent-encoded.
    const QUrlQuery form(QString::fromLatin1(QByteArray::fromHex(calls[0]["body"].toString().toLatin1())));
    const auto items = form.queryItems(QUrl::FullyDecoded);
    // Had the |to|+1900| inside the message been taken as template syntax, the form would not be
    // these two pairs.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0], (QPair<QString, QString>{"to", "5551234"}));
    EXPECT_EQ(items[1].first, "msg");
    EXPECT_EQ(items[1].second, text);
    EXPECT_TRUE(colFlag(id, "sent"));
    EXPECT_FALSE(colFlag(id, "error"));
    EXPECT_EQ(responseFiles(), 1);
    // The answer is stored as a message to the template's ResponseRecipient, with the original
    // message's recipient as its sender.
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"messages\" WHERE \"station\" = 7 AND \"user\" = 'ops' AND \"frm\" = 'bob'"),
              "1");
    for (const QString& f : QDir(path("Logs")).entryList(QDir::Files))
        EXPECT_FALSE(readFile(path("Logs/" + f)).contains("s3cret")) << f.toStdString();
}

TEST_P(LighttpdPost, WrongPasswordIsAFailedAttemptWithItsAnswerKept)
{
    addCarrier("wrong");
    trustTestCa();
    const int id = addMessage("web", "page");
    sendPass("web");
    // The server rejects the credentials before running the CGI, so no call is recorded even
    // though the request arrived.
    EXPECT_TRUE(cgiCalls().isEmpty());
    EXPECT_TRUE(ownLog().contains("Received: Unauthorized")) << ownLog().toStdString();
    EXPECT_EQ(col(id, "retries"), "1");
    // Unlike the refused certificate in the test above, which leaves no file or row, here there
    // was an HTTP answer to keep.
    EXPECT_EQ(responseFiles(), 1);
    EXPECT_EQ(responseRows(), 1);
}

}  // namespace
