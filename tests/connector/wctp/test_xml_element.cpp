// The WCTP XML kit without a network: the element writer, the one-element
// reader with its quirks (one dropped character after a start tag, names
// keeping blanks and slashes, "<" hidden inside quoted values, the attribute
// limit), the "<!" stripping, the wildcard matcher and the text escaping.
#include "support/ZlTest.h"

#include "connector/core/frmDial.h"
#include "connector/wctp/XmlElement.h"

using namespace mdlDial;

namespace {

class XmlElementTables : public ZlTest {};

XmlElement Element(const QString& name, const QStringList& attributes, const QString& text)
{
    XmlElement e;
    e.Name = name;
    for (qsizetype i = 0; i + 1 < attributes.size(); i += 2) {
        ++e.AttributeCount;
        e.AttributeName[e.AttributeCount] = attributes.at(i);
        e.AttributeValue[e.AttributeCount] = attributes.at(i + 1);
    }
    e.Text = text;
    return e;
}

QString Attributes(const XmlElement& e)
{
    QStringList out;
    for (qint32 i = 1; i <= e.AttributeCount; ++i)
        out << "[" + e.AttributeName[i] + "]=[" + e.AttributeValue[i] + "]";
    return out.join(",");
}

TEST_F(XmlElementTables, WriterForms)
{
    const struct {
        XmlElement e;
        bool lineBreak;
        const char* text;
    } cases[] = {
        {Element("a", {"x", "1"}, "  "), true, "<a x=\"1\" />\r\n"},
        {Element("a", {"x", "1", "y", "q\"q"}, ""), false, "<a x=\"1\" y=\"q\"q\" />"},
        {Element("b", {}, "t<c/>"), true, "<b>\r\nt<c/></b>\n"},
        {Element("b", {"k", "v"}, "t"), false, "<b k=\"v\">t</b>\n"},
        {Element("?xml version=\"1.0\"?", {}, ""), true, "<?xml version=\"1.0\"?>\r\n"},
        {Element("e", {}, " "), false, "<e>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XmlElementToText(c.e, c.lineBreak), QString::fromUtf8(c.text)) << c.text;
}

TEST_F(XmlElementTables, ReaderCases)
{
    const struct {
        const char *in, *name, *attributes, *text, *after;
    } cases[] = {
        // Nothing to read: the text still comes back normalised.
        {"", "", "", "", ""},
        {"no\ttags\r\n  here", "", "", "", "no tags here"},
        {"text <", "", "", "", "text <"},
        {"<open but never closed", "", "", "", "<open but never closed"},
        // The declaration's content is the whole rest, less one character.
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?> <wctp-Operation/>", "?xml",
         "[version]=[1.0],[encoding]=[utf-8]", "<wctp-Operation/>", "<wctp-Operation/>"},
        // Text straight after a start tag loses its first character.
        {"<a>hello</a>", "a", "", "ello", "ello"},
        {"<a> <b x='1'/> </a> tail", "a", "", "<b x='1'/> ", "<b x='1'/> "},
        // A blank before "=" stays in the name; a slash without a blank stays
        // in the element name.
        {"<a k =\"v\">", "a", "[k ]=[v]", "", "<a k =\"v\">"},
        {"<br/> rest", "br/", "", "rest", "rest"},
        // Apostrophes before the first double quote quote the value.
        {"<a t='say \"hi\"'> x</a>", "a", "[t]=[say \"hi\"]", "x", "x"},
        // Unquoted and empty quoted values start the next name.
        {"<a u=1 v=\"2\"> x</a>", "a", "[u]=[],[1 v]=[2]", "x", "x"},
        {"<a u=\"\" v=\"2\"> x</a>", "a", "[u]=[],[\"\" v]=[2]", "x", "x"},
        // Line breaks and tabs inside values come back as single blanks.
        {"<a v=\"1\r\n\t2\"> x</a>", "a", "[v]=[1 2]", "x", "x"},
        // A "<" inside a quoted value in the content is not an end tag.
        {"<r> <c v=\"a<b\"/> </r>", "r", "", "<c v=\"a<b\"/> ", "<c v=\"a<b\"/> "},
        // The content ends at the first end tag bearing the name, also one
        // that only begins with it.
        {"<r> a<r> b</r> c</r>", "r", "", "a<r> b", "a<r> b"},
        {"<r> a</rest>", "r", "", "a", "a"},
        // Document types and comments go; a bare "<!>" only when another ">"
        // follows later, and then through that ">".
        {"<!DOCTYPE x SYSTEM \"d\"> <x> y</x>", "x", "", "y", "y"},
        {"<!-- c --> <x> y</x>", "x", "", "y", "y"},
        {"<!> text> <x> y</x>", "x", "", "y", "y"},
        {"<!>", "!", "", "", "<!>"},
        // A tag with no blank that holds "=" is its own attribute list too.
        {"<a=\"1\"> x", "a=\"1\"", "[a]=[1]", "x", "x"},
        // A start tag at the end of the text has no content.
        {"<a k=\"v\"> ", "a", "[k]=[v]", "", "<a k=\"v\"> "},
    };
    for (const auto& c : cases) {
        QString text = QString::fromUtf8(c.in);
        const XmlElement e = ParseXml(text);
        EXPECT_EQ(e.Name, QString::fromUtf8(c.name)) << c.in;
        EXPECT_EQ(Attributes(e), QString::fromUtf8(c.attributes)) << c.in;
        EXPECT_EQ(e.Text, QString::fromUtf8(c.text)) << c.in;
        EXPECT_EQ(text, QString::fromUtf8(c.after)) << c.in;
    }
}

TEST_F(XmlElementTables, ReaderStopsAtTheAttributeLimit)
{
    QString tag = "<m";
    for (int i = 1; i <= 101; ++i)
        tag += QString(" a%1=\"%1\"").arg(i);
    QString text = tag + "> body</m>";
    const QString normalised = text;
    const XmlElement e = ParseXml(text);
    EXPECT_EQ(e.Name, "m");
    EXPECT_EQ(e.AttributeCount, 100);
    EXPECT_EQ(e.AttributeName[100], "a100");
    EXPECT_EQ(e.AttributeValue[100], "100");
    EXPECT_TRUE(e.Text.isEmpty());
    EXPECT_EQ(text, normalised);
}

TEST_F(XmlElementTables, ReadsAWrittenDocumentLevelByLevel)
{
    XmlElement status = Element("wctp-Confirmation", {}, "");
    XmlElement success = Element("wctp-Success", {"successCode", "200", "successText", "Accepted"}, "");
    status.Text = XmlElementToText(success, true);
    QString reply = XmlElementToText(Element("?xml version=\"1.0\"?", {}, ""), true)
        + XmlElementToText(Element("wctp-Operation", {"wctpVersion", "wctp-dtd-v1r1"}, XmlElementToText(status, true)), true);
    const XmlElement declaration = ParseXml(reply);
    EXPECT_EQ(declaration.Name, "?xml");
    EXPECT_EQ(ParseXml(reply).Name, "wctp-Operation");
    EXPECT_EQ(ParseXml(reply).Name, "wctp-Confirmation");
    const XmlElement inner = ParseXml(reply);
    EXPECT_EQ(inner.Name, "wctp-Success");
    EXPECT_EQ(inner.AttributeValue[1], "200");
    EXPECT_EQ(inner.AttributeValue[2], "Accepted");
}

TEST_F(XmlElementTables, CommentStripping)
{
    // Each "<!" to the first ">" at least one character on is one blank;
    // what an unclosed "<!" starts stays.
    const struct {
        const char *text, *stripped;
    } cases[] = {
        {"", ""},
        {"no comments", "no comments"},
        {"a<!x>b<!y>c", "a b c"},
        {"<!-- c --><!-- d -->x", "  x"},
        {"a<!>b>c", "a c"},
        {"<!->>", " >"},
        {"<!>", "<!>"},
        {"a<!x", "a<!x"},
        {"a<!x>b<!", "a b<!"},
        {"a<!x>b<!y", "a b<!y"},
    };
    for (const auto& c : cases) {
        QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(StripXmlComments(text), QString::fromUtf8(c.stripped)) << c.text;
        EXPECT_EQ(text, QString::fromUtf8(c.stripped)) << c.text;
    }
}

TEST_F(XmlElementTables, WildcardMatching)
{
    const struct {
        const char *pattern, *text;
        int at;
        const char* matched;
    } cases[] = {
        {"abc", "", 0, "abc"},
        {"", "abc", 1, ""},
        {"abcd", "abc", 0, "abcd"},
        {"b", "abcb", 2, "b"},
        {"x", "abc", 0, "x"},
        {"a?c", "zzabcaxc", 3, "abc"},
        {"??", "a", 0, "??"},
        {"<!*>", "x<!a>b>", 2, "<!a>"},
        {"<!*>", "x<!>b>", 2, "<!>b>"},
        {"<!*>", "<!>", 0, ""},
        {"**a*c**", "xabbc", 2, "abbc"},
        {"a*c", "ac", 0, ""},
        {"a*b*c", "a1b2c", 1, "a1b2c"},
    };
    for (const auto& c : cases) {
        QString pattern = QString::fromUtf8(c.pattern);
        QString matched;
        const qint32 at = WildcardMatch(pattern, QString::fromUtf8(c.text), matched);
        EXPECT_EQ(at, c.at) << c.pattern << " in " << c.text;
        if (c.at != 0 || !QString::fromUtf8(c.pattern).contains('*')) {
            EXPECT_EQ(matched, QString::fromUtf8(c.matched)) << c.pattern << " in " << c.text;
        }
    }
    QString pattern = "*x*";
    QString matched;
    WildcardMatch(pattern, "x", matched);
    EXPECT_EQ(pattern, "x");
}

TEST_F(XmlElementTables, XmlTextEscapesOnlyTheThreeCharacters)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"plain \"quoted\" 'text' ü", "plain \"quoted\" 'text' ü"},
        {"a&b<c>d", "a&amp;b&lt;c&gt;d"},
        {"&amp;", "&amp;amp;"},
        {"]]>", "]]&gt;"},
    };
    for (const auto& c : cases) {
        QString text = QString::fromUtf8(c.in);
        EXPECT_EQ(frmDial::XMLText(text), QString::fromUtf8(c.out));
        EXPECT_EQ(text, QString::fromUtf8(c.out));
    }
}

} // namespace
