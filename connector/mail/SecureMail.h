// Mail delivery through the mail kit for one message and one host: TLS from
// the first byte on port 465, STARTTLS on 587 or when asked for, otherwise
// a plain connection for DKIM signing; login with the carrier's credentials
// or an OAuth access token (one refresh on a 535), the headers, one mail
// per packet, and the kit's session log copied into the connector log.
// The verdict goes into MailFlags; nothing raises; a 5xx is never permanent.
#pragma once
#include "connector/line/HttpClient.h"  // TlsCaFile

#include "connector/mail/SmtpDialogue.h"

#include <QByteArray>
#include <QString>

#include <functional>

class MailKit;
struct TemplateSettings;

// Copies the kit's session log into the connector log, one trimmed line per
// log call, split only at the line ends the kit wrote (LF, or CR LF). A
// peer's text stays inside its one line: a "<CRLF>" it sends is text, and a
// bare CR shows as "<13>" as on the plain road.
void LogCKMail(const QString& text);


class SecureMail {
public:
    SecureMail(MailKit& kit, TemplateSettings& settings) : kit_(kit), settings_(settings) {}

    QString Username;
    QString Password;
    bool CredentialsPresent = false;
    QByteArray DkimPrivateKey;  // PEM or DER; never logged
    QString CaFile;
    // Called after a successful refresh with the new tokens, which are
    // already in the delivery settings; stores them in the carrier template.
    std::function<void(const QString& accessToken, const QString& refreshToken)> TokenRefreshed;
    // Called once every packet of the message has the relay's 250, before
    // the kit's QUIT: the relay has the mail from that reply on, whatever
    // the goodbye's answer (or a stop meanwhile), as on the plain road.
    std::function<void()> Accepted;

    void Deliver(const QString& host, int port, bool startTlsRequested, const MailMessage& message,
                 MailFlags& flags);

private:
    bool refreshToken();
    void sendPackets(const QString& host, const MailMessage& message, MailFlags& flags);
    void close(MailFlags& flags);

    MailKit& kit_;
    TemplateSettings& settings_;
    // The last packet's answer to its data is owed: it is the delivery.
    bool owedIsDelivery_ = false;
};
