// The NTLMSSP messages of the mail kit's AUTH NTLM: the negotiate message,
// the reading of a server's challenge, and the authenticate message with an
// NTLMv2 response (NTOWFv2 from MD4 and HMAC-MD5 over the server's own
// challenge). A challenge that does not read as one within its own length
// gives false; nothing raises. The password, its hashes and the response
// leave these functions only inside the authenticate message.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace Ntlm {

// The negotiate flags the kit asks for: names in Unicode (OEM when the
// server has only that), the server's target, NTLM with extended session
// security. No signing or sealing: SMTP uses NTLM for the login alone.
enum : quint32 {
    NegotiateUnicode = 0x00000001,
    NegotiateOem = 0x00000002,
    RequestTarget = 0x00000004,
    NegotiateNtlm = 0x00000200,
    NegotiateAlwaysSign = 0x00008000,
    NegotiateExtendedSessionSecurity = 0x00080000,
    NegotiateTargetInfo = 0x00800000,
};
constexpr quint32 OfferedFlags = NegotiateUnicode | NegotiateOem | RequestTarget | NegotiateNtlm |
                                 NegotiateAlwaysSign | NegotiateExtendedSessionSecurity;

// What the kit takes from a server's challenge message.
struct Challenge {
    quint32 Flags = 0;
    QByteArray ServerChallenge;  // 8 bytes
    QByteArray TargetInfo;       // the server's attribute-value pairs, as sent
    QByteArray Timestamp;        // its 8-byte time stamp pair, empty when it sent none
};

QByteArray NegotiateMessage();

// False when message is not a challenge: no signature, another type, a
// field or pair that points past the message.
bool ReadChallenge(const QByteArray& message, Challenge& challenge);

// NTOWFv2: HMAC-MD5 keyed with MD4(UTF-16LE(password)) over
// UTF-16LE(upper-case user + domain).
QByteArray NtOwfV2(const QString& user, const QString& domain, const QString& password);

// The NTLMv2 response: NTProofStr (HMAC-MD5 under the key over the server's
// challenge and the blob) followed by the blob (time, client challenge and
// the server's target information).
QByteArray NtV2Response(const QByteArray& key, const Challenge& challenge, const QByteArray& clientChallenge,
                        const QByteArray& time);

// The authenticate message for user in domain. fileTime (100 ns since
// 1601) is used when the server sent no time stamp of its own. Empty when
// a name or the response is too long for the message's 16-bit lengths.
QByteArray AuthenticateMessage(const Challenge& challenge, const QString& user, const QString& domain,
                               const QString& password, const QByteArray& clientChallenge, quint64 fileTime);

// A login "DOMAIN\user" names its domain; any other is the user alone.
void SplitLogin(const QString& login, QString& user, QString& domain);

QByteArray RandomClientChallenge();
quint64 FileTimeNow();

}  // namespace Ntlm
