// The NTLMSSP messages of AUTH NTLM: the NTLMv2 answer checked against the
// worked example of the protocol's definition (user "User" of "Domain",
// password "Password", server challenge 0123456789abcdef, client challenge
// eight 0xaa, time 0), the fields of the authenticate message read back
// from their headers, and challenges that must not be read.
#include "connector/mail/NtlmExchange.h"

#include <gtest/gtest.h>

namespace {

QByteArray u16(const QString& text)
{
    QByteArray out;
    for (const QChar c : text) {
        out += char(c.unicode() & 0xff);
        out += char(c.unicode() >> 8);
    }
    return out;
}

QByteArray le16(quint32 v) { return QByteArray(1, char(v & 0xff)) + char((v >> 8) & 0xff); }
QByteArray le32(quint32 v) { return le16(v & 0xffff) + le16(v >> 16); }

QByteArray pair(quint16 id, const QByteArray& value) { return le16(id) + le16(quint16(value.size())) + value; }
const QByteArray Eol = pair(0, {});

// A challenge message: no target name, info right after the fixed part
// unless infoOffset says otherwise.
QByteArray challenge(quint32 flags, const QByteArray& info, qint64 infoOffset = 48)
{
    return QByteArray("NTLMSSP\0", 8) + le32(2) + le16(0) + le16(0) + le32(48) + le32(flags) +
           QByteArray::fromHex("0123456789abcdef") + QByteArray(8, '\0') + le16(quint16(info.size())) +
           le16(quint16(info.size())) + le32(quint32(infoOffset)) + info;
}

// The bytes the field header at `at` of a message points to.
QByteArray field(const QByteArray& message, int at)
{
    const auto u = [&](int i) { return quint32(quint8(message.at(i))); };
    const quint32 length = u(at) | u(at + 1) << 8;
    const quint32 offset = u(at + 4) | u(at + 5) << 8 | u(at + 6) << 16 | u(at + 7) << 24;
    return message.mid(qsizetype(offset), qsizetype(length));
}

quint32 flagsOf(const QByteArray& message)
{
    return quint32(quint8(message.at(60))) | quint32(quint8(message.at(61))) << 8;
}

const quint32 ServerFlags = Ntlm::NegotiateUnicode | Ntlm::NegotiateNtlm | Ntlm::NegotiateTargetInfo;
const QByteArray ExampleInfo = pair(2, u16("Domain")) + pair(1, u16("Server")) + Eol;
const QByteArray ClientChallenge(8, char(0xaa));

}  // namespace

TEST(NtlmMessages, AnswerMatchesTheWorkedExample)
{
    Ntlm::Challenge c;
    ASSERT_TRUE(Ntlm::ReadChallenge(challenge(ServerFlags, ExampleInfo), c));
    EXPECT_EQ(c.ServerChallenge.toHex(), "0123456789abcdef");
    EXPECT_EQ(c.TargetInfo, ExampleInfo);
    EXPECT_TRUE(c.Timestamp.isEmpty());
    EXPECT_EQ(Ntlm::NtOwfV2("User", "Domain", "Password").toHex(), "0c868a403bfd7a93a3001ef22ef02e3f");
    // The user is upper-cased before the hash, the domain is not.
    EXPECT_EQ(Ntlm::NtOwfV2("user", "Domain", "Password"), Ntlm::NtOwfV2("User", "Domain", "Password"));
    EXPECT_NE(Ntlm::NtOwfV2("User", "DOMAIN", "Password"), Ntlm::NtOwfV2("User", "Domain", "Password"));

    const QByteArray message = Ntlm::AuthenticateMessage(c, "User", "Domain", "Password", ClientChallenge, 0);
    ASSERT_GE(message.size(), 64);
    EXPECT_TRUE(message.startsWith(QByteArray("NTLMSSP\0\3\0\0\0", 12)));
    EXPECT_EQ(field(message, 12).toHex(), "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa");  // LMv2
    const QByteArray nt = field(message, 20);
    EXPECT_EQ(nt.left(16).toHex(), "68cd0ab851e51c96aabc927bebef6a1c");  // NTProofStr
    EXPECT_EQ(nt.mid(16), QByteArray::fromHex("0101000000000000") + QByteArray(8, '\0') + ClientChallenge +
                              QByteArray(4, '\0') + ExampleInfo + QByteArray(4, '\0'));
    EXPECT_EQ(field(message, 28), u16("Domain"));
    EXPECT_EQ(field(message, 36), u16("User"));
    EXPECT_TRUE(field(message, 44).isEmpty());  // workstation
    EXPECT_TRUE(field(message, 52).isEmpty());  // no session key
    EXPECT_EQ(flagsOf(message) & (Ntlm::NegotiateUnicode | Ntlm::NegotiateOem | Ntlm::NegotiateNtlm),
              Ntlm::NegotiateUnicode | Ntlm::NegotiateNtlm);
    EXPECT_FALSE(message.contains(u16("Password")));
    EXPECT_FALSE(message.contains(Ntlm::NtOwfV2("User", "Domain", "Password")));
}

// A server that sends its time: the blob carries that time and the LMv2
// answer is zeros; a server without Unicode gets the names in OEM form.
TEST(NtlmMessages, ServerTimeAndOemNames)
{
    const QByteArray time = QByteArray::fromHex("0090d336b734c301");
    Ntlm::Challenge c;
    ASSERT_TRUE(Ntlm::ReadChallenge(
        challenge(Ntlm::NegotiateOem | Ntlm::NegotiateNtlm | Ntlm::NegotiateTargetInfo, pair(7, time) + Eol), c));
    EXPECT_EQ(c.Timestamp, time);
    const QByteArray message = Ntlm::AuthenticateMessage(c, "svc", "EXAMPLE", "pw", ClientChallenge, 0);
    EXPECT_EQ(field(message, 12), QByteArray(24, '\0'));
    EXPECT_EQ(field(message, 20).mid(16 + 8, 8), time);
    EXPECT_EQ(field(message, 28), "EXAMPLE");
    EXPECT_EQ(field(message, 36), "svc");
    EXPECT_EQ(flagsOf(message) & (Ntlm::NegotiateUnicode | Ntlm::NegotiateOem), Ntlm::NegotiateOem);
}

TEST(NtlmMessages, NegotiateAndLogins)
{
    const QByteArray negotiate = Ntlm::NegotiateMessage();
    EXPECT_EQ(negotiate.toBase64().left(16), "TlRMTVNTUAABAAAA");
    EXPECT_EQ(negotiate.size(), 32);

    struct Case {
        const char* login;
        const char* user;
        const char* domain;
    };
    const Case cases[] = {
        {"EXAMPLE\\svc", "svc", "EXAMPLE"},
        {"svc", "svc", ""},
        {"svc@example.test", "svc@example.test", ""},
        {"A\\B\\c", "B\\c", "A"},
    };
    for (const Case& c : cases) {
        QString user = "old", domain = "old";
        Ntlm::SplitLogin(c.login, user, domain);
        EXPECT_EQ(user, c.user) << c.login;
        EXPECT_EQ(domain, c.domain) << c.login;
    }
}

TEST(NtlmMessages, ChallengesThatAreNotRead)
{
    struct Case {
        const char* what;
        QByteArray message;
        bool read;
    };
    QByteArray wrongType = challenge(ServerFlags, ExampleInfo);
    wrongType[8] = 1;
    QByteArray wrongSignature = challenge(ServerFlags, ExampleInfo);
    wrongSignature[0] = 'X';
    const Case cases[] = {
        {"the example", challenge(ServerFlags, ExampleInfo), true},
        {"the older short form", challenge(ServerFlags, {}).left(32), true},
        {"no target information flag", challenge(Ntlm::NegotiateUnicode, QByteArray(3, 'x')), true},
        {"too short", challenge(ServerFlags, ExampleInfo).left(31), false},
        {"another type", wrongType, false},
        {"another signature", wrongSignature, false},
        {"information past the end", challenge(ServerFlags, ExampleInfo, 60), false},
        {"offset far out", challenge(ServerFlags, ExampleInfo, 0xfffffff0LL), false},
        {"a pair past the list", challenge(ServerFlags, le16(1) + le16(40) + u16("Server")), false},
        {"no end marker", challenge(ServerFlags, pair(1, u16("Server"))), false},
    };
    for (const Case& c : cases) {
        Ntlm::Challenge out;
        EXPECT_EQ(Ntlm::ReadChallenge(c.message, out), c.read) << c.what;
    }
    // Target information so long that the response would not fit its
    // 16-bit length is read, but not answered.
    Ntlm::Challenge huge;
    ASSERT_TRUE(Ntlm::ReadChallenge(challenge(ServerFlags, pair(5, QByteArray(65500, 'x')) + Eol), huge));
    EXPECT_TRUE(Ntlm::AuthenticateMessage(huge, "svc", "", "pw", ClientChallenge, 0).isEmpty());
}
