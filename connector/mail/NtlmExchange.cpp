#include "connector/mail/NtlmExchange.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace {

const QByteArray Signature("NTLMSSP\0", 8);
constexpr quint32 NegotiateType = 1;
constexpr quint32 ChallengeType = 2;
constexpr quint32 AuthenticateType = 3;
constexpr quint16 AvEol = 0;
constexpr quint16 AvTimestamp = 7;
// The authenticate message's fixed part: signature, type, six field
// headers and the flags; the names and responses follow it.
constexpr qsizetype AuthenticateHeader = 64;

void putU16(QByteArray& out, quint16 v)
{
    out += char(v & 0xff);
    out += char(v >> 8);
}

void putU32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xff);
}

quint32 u16At(const QByteArray& in, qsizetype at)
{
    return quint32(quint8(in.at(at))) | quint32(quint8(in.at(at + 1))) << 8;
}

quint32 u32At(const QByteArray& in, qsizetype at) { return u16At(in, at) | u16At(in, at + 2) << 16; }

QByteArray utf16le(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const QChar c : text)
        putU16(out, c.unicode());
    return out;
}

QByteArray hmacMd5(const QByteArray& key, const QByteArray& data)
{
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Md5);
}

// A field header (length, the same as its room, offset) of a payload piece
// placed at offset.
void putField(QByteArray& out, qsizetype length, qsizetype offset)
{
    putU16(out, quint16(length));
    putU16(out, quint16(length));
    putU32(out, quint32(offset));
}

// The bytes a field header at `at` points to; false when they lie outside
// the message.
bool fieldAt(const QByteArray& in, qsizetype at, QByteArray& out)
{
    const qint64 length = u16At(in, at);
    const qint64 offset = u32At(in, at + 4);
    if (offset + length > in.size())
        return false;
    out = in.mid(qsizetype(offset), qsizetype(length));
    return true;
}

// Walks the attribute-value pairs up to their end marker; false when one
// runs past the list or the marker is missing.
bool readTargetInfo(const QByteArray& info, QByteArray& timestamp)
{
    qsizetype at = 0;
    while (at + 4 <= info.size()) {
        const quint32 id = u16At(info, at);
        const qsizetype length = qsizetype(u16At(info, at + 2));
        if (id == AvEol)
            return true;
        if (at + 4 + length > info.size())
            return false;
        if (id == AvTimestamp && length == 8)
            timestamp = info.mid(at + 4, 8);
        at += 4 + length;
    }
    return false;
}

}  // namespace

namespace Ntlm {

QByteArray NegotiateMessage()
{
    // No domain or workstation: the server learns the names from the
    // authenticate message.
    QByteArray out = Signature;
    putU32(out, NegotiateType);
    putU32(out, OfferedFlags);
    putField(out, 0, 0);
    putField(out, 0, 0);
    return out;
}

bool ReadChallenge(const QByteArray& message, Challenge& challenge)
{
    // Signature, type, target name field, flags and the server challenge.
    if (message.size() < 32 || !message.startsWith(Signature) || u32At(message, 8) != ChallengeType)
        return false;
    challenge = Challenge();
    challenge.Flags = u32At(message, 20);
    challenge.ServerChallenge = message.mid(24, 8);
    // Target information follows the reserved bytes; a short message from a
    // server of the older form has none.
    if (message.size() >= 48 && (challenge.Flags & NegotiateTargetInfo)) {
        if (!fieldAt(message, 40, challenge.TargetInfo))
            return false;
        if (!challenge.TargetInfo.isEmpty() && !readTargetInfo(challenge.TargetInfo, challenge.Timestamp))
            return false;
    }
    return true;
}

QByteArray NtOwfV2(const QString& user, const QString& domain, const QString& password)
{
    const QByteArray ntHash = QCryptographicHash::hash(utf16le(password), QCryptographicHash::Md4);
    return hmacMd5(ntHash, utf16le(user.toUpper() + domain));
}

QByteArray NtV2Response(const QByteArray& key, const Challenge& challenge, const QByteArray& clientChallenge,
                        const QByteArray& time)
{
    QByteArray blob;
    blob += char(1);  // response version
    blob += char(1);  // highest version understood
    blob += QByteArray(6, '\0');
    blob += time;
    blob += clientChallenge;
    blob += QByteArray(4, '\0');
    blob += challenge.TargetInfo;
    blob += QByteArray(4, '\0');
    return hmacMd5(key, challenge.ServerChallenge + blob) + blob;
}

QByteArray AuthenticateMessage(const Challenge& challenge, const QString& user, const QString& domain,
                               const QString& password, const QByteArray& clientChallenge, quint64 fileTime)
{
    const QByteArray key = NtOwfV2(user, domain, password);
    QByteArray time = challenge.Timestamp;
    if (time.isEmpty())
        for (int i = 0; i < 8; ++i)
            time += char((fileTime >> (8 * i)) & 0xff);
    const QByteArray nt = NtV2Response(key, challenge, clientChallenge, time);
    // With the server's own time stamp the LMv2 answer is left out (zeros),
    // as a server that sends one expects; otherwise LMv2 under the same key.
    const QByteArray lm = challenge.Timestamp.isEmpty()
                              ? hmacMd5(key, challenge.ServerChallenge + clientChallenge) + clientChallenge
                              : QByteArray(24, '\0');
    const bool unicode = challenge.Flags & NegotiateUnicode;
    const auto name = [unicode](const QString& text) { return unicode ? utf16le(text) : text.toLatin1(); };
    const QByteArray domainName = name(domain);
    const QByteArray userName = name(user);
    const QByteArray workstation;
    const quint32 flags =
        (challenge.Flags & OfferedFlags & ~(unicode ? NegotiateOem : NegotiateUnicode)) | NegotiateNtlm;

    // Each field's length has 16 bits: a server whose target information
    // would push the response past that gets no answer.
    for (const QByteArray* piece : {&nt, &domainName, &userName})
        if (piece->size() > 0xffff)
            return QByteArray();

    QByteArray out = Signature;
    putU32(out, AuthenticateType);
    qsizetype at = AuthenticateHeader;
    for (const QByteArray* piece : {&lm, &nt, &domainName, &userName, &workstation}) {
        putField(out, piece->size(), at);
        at += piece->size();
    }
    putField(out, 0, at);  // no session key: nothing is signed or sealed
    putU32(out, flags);
    out += lm + nt + domainName + userName + workstation;
    return out;
}

void SplitLogin(const QString& login, QString& user, QString& domain)
{
    const qsizetype slash = login.indexOf(QLatin1Char('\\'));
    if (slash < 0) {
        user = login;
        domain.clear();
        return;
    }
    domain = login.left(slash);
    user = login.mid(slash + 1);
}

QByteArray RandomClientChallenge()
{
    QByteArray out;
    putU32(out, QRandomGenerator::system()->generate());
    putU32(out, QRandomGenerator::system()->generate());
    return out;
}

quint64 FileTimeNow()
{
    // 100 ns steps since 1601-01-01; the Unix epoch is 11644473600 s later.
    return quint64(QDateTime::currentMSecsSinceEpoch()) * 10000ULL + 116444736000000000ULL;
}

}  // namespace Ntlm
