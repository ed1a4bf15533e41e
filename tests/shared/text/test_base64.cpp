/*
 * Checks the Base64 routines in both directions: known pairs of every padding length, all 256 code
 * page bytes, and input with line ends, stray characters or an incomplete group.
 */
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonBase64.h"

#include "support/ZlTest.h"

#include <ostream>

// Readable failures: texts print as UTF-8.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace mdlZLCommon;

TEST(Base64, StandardFormsOfEveryLength)
{
    // RFC 4648 section 10.
    struct Case { const char* plain; int size; const char* encoded; };
    const Case cases[] = {
        {"", 0, ""}, {"f", 1, "Zg=="}, {"fo", 2, "Zm8="}, {"foo", 3, "Zm9v"},
        {"foob", 4, "Zm9vYg=="}, {"fooba", 5, "Zm9vYmE="}, {"foobar", 6, "Zm9vYmFy"},
        {"\0user\0pass", 10, "AHVzZXIAcGFzcw=="},
    };
    for (const auto& c : cases) {
        // The size is passed because the last case holds NUL characters; measured as a C string,
        // "\0user\0pass" would end before its first letter.
        const QString plain = QString::fromLatin1(c.plain, c.size);
        EXPECT_EQ(Base64Encode(plain), c.encoded) << c.encoded;
        EXPECT_EQ(Base64Decode(c.encoded), plain) << c.encoded;
    }
}

TEST(Base64, OneLineAndEveryByte)
{
    // 100 bytes make 34 groups of three, the last one padded, and 34 * 4 is 136: a line break
    // anywhere would make the text longer.
    const QString encoded = Base64Encode(QString(100, 'x'));
    EXPECT_EQ(encoded.size(), 136);
    EXPECT_FALSE(encoded.contains('\n'));

    QString all;
    for (int i = 0; i < 256; ++i)
        all.append(Cp1252::charOf(static_cast<unsigned char>(i)));
    EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
    // Qt's own encoder, fed the same code page bytes, is an independent check that a round trip
    // alone would not give.
    EXPECT_EQ(Base64Encode(all),
              QString::fromLatin1(Cp1252::fromUnicode(all).toBase64()));
    EXPECT_EQ(Base64Decode(Base64Encode(QString(Cp1252::charOf(233)))), QString(Cp1252::charOf(233)));
}

TEST(Base64, DecodingSkipsAndDrops)
{
    struct Case { const char* encoded; const char* plain; };
    // Characters outside the alphabet are skipped even within a group, as in "Zm 9v", and padding
    // ends a group but not the text.
    const Case cases[] = {
        {"Zg==\r\nZm8=", "ffo"},       // padded groups one after the other
        {"Zm9v\r\nYmFy", "foobar"},
        {"Zm9vYg", "foo"},             // incomplete last group dropped
        {"", ""},
        {"!!!***", ""},
        {"Zm 9v", "foo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Base64Decode(c.encoded), QString(c.plain)) << c.encoded;
    EXPECT_EQ(DecodeBase64("Zm9v\r\nYmFy"), "foobar");
    EXPECT_EQ(EncodeBase64("foobar"), "Zm9vYmFy");
}
