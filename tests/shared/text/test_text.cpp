/*
 * Checks the text helpers one by one, mostly through tables of input and expected output. The
 * helpers fold and strip characters, normalize line ends and blanks, split at a delimiter, and
 * convert to and from escaped, hexadecimal and length-prefixed forms. Forms with a reverse are
 * checked both ways. Some helpers change the caller's variable as well as returning the result,
 * and the tests check both.
 */
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonText.h"

#include "support/ZlTest.h"

#include <ostream>

// Readable failures: texts print as UTF-8.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace mdlZLCommon;

namespace {

// Builds a one-character text from a Windows-1252 code, so rows can name upper-half characters by
// number: 233 is é, 128 the euro sign.
QString code(int c) { return QString(Cp1252::charOf(static_cast<unsigned char>(c))); }

}  // namespace

TEST(TextHelpers, FoldToAscii)
{
    struct Case { int code; char folded; };
    // 129 has no character in Windows-1252 and folds to a blank; the others fold to one
    // similar-looking ASCII character, so the length stays the same.
    const Case cases[] = {
        {232, 'e'}, {251, 'u'}, {128, 'E'}, {150, '-'}, {147, '"'}, {148, '"'},
        {129, ' '}, {223, 'B'}, {255, 'y'}, {166, '|'}, {152, '~'}, {191, '?'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FoldToAscii(code(c.code)), QString(QLatin1Char(c.folded))) << c.code;

    QString ascii;
    for (int i = 0; i < 128; ++i)
        ascii.append(QChar(i));
    // All 128 ASCII codes, control characters included, pass through unchanged.
    EXPECT_EQ(FoldToAscii(ascii), ascii);

    // Only the code page's upper half has look-alikes: a letter it lacks
    // stays as written.
    EXPECT_EQ(FoldToAscii(QString::fromUtf8("Störung – Σφάλμα, Ошибка, 失敗 \xF0\x9F\x94\xA5")),
              QString::fromUtf8("Storung - Σφάλμα, Ошибка, 失敗 \xF0\x9F\x94\xA5"));

    // In place: the caller's variable changes too.
    QString t = QStringLiteral("caf\u00E9 \u201Cq\u201D");
    EXPECT_EQ(FoldToAscii(t), QStringLiteral("cafe \"q\""));
    EXPECT_EQ(t, QStringLiteral("cafe \"q\""));
}

TEST(TextHelpers, StripNonPrintable)
{
    struct Case { QString in; QString out; };
    // Blanks, tabs and line ends next to each other become one blank, and those at the ends go:
    // "A", blank, CR, LF, "B" gives "A B". A character above ASCII is dropped without leaving a
    // blank.
    const Case cases[] = {
        {"A\r\nB", "A B"},
        {"A \r\nB", "A B"},
        {"\r\nA", "A"},
        {"caf" + code(233), "caf"},
        {"a\tb\t\tc ", "a b c"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripNonPrintable(c.in), c.out) << c.in.toStdString();
}

TEST(TextHelpers, NormalizeCrLfBlankCharsTrimAndCollapse)
{
    // A lone CR or LF becomes CR LF and an existing pair stays one line end. LF followed by CR is
    // no pair, so "d\n\re" gets two line ends.
    EXPECT_EQ(NormalizeCrLf(QStringLiteral("a\r\nb\nc\rd\n\re")), QStringLiteral("a\r\nb\r\nc\r\nd\r\n\r\ne"));
    // The listed characters are compared exactly: "c" in the list leaves "C" alone.
    EXPECT_EQ(BlankChars("a,b;C", ",;c"), "a b C");
    EXPECT_EQ(BlankChars("a,b", ""), "a,b");
    EXPECT_EQ(TrimWhitespace(QStringLiteral(" \t\r\nab c\n ")), "ab c");
    // Blanks only: a tab, a line end or a NUL at an end is text.
    for (const auto& [in, out] : std::initializer_list<std::pair<QString, QString>>{
             {QStringLiteral("  ab c  "), QStringLiteral("ab c")},
             {QStringLiteral("\tab \n"), QStringLiteral("\tab \n")},
             {QString(QChar(0)) + QStringLiteral(" a "), QString(QChar(0)) + QStringLiteral(" a")},
             {QStringLiteral("   "), QString()},
             {QString(), QString()}})
        EXPECT_EQ(TrimBlanks(in), out) << in.toStdString();
    EXPECT_EQ(CollapseSpaces(QStringLiteral("a     b  c")), "a b c");
    // Pads with zeros on the left up to two characters and does not shorten longer text.
    EXPECT_EQ(Pad2(QStringLiteral("7")), "07");
    EXPECT_EQ(Pad2(QStringLiteral("")), "00");
    EXPECT_EQ(Pad2(QStringLiteral("123")), "123");
}

TEST(TextHelpers, TextBeforeAndAfter)
{
    struct Case { const char* text; const char* delim; bool fromEnd; const char* before; const char* after; };
    // DEF is the fallback for a missing delimiter, but it also appears at the edges. Searching
    // from the front, a one-character delimiter ending the text gives DEF after it; searching from
    // the end, a delimiter starting the text gives DEF before it. The opposite direction gives
    // empty text in both cases.
    const Case cases[] = {
        {"name=value", "=", false, "name", "value"},
        {"a.b.c", ".", false, "a", "b.c"},
        {"a.b.c", ".", true, "a.b", "c"},
        {"=value", "=", false, "", "value"},
        {"=value", "=", true, "DEF", "value"},
        {"value=", "=", false, "value", "DEF"},
        {"value=", "=", true, "value", ""},
        {"plain", "=", false, "DEF", "DEF"},
        {"plain", "=", true, "DEF", "DEF"},
        {"", "=", true, "DEF", "DEF"},
        {"a::b::c", "::", true, "a::b", "c"},
        {"ab::", "::", false, "ab", ""},  // a longer delimiter ending the text
        {"A.b", "a", false, "DEF", "DEF"},  // exact comparison
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextBefore(c.text, c.delim, "DEF", c.fromEnd), QString(c.before)) << c.text << " " << c.fromEnd;
        EXPECT_EQ(TextAfter(c.text, c.delim, "DEF", c.fromEnd), QString(c.after)) << c.text << " " << c.fromEnd;
    }
}

TEST(TextHelpers, EscapeForm)
{
    struct Case { QString plain; QString escaped; };
    // The escape is a backslash and the code as three decimal digits, not octal: "/" is 47, so
    // \047. The backslash itself becomes \092, so a literal backslash followed by digits cannot be
    // mistaken for an escape when read back.
    const Case cases[] = {
        {"\r\n", "\\013\\010"},
        {"a/b", "a\\047b"},
        {"\t", "\\009"},
        {"C:\\Out", "C:\\092Out"},
        {"say \"hi\"", "say \\034hi\\034"},
        {code(233) + code(128), "\\233\\128"},
        {QString(QChar(0)) + "~" + QChar(127), "\\000~\\127"},
        {"plain text", "plain text"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeText(c.plain), c.escaped) << c.plain.toStdString();
        EXPECT_EQ(UnescapeText(c.escaped), c.plain) << c.escaped.toStdString();
    }
    EXPECT_EQ(EscapeText(VbValue::Null()), "");
    EXPECT_EQ(EscapeText(VbValue()), "");
    EXPECT_EQ(EscapeText(VbValue(qint32(42))), "42");
    EXPECT_EQ(EscapeText(VbValue(true)), "True");
    // Characters the code page cannot hold stay as they are and read back.
    EXPECT_EQ(UnescapeText(EscapeText(QStringLiteral("x\u4E2D/"))), QStringLiteral("x\u4E2D/"));
}

TEST(TextHelpers, UnescapeEdgeCases)
{
    struct Case { QString in; QString out; };
    // Exactly three digits are read, so \0651 is code 65 followed by the text "1". A sequence that
    // fails leaves its backslash in place and reading goes on, which is why \256\065 still ends in
    // "A".
    const Case cases[] = {
        {"\\065\\066", "AB"},
        {"\\\\065", "\\A"},       // the produced backslash is not read again
        {"ab\\06", "ab\\06"},     // fewer than three characters after it
        {"\\x65", "\\x65"},
        {"C:\\Out\\", "C:\\Out\\"},
        {"\\256\\065", "\\256A"}, // above 255: left as text
        {"\\999", "\\999"},
        {"\\0651", "A1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnescapeText(c.in), c.out) << c.in.toStdString();
    QString t = QStringLiteral("\\065");
    // The result is ignored on purpose: the variable itself must have changed.
    UnescapeText(t);
    EXPECT_EQ(t, "A");
}

TEST(TextHelpers, HexAndPascalForms)
{
    EXPECT_EQ(TextToHex(QStringLiteral("AB")), "4142");
    EXPECT_EQ(TextToHex(QStringLiteral("\n")), "0A");
    // Two digits for each code page byte, zeros included: é is E9, the euro sign 80, NUL 00.
    EXPECT_EQ(TextToHex(code(233) + code(128) + QChar(0)), "E98000");
    EXPECT_EQ(TextToHex(QString()), "");
    // A number is turned into its text first: 7 becomes "7", whose code is hexadecimal 37.
    EXPECT_EQ(TextToHex(VbValue(qint32(7))), "37");

    EXPECT_EQ(ToPascalString("abc"), QString(QChar(3)) + "abc");
    EXPECT_EQ(ToPascalString(""), QString(QChar(0)));
    const QString long200(200, 'x');
    EXPECT_EQ(FromPascalString(ToPascalString(long200)), long200);
    // The leading length is stored as the code page's character for that number, so a length of
    // 128 appears as the euro sign rather than as U+0080.
    EXPECT_EQ(ToPascalString(QString(128, 'y')).at(0), Cp1252::charOf(128));
    // A length beyond the text yields what is there; a shorter one, as in the next check, cuts the
    // rest off.
    EXPECT_EQ(FromPascalString(QString(QChar(5)) + "ab"), "ab");
    EXPECT_EQ(FromPascalString(QString(QChar(2)) + "abcd"), "ab");
    EXPECT_EQ(FromPascalString(""), "");
    try {
        // One length character holds at most 255, so 256 characters raise error 5 instead of
        // wrapping to 0.
        ToPascalString(QString(256, 'z'));
        FAIL() << "no error for 256 characters";
    } catch (const ZlError& e) {
        EXPECT_EQ(e.number, 5);
    }
}

TEST(TextHelpers, TrimNonPrintableAndStripQuotes)
{
    struct Case { QString in; QString trimmed; };
    // Codes 160, 233 and 255 are trimmed at the ends, while 127 counts as printable here and
    // stays.
    const Case cases[] = {
        {"  abc\r\n", "abc"},
        {"     ", ""},
        {"abc" + code(233), "abc"},
        {"abc" + QString(QChar(127)), "abc" + QString(QChar(127))},
        {code(160) + "x" + code(255), "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrimNonPrintable(c.in), c.trimmed) << c.in.toStdString();
    EXPECT_EQ(RTrimNonPrintable(QStringLiteral(" a ")), " a");
    EXPECT_EQ(LTrimNonPrintable(QStringLiteral(" a ")), "a ");

    // One quote goes from each end whatever its kind, so the two need not match. A lone quote
    // leaves nothing, and a quote inside the text stays.
    EXPECT_EQ(StripQuotes(QStringLiteral("'abc\"")), "abc");
    EXPECT_EQ(StripQuotes(QStringLiteral("'")), "");
    EXPECT_EQ(StripQuotes(QStringLiteral("")), "");
    EXPECT_EQ(StripQuotes(QStringLiteral("a'b")), "a'b");
    EXPECT_EQ(DoubleQuotes("O'Brien's"), "O''Brien''s");
    EXPECT_EQ(StrFromAnsiPtr("caf\xE9"), QStringLiteral("caf\u00E9"));
    EXPECT_EQ(StrFromAnsiPtr(nullptr), "");
}
