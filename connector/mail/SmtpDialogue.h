// The SMTP dialogue on a plain connection for one message and mail host: greeting, EHLO (HELO as
// fallback), login by CRAM-MD5, PLAIN or LOGIN when the carrier has credentials, every packet as
// one mail transaction, QUIT. A body outside ASCII goes as 8-bit text only to a server that
// offers 8BITMIME (declared with BODY=8BITMIME), to any other quoted-printable. The verdict is
// left in MailFlags for the host loop; nothing raises and the socket is closed at every exit.
// Credential lines are logged masked, and credentials go unencrypted only to a relay on this
// machine.
#pragma once

#include "connector/mail/MailHeaders.h"

#include <QString>
#include <QStringList>

#include <functional>

class TcpControl;
struct TemplateSettings;

// The procedure's flags that outlive one host attempt.
struct MailFlags {
    bool ServerReached = false;
    bool MessageAccepted = false;
    bool PermanentFailure = false;
    qint32 LastResult = 0;
    QString SentText;
};

// One message as the dialogue sends it (addresses without blanks).
struct MailMessage {
    QString EnvelopeFrom;
    QString FromName;
    QString Recipient;
    QString RecipientName;
    QString Subject;
    QStringList Packets;
    // The From header shows FromName also without SmtpFriendlyNames.
    bool FromNameShown = false;
};


class SmtpDialogue {
public:
    SmtpDialogue(TcpControl& tcp, const TemplateSettings& settings) : tcp_(tcp), settings_(settings) {}

    QString Username;
    QString Password;
    bool CredentialsPresent = false;
    // Called once every packet of the message has the relay's 250, as the
    // last one comes: before the QUIT, or in QUIT's wait when it came after
    // the end of data's own wait. The relay has the mail from that reply on,
    // whatever the QUIT's answer (or a stop meanwhile).
    std::function<void()> Accepted;

    // The whole dialogue with host on port; an address that fails
    // MailAddressAcceptable is refused before connecting ("Invalid
    // address", a permanent failure). With credentials and a peer that is
    // not loopback no AUTH and no packet is sent: the host attempt ends
    // with ClearCredentialsRefusedLine, QUIT and close.
    void Deliver(const QString& host, int port, const MailMessage& message, MailFlags& flags);

private:
    void command(const QString& line, bool mask = false);
    qint32 reply(MailFlags& flags, qint32 timeoutSeconds);
    qint32 replyAndText(MailFlags& flags, qint32 timeoutSeconds, QString& text);
    bool connectTo(const QString& host, int port);
    void authenticate(MailFlags& flags, const QString& offered);
    void credentialsNote();
    // false: no further packet of this message.
    bool sendPacket(const MailMessage& message, int index, MailFlags& flags);
    // In QUIT's wait: the end of data's answer that did not come in its own.
    void lateDataReply(MailFlags& flags);
    QString helloHost() const;

    TcpControl& tcp_;
    const TemplateSettings& settings_;
    // The host's EHLO reply offered 8BITMIME.
    bool eightBitMime_ = false;
    // Every packet before the one in work had the relay's 250.
    bool everyPacketBefore_ = true;
    // The relay has not yet answered a packet's end of data; its answer
    // would accept the whole message (the last packet, every one before it
    // accepted).
    bool dataReplyOwed_ = false;
    bool owedIsDelivery_ = false;
};
