// The web carriers' text work without a network: the endpoint split, entry
// lists and both splits, every POST variant and GET from text to request,
// the value marks against hostile values, both verdicts of the response kit
// and its file layouts byte for byte.
#include "support/ZlTest.h"

#include "connector/core/MessageFormat.h"
#include "connector/core/ResponseKit.h"
#include "connector/core/frmDial.h"
#include "connector/http/HttpEntries.h"
#include "connector/http/HttpRequestPlan.h"
#include "connector/line/HttpClient.h"
#include "shared/db/mdlDatabaseTemplates.h"

using namespace HttpEntries;

namespace {

class HttpTables : public ZlTest {};

// Writes entries as "name=value" joined by ";", so that a table row can state the expected list as
// one string. An empty list gives an empty string.
QString show(const QList<Entry>& entries)
{
    QStringList out;
    for (const Entry& e : entries)
        out << e.first + "=" + e.second;
    return out.join(";");
}

TEST_F(HttpTables, BreakupHostAndPath)
{
    const struct {
        const char *endpoint, *host, *path;
    } cases[] = {
        {"example.test", "example.test", ""},
        {"example.test/", "example.test", ""},
        {"/only/path", "", "/only/path"},
        {"example.test/a/b?c", "example.test", "/a/b?c"},
        {"http://x/y", "http:", "//x/y"},
        {" h /p ", " h ", "/p "},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // Both outputs start with a stale value, so a case fails if the split leaves one of them
        // unwritten, even for an empty endpoint.
        QString host = "stale", path = "stale";
        frmDial::BreakupHostAndPath(c.endpoint, host, path);
        EXPECT_EQ(host, QString(c.host)) << c.endpoint;
        EXPECT_EQ(path, QString(c.path)) << c.endpoint;
    }
}

// An entry is delimiter, name, delimiter, value, delimiter. Text between entries is passed over
// and values are trimmed: in the second row "junk" and the line break vanish and " 2 \t" is read
// as "2".
TEST_F(HttpTables, EntryListsAndSplits)
{
    const struct {
        const char *text, *delimiter, *entries;
    } cases[] = {
        {"|A|1||B|2|", "|", "A=1;B=2"},
        {"junk|A|1|\r\n|B| 2 \t|", "|", "A=1;B=2"},
        {"|A|1", "|", "A="},           // no closing delimiter: empty value
        {"|| 1|", "|", ""},            // an empty name is skipped
        {"::A::x::::B::y::", "::", "A=x;B=y"},  // a long delimiter
        {"no delimiter", "|", ""},
        {"", "|", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(EntryList(c.text, c.delimiter)), QString(c.entries)) << c.text;

    // The cut is at the last delimiter, which ends up in neither part; both parts are trimmed. An
    // entry list needs that delimiter as its closing one: "|A|1" by itself reads as A with an
    // empty value in the table above.
    EXPECT_EQ(LastDelimiterSplit(" |A|1| hello ", "|"), (QPair<QString, QString>{"|A|1", "hello"}));
    EXPECT_EQ(LastDelimiterSplit("|x", "|"), (QPair<QString, QString>{"", "x"}));
    EXPECT_EQ(LastDelimiterSplit(" plain ", "|"), (QPair<QString, QString>{"", "plain"}));
    // Only the first blank line splits, so a later one stays in the second part. A single line
    // break is no blank line.
    const BlankLineParts p = BlankLineSplit(" a \r\n\r\n b \r\n\r\n c ");
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.before, "a");
    EXPECT_EQ(p.after, "b \r\n\r\n c");
    EXPECT_FALSE(BlankLineSplit("a\r\nb").found);
}

// The body pattern's values go in marked: what a sender writes stays data,
// whatever delimiter, blank line, macro or escape it holds.
TEST_F(HttpTables, HostileValuesStayData)
{
    TemplateSettings ts;
    mdlDatabase::DefaultTemplateSettings(ts);
    ts.Sender = "eve";
    ts.Comment1 = "SECRET";
    const ValueMarks marks("|");
    // The last three bytes are U+FDD0, a noncharacter. Comment1 is set to SECRET so that a second
    // expansion of the message would show up in the result.
    const QString hostile = "x|to|+1900|\r\n\r\n|X-Evil|1| 100% %Sender% %Comment1% \\100 \xef\xb7\x90";
    QString pattern = "|X-Source|zl|\r\n\r\n|to|%RecipientId%|\r\n|msg|%Message%|";
    ts.RecipientId = "5551234";
    ts.Message = QString::fromUtf8(hostile.toUtf8());
    // Each value is marked as it goes in, before ComposePost() looks for delimiters and blank
    // lines, so only the pattern's own ones split. ComposePost() is not given the marks object,
    // yet its entries come out with the ordinary characters back in place.
    const QString marked = mdlDial::ExpandMacros(pattern, ts, [&](const QString& v) { return marks.mark(v); });
    const HttpRequestPlan plan = ComposePost("", marked, "|");
    // The exact counts matter: a value that broke out would add X-Evil as a second header or its
    // own "to" as a third parameter.
    ASSERT_EQ(plan.headers.size(), 1);
    EXPECT_EQ(plan.headers[0], (Entry{"X-Source", "zl"}));
    ASSERT_EQ(plan.parameters.size(), 2);
    EXPECT_EQ(plan.parameters[0], (Entry{"to", "5551234"}));
    // A noncharacter of the sender's own becomes U+FFFD, never a mark.
    QString expected = ts.Message;
    expected.replace(QChar(0xFDD0), QChar(0xFFFD));
    EXPECT_EQ(plan.parameters[1], (Entry{"msg", expected}));
    EXPECT_EQ(marks.unmark(marked).count("%Comment1%"), 1);
}

TEST_F(HttpTables, HeaderNames)
{
    // The last name is made of the punctuation that HTTP allows in a header name, including "|",
    // the usual entry delimiter.
    for (const char* name : {"X-Source", "Authorization", "x!#$%&'*+.^_`|~9"})
        EXPECT_TRUE(HeaderNameAllowed(QString::fromLatin1(name))) << name;
    // "X-A\n" catches a pattern match whose end anchor also accepts a final line break. The names
    // the client writes itself are refused in any letter case.
    for (const char* name : {"", "X Source", "X:", "X-A\n", "X-A\r\n", "Host", "content-length", "Transfer-Encoding",
                             "CONNECTION"})
        EXPECT_FALSE(HeaderNameAllowed(QString::fromLatin1(name))) << name;
}

// The type picks the layout of the text. urlheadbody reads query pairs, headers and body from
// three parts divided by blank lines, and its body is what follows the last delimiter, so
// "body|tail" sends "tail". put and delete keep the headers and drop the rest, and an unknown type
// is read like the empty one.
TEST_F(HttpTables, PostVariantsAndGet)
{
    const struct {
        const char* type;
        const char* text;
        const char* method;
        const char* contentType;
        const char* query;
        const char* headers;
        const char* params;
        const char* body;  // nullptr: none
    } cases[] = {
        {"headbody", "|A|1||B|2| hello", "POST", "text/plain", "", "A=1;B=2", "", "hello"},
        {"headbody", "just text", "POST", "text/plain", "", "", "", "just text"},
        {"urlheadbody", "|to|a b||id|7|\r\n\r\n|H|v|\r\n\r\nbody|tail", "POST", "text/plain", "?to=a%20b&id=7", "H=v", "",
         "tail"},
        {"urlheadbody", "no blank lines|end", "POST", "text/plain", "", "", "", "end"},
        {"put", "|A|1| ignored", "PUT", "", "", "A=1", "", nullptr},
        {"delete", "|A|1| ignored", "DELETE", "", "", "A=1", "", nullptr},
        {"paramonly", "  |a|1||b|+2|  ", "POST", "application/x-www-form-urlencoded", "", "", "a=1;b=+2", nullptr},
        {"paramonly", "", "POST", "application/x-www-form-urlencoded", "", "", "", nullptr},
        {"", "|H|v|\r\n\r\n|p|1|", "POST", "application/x-www-form-urlencoded", "", "H=v", "p=1", nullptr},
        {"other", "|p|1|", "POST", "application/x-www-form-urlencoded", "", "", "p=1", nullptr},
        // Headers the client writes itself, and names that are no tokens.
        {"headbody", "|Host|evil||Content-Length|0||Bad Name|x||Ok|a\rb| b", "POST", "text/plain", "", "Ok=a b", "",
         "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " / " + c.text);
        const HttpRequestPlan p = ComposePost(c.type, c.text, "|");
        EXPECT_EQ(p.method, QByteArray(c.method));
        EXPECT_EQ(p.contentType, QString(c.contentType));
        EXPECT_EQ(p.query, QString(c.query));
        EXPECT_EQ(show(p.headers), QString(c.headers));
        EXPECT_EQ(show(p.parameters), QString(c.params));
        // hasBody tells of a free text body only. The form variants have it false although they do
        // send one, which bodyBytes() builds from their parameters.
        EXPECT_EQ(p.hasBody, c.body != nullptr);
        if (c.body) {
            EXPECT_EQ(p.bodyText, QString(c.body));
        }
    }
    // The form goes out percent-encoded over Windows-1252; a body in
    // ISO-8859-1.
    HttpRequestPlan form = ComposePost("", "|m|5\xe2\x82\xac & a+b|", "|");
    // The euro sign is the single byte 0x80 in Windows-1252, hence %80. The space, "&" and "+" are
    // encoded too, so the value cannot be taken for a second pair.
    EXPECT_EQ(form.bodyBytes(), QByteArray("m=5%80%20%26%20a%2Bb"));
    EXPECT_EQ(ComposePost("headbody", "caf\xc3\xa9", "|").bodyBytes(), QByteArray("caf\xe9"));

    const HttpRequestPlan g = ComposeGet("|to|a b||password|pw|\r\n\r\n|X-Key|k|", "|");
    EXPECT_EQ(g.method, QByteArray("GET"));
    EXPECT_EQ(g.query, "?to=a%20b&password=pw");
    EXPECT_EQ(show(g.headers), "X-Key=k");
    // The debug lines hide the password parameter and the key header, while the query checked
    // above carries the real value.
    EXPECT_EQ(g.debugLines, (QStringList{"GET Parameters: ", "to: a b", "password: (CENSORED)", "GET Headers:",
                                         "X-Key: (CENSORED)"}));
    // An empty pattern gives no query at all, not a lone "?".
    EXPECT_TRUE(ComposeGet("", "|").query.isEmpty());
    // An empty delimiter would loop for ever: it is "|".
    EXPECT_EQ(show(ComposeGet("|a|1|", "").parameters), "");
    // GET moves its pairs into the query and leaves parameters empty, unlike the POST form.
    EXPECT_EQ(ComposeGet("|a|1|", "").query, "?a=1");
}

// The verdict sees the body and the two lists, not the status. Each list has a flag besides its
// text: an unset success list accepts the body, while one that is set but empty matches nothing
// and rejects it. When both are set the error list alone decides, so "neither" counts as
// delivered.
TEST_F(HttpTables, HttpVerdict)
{
    const struct {
        bool successSet;
        const char* success;
        bool errorSet;
        const char* error;
        const char* body;
        bool delivered;
    } cases[] = {
        {false, "", false, "", "", true},
        {true, "OK|ACCEPTED", false, "", "was ACCEPTED", true},
        {true, "OK|ACCEPTED", false, "", "ok", false},  // case-sensitive
        {true, "", false, "", "anything", false},
        {true, "a||b", false, "", "b", false},  // the list ends at the empty item
        {false, "", true, "FAIL", "FAIL here", false},
        {false, "", true, "FAIL", "fine", true},
        {true, "OK", true, "FAIL", "neither", true},  // the error list decides
        {true, "OK", true, "FAIL", "OK but FAIL", false},
    };
    for (const auto& c : cases)
    {
        TemplateSettings ts;
        ts.HttpSuccessResponse = {c.successSet, c.success};
        ts.HttpErrorResponse = {c.errorSet, c.error};
        EXPECT_EQ(ResponseKit::HttpVerdict(c.body, ts), c.delivered)
            << c.success << " / " << c.error << " / " << c.body;
    }
}

// The layouts differ in small ways: the POST file has no blank line between the headers and
// "Body:", while the message text and the GET file do. The file is written in Windows-1252, so the
// euro sign is the byte 0x80; the message stays Unicode.
TEST_F(HttpTables, ResponseLayouts)
{
    const ResponseKit::HttpAnswer a{"OK", "A: 1\r\nB: 2", "RESULT=OK \xe2\x82\xac"};
    EXPECT_EQ(ResponseKit::PostResponseFile(a, false, "", "", ""),
              QByteArray("Status:\r\nOK\r\n\r\nHeaders:\r\nA: 1\r\nB: 2\r\nBody:\r\nRESULT=OK \x80\r\n"));
    EXPECT_EQ(ResponseKit::HttpResponseMessage(a), QString::fromUtf8("Status: OK\r\n\r\nHeaders:\r\nA: 1\r\nB: 2\r\n\r\n"
                                                                     "Body:\r\nRESULT=OK \xe2\x82\xac\r\n\r\n"));
    // With the flag set, the recipient, sender and request text follow the body as further
    // sections; with false, as above, they are left out.
    EXPECT_TRUE(ResponseKit::PostResponseFile(a, true, "bob/555", "ops", "POST / HTTP/1.1")
                    .endsWith("Body:\r\nRESULT=OK \x80\r\nRequestRecipient:\r\nbob/555\r\n\r\n"
                              "RequestSender:\r\nops\r\n\r\nRequestText:\r\nPOST / HTTP/1.1\r\n"));
    EXPECT_EQ(ResponseKit::GetResponseFile({"500", "H: v", "bad"}),
              QByteArray("Status:\r\n500\r\n\r\nHeaders:\r\nH: v\r\n\r\nBody:\r\nbad\r\n"));
    // An empty item ends the list, so "c" is lost; the "a||b" case of the verdict follows the same
    // rule.
    EXPECT_EQ(ResponseKit::ResponseItems("a|b||c"), (QStringList{"a", "b"}));
    // The folder is trimmed and closed with a slash, so a file name can be appended directly.
    EXPECT_EQ(ResponseKit::ResponseFolder("  /resp "), "/resp/");
}

TEST_F(HttpTables, UrlEncodingAndCharsets)
{
    // The same euro sign is one encoded byte in Windows-1252 and three in UTF-8, so the charset
    // must be the one the receiver expects.
    EXPECT_EQ(HttpClient::urlEncode("a b+c/\xe2\x82\xac", HttpClient::Charset::Cp1252), "a%20b%2Bc%2F%80");
    EXPECT_EQ(HttpClient::urlEncode("\xe2\x82\xac", HttpClient::Charset::Utf8), "%E2%82%AC");
    // A character that Windows-1252 lacks is sent as "?", encoded as %3F.
    EXPECT_EQ(HttpClient::urlEncode("\xe4\xb8\xad", HttpClient::Charset::Cp1252), "%3F");
    EXPECT_EQ(HttpClient::decodeBody("caf\xe9", "text/plain; charset=ISO-8859-1"), QString::fromUtf8("caf\xc3\xa9"));
    // ISO-8859-1 as a browser reads it: Windows-1252, whose 0x80 to 0x9F are
    // letters and marks; a seven-bit label's eighth bit as unlabelled text.
    EXPECT_EQ(HttpClient::decodeBody("5 \x80 \x96 \x93ok\x94", "text/plain; charset=\"iso-8859-1\""), QString::fromUtf8("5 € – “ok”"));
    EXPECT_EQ(HttpClient::decodeBody("\x80", "text/plain; charset=latin1"), QString::fromUtf8("€"));
    // The lone 0x80 makes these bytes invalid as UTF-8, so all of them are read as Windows-1252
    // and 0xC3 0xA9 turns into two characters. Without it, in the next check, the same two bytes
    // are one UTF-8 letter.
    EXPECT_EQ(HttpClient::decodeBody("caf\xc3\xa9 \x80", "text/plain; charset=us-ascii"), QString::fromUtf8("caf\xc3\x83\xc2\xa9 €"));
    EXPECT_EQ(HttpClient::decodeBody("caf\xc3\xa9", "text/plain; charset=us-ascii"), QString::fromUtf8("caf\xc3\xa9"));
    EXPECT_EQ(HttpClient::decodeBody("caf\xc3\xa9", ""), QString::fromUtf8("caf\xc3\xa9"));
    EXPECT_EQ(HttpClient::decodeBody("\x80", ""), QString::fromUtf8("\xe2\x82\xac"));
    // UTF-16 without its mark, either way round, in the order whose high
    // bytes are mostly zero, whatever private-use character it holds.
    const QString text = QStringLiteral("Pump 2 off ") + QChar(0xE000);
    // The text has 12 characters, 11 of them with a zero high byte. U+E000 is the odd one out,
    // with its zero in the low byte, so one such character must not tip the choice of byte order.
    QByteArray le, be;
    for (const QChar c : text) {
        le.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    }
    EXPECT_EQ(HttpClient::decodeBody(le, "text/plain; charset=utf-16"), text);
    EXPECT_EQ(HttpClient::decodeBody(be, "text/plain; charset=UTF-16"), text);
    // With the mark FF FE in front the order is stated, and the mark itself must not appear in the
    // text.
    EXPECT_EQ(HttpClient::decodeBody("\xff\xfe" + le, "text/plain; charset=utf-16"), text);
}

}  // namespace
