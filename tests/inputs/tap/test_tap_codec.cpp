// The receiving side's pure parts: ParseBlock2 on the published vectors
// (sum 379 gives "17;"), continued and middle blocks, bad checksums and
// malformed blocks; the shared escape and its inverse; the ahm ranges as
// digit strings of any length; the port definition and the line kind.
#include "inputs/tap/TapLine.h"
#include "inputs/tap/TapPages.h"
#include "inputs/tap/TapReceiver.h"
#include "shared/text/TapCodec.h"

#include <gtest/gtest.h>

namespace {

using namespace ZLGTap;

// A block as a caller sends it: STX, body, terminator, three checksum characters, CR. The sum
// covers the STX and the terminator as well, so it is taken over part and not over body.
QByteArray block(const QByteArray& body, char terminator)
{
    const QByteArray part = QByteArray(1, 2) + body + terminator;
    return part + TapCodec::Checksum(part) + '\r';
}

TEST(TapBlock, ParseTable)
{
    // The bytes add up to 379 = 1*256 + 7*16 + 11. Each hex digit is sent as 0x30 plus its value,
    // so 11 becomes 0x3B, the semicolon.
    EXPECT_EQ(TapCodec::Checksum(QByteArray("\002" "123\rABC\r\003")), QByteArray("17;"));
    // Terminator 31 (US) leaves the page open, 3 (ETX) and 23 (ETB) complete a block. A lone
    // field, as in CCC, is returned as both id and text. The form is judged before the sum: the
    // block with 000 has a wrong checksum too (its bytes give 036), yet counts as malformed.
    const struct {
        QByteArray raw;
        BlockResult result;
        QByteArray id;
        QByteArray text;
    } cases[] = {
        {QByteArray("\002" "123\rABC\r\003" "17;\r"), BlockComplete, "123", "ABC\r"},
        {block("123\rAAA", 31), BlockContinued, "123", "AAA"},
        {block("BBB", 31), BlockContinued, "", "BBB"},
        {block("CCC\r", 3), BlockComplete, "CCC", "CCC"},
        {block("1\rx\r", 23), BlockComplete, "1", "x\r"},
        {QByteArray("\002" "123\rABC\r\003" "17:\r"), BlockBadChecksum, "", ""},
        {QByteArray("\002" "123\rABC\r\003" "17;"), BlockMalformed, "", ""},
        {QByteArray("\002" "1\003" "000\r"), BlockMalformed, "", ""},
        {QByteArray("123\rABC\r\003" "17;\r"), BlockMalformed, "", ""},
        {QByteArray("\002" "123\rABC\r\003" "17\r"), BlockMalformed, "", ""},
    };
    for (const auto& c : cases) {
        // Preset to a value no case expects, so a rejected block passes only if ParseBlock2 clears
        // both outputs.
        QByteArray id = "x", text = "x";
        EXPECT_EQ(ParseBlock2(c.raw, id, text), c.result) << c.raw.toHex().constData();
        EXPECT_EQ(id, c.id) << c.raw.toHex().constData();
        EXPECT_EQ(text, c.text) << c.raw.toHex().constData();
    }
}

TEST(TapBlock, EscapeAndUnescape)
{
    // A control character becomes SUB and the character 0x40 above it: tab (9) turns into I
    // (0x49), 1 into A. SUB itself passes unchanged. The literals are split because a following c
    // would be read as part of the hex escape.
    const QByteArray raw("a\tb\x01" "c\x1a");
    EXPECT_EQ(TapCodec::Escape(raw), QByteArray("a\x1aIb\x1a" "Ac\x1a"));
    EXPECT_EQ(TapCodec::Unescape(TapCodec::Escape("a\tb\x01" "c")), QByteArray("a\tb\x01" "c"));
    // A SUB that escapes nothing, a trailing one too, stays.
    EXPECT_EQ(TapCodec::Unescape("x\x1a" "z\x1a"), QByteArray("x\x1a" "z\x1a"));
}

TEST(TapPagesMap, AhmRanges)
{
    // The part before the digits must match exactly, case included, so a150 and X5500 fall
    // outside. Leading zeros don't count: 150 lies within 0100 to 0199.
    const struct {
        const char* first;
        const char* last;
        const char* id;
        bool in;
    } cases[] = {
        {"A100", "A199", "A100", true},  {"A100", "A199", "A150", true},  {"A100", "A199", "A199", true},
        {"A100", "A199", "A200", false}, {"A100", "A199", "B150", false}, {"A100", "A199", "a150", false},
        {"5000", "5999", "5500", true},  {"5000", "5999", "X5500", false}, {"*", "*", "anything", true},
        // Digit strings longer than any number type: compared as strings.
        {"100000000000000000000", "199999999999999999999", "150000000000000000000", true},
        {"100000000000000000000", "199999999999999999999", "250000000000000000000", false},
        {"0100", "0199", "150", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InAhmRange(QLatin1String(c.first), QLatin1String(c.last), QLatin1String(c.id)), c.in)
            << c.first << " " << c.last << " " << c.id;
}

TEST(TapLineKind, DefinitionAndInitString)
{
    EXPECT_EQ(TapLine::PortDefinition(QStringLiteral("1200,e,7,1")), QStringLiteral("baud=1200 parity=e data=7 stop=1"));
    // The word is found anywhere in the init string and in either case; the nd form sets both
    // flags, as it is a direct line too.
    const struct {
        const char* init;
        bool direct;
        bool nd;
    } cases[] = {{"ATS0=1", false, false}, {"direct", true, false}, {"DIRECTND", true, true}, {"x direct y", true, false}};
    for (const auto& c : cases) {
        TapState s;
        s.vedezo_init_string = QLatin1String(c.init);
        s.DeriveLineKind();
        EXPECT_EQ(s.DirectLine, c.direct) << c.init;
        EXPECT_EQ(s.DirectNoDisconnect, c.nd) << c.init;
    }
}

}  // namespace
