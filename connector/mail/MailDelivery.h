// The rules the mail and SNPP delivery runs share with nothing else: the
// mail connection mode taken from the carrier's modem_settings, the mail
// recipient id, the envelope addresses with their display names, and the
// page-division rules of the two protocols. Plain computations; nothing
// here fails. RegisterProtocols puts SendSMTP2 and SendSNPP in the dispatch.
#pragma once

#include "shared/notices/PageDivision.h"

#include <QString>

struct TemplateSettings;
template <class T>
struct TemplateValue;

namespace MailDelivery {

// "eml" -> frmDial::SendSMTP2, "snp" -> frmDial::SendSNPP.
void RegisterProtocols();

struct MailMode {
    qint32 Port = 25;
    bool StartTls = false;
};
// Exactly "25 STARTTLS": 25 with STARTTLS; otherwise the leading number
// (blanks skipped, rounded; 0 or none: 25). A set SMTPForceStartTls then
// decides STARTTLS whatever the port.
MailMode MailModeFor(const QString& modemSettings, const TemplateValue<bool>& forceStartTls);
// The one log line of the connection mode.
QString ModeLine(const MailMode& mode);
// Port 465 or 587, STARTTLS or DKIM signing go through the mail kit.
bool UsesMailKit(const MailMode& mode, bool useDkim);

// The mail recipient id: an ad-hoc recipient's pin; else emailto, id, pin;
// cut to the last maxPinLength characters (when above 0); "@" and the
// carrier's phone_number appended when it holds no "@".
QString MailRecipientId(bool adHoc, const QString& pin, const QString& emailto, const QString& id,
                        qint32 maxPinLength, const QString& phoneNumber);

struct MailAddresses {
    QString From;
    QString FromName;
    // The From header shows FromName: with SmtpFriendlyNames, and for a
    // sender that was no address and had to be made one (its text is then
    // the name).
    bool FromNameShown = false;
    QString To;
    QString ToName;
};
// The envelope sender and recipient of a formatted message (its delivery
// settings), with the display names when SmtpFriendlyNames is on. The
// sender loses its blanks after the names are split off; a sender that is
// still no address, or holds "=?" (an encoded-word look-alike), keeps only
// what an address may hold (the part in angle brackets when it has one,
// letters of the local part without their accents, a domain outside ASCII
// in its IDNA form, an ASCII domain only as it stands), or becomes the
// postmaster address, else "Zephlink@" and InternetDomain.
MailAddresses BuildMailAddresses(const TemplateSettings& m, const QString& postmaster, bool adHoc,
                                 const QString& emailto);
// An address as SMTP takes it: a dot-atom local part and, when it has an
// "@" or requireDomain, a domain of letters, digits, "-" and "." or an
// address literal in brackets. ASCII only.
bool ValidMailAddress(const QString& address, bool requireDomain);
// Splits "Name <address>" (when the first ">" follows the first "<") into
// name and address; a name still empty becomes the part before "@".
void SplitFriendlyName(QString& address, QString& name);

// Mail: break characters blank - , . LF tab, no numbers in the text (the
// subject carries them). SNPP: CR as well, "2of3:" before each page.
PageRule MailPageRule();
PageRule SnppPageRule();

}  // namespace MailDelivery
