// The STARTTLS, OAuth-refresh and DKIM scene of the mail delivery tests: a test CA with a server
// certificate and a DKIM key, the recording mail server (STARTTLS, user "svc", only token TOKNEW2)
// and the HTTPS token double trading refresh token RT1 for TOKNEW2 and RT2, the carrier template
// pointing at them, the log lines and secrets the tests look for, and the DKIM check of a spooled
// mail. start() is false when a certificate, key or peer could not be made.
#pragma once

#include "support/PythonPeer.h"
#include "support/TestPki.h"

#include <QDir>
#include <QFile>
#include <QSslSocket>
#include <QStringList>
#include <QTemporaryDir>

class OAuthMailScene {
public:
    static bool available()
    {
        return QSslSocket::supportsSsl() && PythonPeer::moduleAvailable("aiosmtpd") &&
               PythonPeer::moduleAvailable("dkim") && TestPki::available();
    }
    // dir: the test's folder, ending in "/"; the DKIM private key goes to keyFile.
    bool start(const QString& dir, const QString& keyFile)
    {
        dir_ = dir;
        const QString cert = dir + QStringLiteral("srv.pem");
        const QString key = dir + QStringLiteral("srv.key");
        return TestPki::makeServerCertificate(dir) && TestPki::makeDkimKey(keyFile, dir + QStringLiteral("dkim.der")) &&
               smtp.start("smtp/smtp_recorder.py", {"--spool", spool.path(), "--user", "svc", "--token", "TOKNEW2",
                                                    "--tls", "starttls", "--cert", cert, "--key", key}) &&
               token.start("smtp/token_double.py",
                           {"--cert", cert, "--key", key, "--refresh-token", "RT1", "--client-secret", "csecret",
                            "--answer", R"({"access_token":"TOKNEW2","refresh_token":"RT2"})", "--count-file",
                            tokenCountFile()});
    }
    QString caFile() const { return dir_ + QStringLiteral("ca.pem"); }
    QString smtpPort() const { return QString::number(smtp.port); }
    QString tokenCountFile() const { return dir_ + QStringLiteral("token-count"); }
    // The carrier template: STARTTLS forced, an old token to be refreshed at
    // the double, DKIM signing and the hello host.
    QString carrierSettings() const
    {
        return QStringLiteral("SMTPForceStartTls = True\r\nAuthToken = TOKOLD1\r\nAuthRefreshToken = RT1\r\n"
                              "AuthClientId = client\r\nAuthClientSecret = csecret\r\nAuthTokenEndpoint = "
                              "https://127.0.0.1:") +
               QString::number(token.port) +
               QStringLiteral("/token\r\nSMTPUseDkim = True\r\nSMTPHelloHost = mail.example.test");
    }
    // The connector's lines of a delivery that refreshed its token.
    QStringList refreshedDeliveryLines() const
    {
        return {QStringLiteral("Sending via SMTP use STARTTLS on port ") + smtpPort(),
                QStringLiteral("Authentication failed - attempting to refresh OAuth token"),
                QStringLiteral("OAuth token refresh successful - updating Carrier template settings"),
                QStringLiteral("Message sent")};
    }
    // What no log may hold: the tokens, the client secret, the password "pw".
    static QStringList secrets() { return {"TOKOLD1", "TOKNEW2", "RT1", "RT2", "csecret", ":pw", " pw"}; }
    // Every *.log of a folder, one after the other.
    static QString allLogs(const QString& logDir)
    {
        QString logs;
        for (const QString& n : QDir(logDir).entryList({QStringLiteral("*.log")}, QDir::Files)) {
            QFile f(logDir + QLatin1Char('/') + n);
            if (f.open(QIODevice::ReadOnly))
                logs += QString::fromUtf8(f.readAll());
        }
        return logs;
    }
    // The spooled mails, oldest first, as full paths.
    QStringList mails() const
    {
        QStringList out;
        for (const QString& n : QDir(spool.path()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
            out << spool.path() + QLatin1Char('/') + n;
        return out;
    }
    bool dkimVerifies(const QString& mail, QString* tags, QString* errors = nullptr) const
    {
        return TestPki::dkimVerifies(mail, dir_ + QStringLiteral("dkim.der"), tags, errors);
    }

    QTemporaryDir spool;
    PythonPeer smtp;
    PythonPeer token;

private:
    QString dir_;
};
