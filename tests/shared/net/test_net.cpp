/*
 * Feeds fixed texts to the address and host name helpers and compares the results, largely from
 * tables whose rows pair an input with what must come back. Unusable input has to give false or an
 * empty text. The tests share no state and can run in any order; the last two also depend on the
 * machine's name resolution, host name and user.
 */
#include "shared/net/mdlZLCommonNet.h"

#include "support/ZlTest.h"

#include <ostream>

// Readable failures: texts print as UTF-8.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

#include <QtEndian>

using namespace mdlZLCommon;

TEST(NetHelpers, IsValidIP)
{
    struct Case { const char* text; bool valid; };
    // Four parts are required, each judged by its leading digits: "255abc" counts as 255 and "a"
    // as 0, yet an empty part is refused. Blanks around the whole are ignored.
    const Case cases[] = {
        {"1.2.3.4", true},
        {"010.001.002.003", true},
        {"a.b.c.d", true},         // every part counts as 0
        {" 10.0.0.1 ", true},
        {"1.2.3", false},
        {"256.1.1.1", false},
        {"1.2.3.4.", false},
        {".12.3.45", false},
        {"1..2.345", false},
        {"1.2.3.4.5.6.7.8.9.10.11.12", false},
        {"1.2.3.", false},
        {"", false},
        {"1.2.3.99999999999999999999", false},  // too large, never an error
        {"12.3.4.255abc", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidIP(QString::fromLatin1(c.text)), c.valid) << c.text;
}

TEST(NetHelpers, AddressParts)
{
    struct Case { const char* address; const char* mailbox; const char* domain; bool validEmail; };
    // The parts have separate limits: "ab@cd" gives a mailbox but no domain. Neither is trimmed,
    // so outer blanks stay.
    const Case cases[] = {
        {"abcd@example.com", "abcd", "example.com", true},
        {"@example.com", "", "", false},
        {"abcd@", "", "", false},
        {"ab@cd", "ab", "", false},       // two characters after the at sign
        {"ab@cde", "ab", "cde", false},   // no "." after the at sign
        {"a@b.cd", "a", "b.cd", true},    // six characters, at second, "." fourth
        {"a@b.c", "a", "b.c", false},     // five characters
        {"a.b@cdef", "a.b", "cdef", false},
        {"  a@b.cd  ", "  a", "b.cd  ", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AddressMailbox(c.address), QString(c.mailbox)) << c.address;
        EXPECT_EQ(AddressDomain(c.address), QString(c.domain)) << c.address;
        EXPECT_EQ(IsValidEmail(c.address), c.validEmail) << c.address;
    }
}

TEST(NetHelpers, NormalizeIPAndIsValidHost)
{
    struct Case { const char* text; const char* normal; };
    const Case cases[] = {
        {"010.001.002.003", "10.1.2.3"},
        {"1.2.3.4", "1.2.3.4"},
        {"1234.1.1.1", ""},
        {"1.2.3.999", ""},
        {"1.2.3", ""},
        {"192.168.100.200", "192.168.100.200"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeIP(c.text), QString(c.normal)) << c.text;

    EXPECT_TRUE(IsValidHost(" mail.example.com "));
    EXPECT_TRUE(IsValidHost("10.0.0.1"));
    // Three numeric parts are not accepted as a host name either.
    EXPECT_FALSE(IsValidHost("10.0.0"));
    EXPECT_FALSE(IsValidHost("   "));
}

TEST(NetHelpers, ResolvesLocalNames)
{
    EXPECT_EQ(GetIPAddress("localhost"), "127.0.0.1");
    EXPECT_EQ(GetIPAddress("10.1.2.3"), "10.1.2.3");
    EXPECT_EQ(GetIPAddress("no-such-host.invalid"), "");
    // IPToText takes the address in network byte order, hence the conversion.
    EXPECT_EQ(IPToText(qToBigEndian(quint32(0x7F000001))), "127.0.0.1");
}

TEST(NetHelpers, MachineNames)
{
    const QString name = GetComputerName();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_LE(name.size(), 31);
    EXPECT_FALSE(name.contains('.'));
    EXPECT_FALSE(GetUserName().isEmpty());
    EXPECT_GT(WindowsVersion(), 5.1);
}
