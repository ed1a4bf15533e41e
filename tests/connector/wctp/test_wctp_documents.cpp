// WCTP request and reply documents without a network: the two request forms
// line by line, sender and response-address rules, payload forms (base64 over
// Windows-1252, raw text in CDATA with "]]>" split, escaped plain text),
// hostile values that must not break an attribute, characters XML cannot
// carry, and the reply verdicts with their codes and both reply shapes.
#include "support/ZlTest.h"

#include "connector/wctp/WctpDocument.h"

#include <QXmlStreamReader>

using namespace WctpDocument;

namespace {

class WctpDocuments : public ZlTest {};

WctpRequestValues Values()
{
    WctpRequestValues v;
    v.SenderText = "ops";
    v.RecipientText = "5551234";
    v.InternetDomain = "example.test";
    v.MessageId = "42";
    v.Timestamp = "2026-12-19T09:05:07";
    return v;
}

// Parsed by a real XML reader: the document must be well-formed.
QString AttributeOf(const QString& document, const QString& element, const QString& attribute)
{
    QXmlStreamReader r(document);
    QString value;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == element)
            value = r.attributes().value(attribute).toString();
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString() << "\n" << document.toStdString();
    return value;
}

QString TextOf(const QString& document, const QString& element)
{
    QXmlStreamReader r(document);
    QString text;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == element)
            text = r.readElementText();
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return text;
}

TEST_F(WctpDocuments, SubmitRequestLayout)
{
    WctpRequestValues v = Values();
    v.Username = "acct";
    v.Password = "p&w\"1";
    v.Base64 = false;
    v.CData = true;
    v.WCTPResponsesTo = "none";
    bool removed = true;
    const QString doc = BuildRequest(v, "a & b", removed);
    EXPECT_FALSE(removed);
    EXPECT_EQ(doc,
              "<?xml version=\"1.0\"?>\r\n"
              "<!DOCTYPE wctp-Operation SYSTEM \"http://www.wctp.org/release/wctp-dtd-v1r1.dtd\">\r\n"
              "<wctp-Operation wctpVersion=\"wctp-dtd-v1r1\">\r\n"
              "<wctp-SubmitRequest>\r\n"
              "<wctp-SubmitHeader submitTimestamp=\"2026-12-19T09:05:07\">\r\n"
              "<wctp-Originator senderID=\"acct\" securityCode=\"p&amp;w&quot;1\" />\r\n"
              "<wctp-MessageControl messageID=\"42\" preformatted=\"true\" allowResponse=\"false\" />\r\n"
              "<wctp-Recipient recipientID=\"5551234\" />\r\n"
              "</wctp-SubmitHeader>\n"
              "<wctp-Payload>\r\n"
              "<wctp-Alphanumeric><![CDATA[a & b]]></wctp-Alphanumeric>\n"
              "</wctp-Payload>\n"
              "</wctp-SubmitRequest>\n"
              "</wctp-Operation>\n");
    EXPECT_EQ(AttributeOf(doc, "wctp-Originator", "securityCode"), "p&w\"1");
}

TEST_F(WctpDocuments, ClientMessageFormAndItsChoice)
{
    const struct {
        std::optional<QString> user, password;
        bool submit;
    } cases[] = {
        {QString("u"), QString("p"), true},
        {QString(""), QString("p"), true},
        {QString(""), QString(""), false},
        {std::nullopt, QString("p"), false},
        {QString("u"), std::nullopt, false},
    };
    for (const auto& c : cases) {
        WctpRequestValues v = Values();
        v.Username = c.user;
        v.Password = c.password;
        EXPECT_EQ(UsesSubmitRequest(v), c.submit);
        bool removed = false;
        const QString doc = BuildRequest(v, "abc", removed);
        EXPECT_EQ(doc.contains("<wctp-SubmitClientMessage>\r\n"), !c.submit);
        const QString originator = c.submit ? "wctp-Originator" : "wctp-ClientOriginator";
        // An empty user name falls back to the resolved sender.
        EXPECT_EQ(AttributeOf(doc, originator, "senderID"), c.submit && !c.user->isEmpty() ? *c.user : QString("ops@example.test"));
        EXPECT_EQ(doc.contains("messageID="), c.submit);
        EXPECT_EQ(doc.contains("securityCode="), c.submit);
    }
}

TEST_F(WctpDocuments, SenderAndResponseAddressRules)
{
    const struct {
        const char *sender, *postmaster;
        bool fromSet, fromValue;
        const char *responsesTo, *resolved, *response;
    } cases[] = {
        {"", "  ", false, false, "", "Zephlink@example.test", ""},
        {"", " pm@host ", false, false, "none", "pm@host", ""},
        {"me@else", "", false, false, "desk", "me@else", "desk@example.test"},
        {"", "pm", true, false, "desk", "", "desk"},
        {"ops", "", true, true, "None", "ops@example.test", "None@example.test"},
        {"ops", "", false, false, "a@b", "ops@example.test", "a@b"},
    };
    for (const auto& c : cases) {
        WctpRequestValues v = Values();
        v.SenderText = c.sender;
        v.Postmaster = c.postmaster;
        v.EnvelopeFromAsEmailSet = c.fromSet;
        v.EnvelopeFromAsEmail = c.fromValue;
        v.WCTPResponsesTo = c.responsesTo;
        EXPECT_EQ(ResolvedSender(v), QString(c.resolved)) << c.sender;
        EXPECT_EQ(ResolvedResponseAddress(v), QString(c.response)) << c.responsesTo;
    }
}

TEST_F(WctpDocuments, HostileValuesStayInsideTheirAttributes)
{
    WctpRequestValues v = Values();
    v.SenderText = "\"/><x a=\"&<>@evil";
    v.RecipientText = "55\"5 & <1>";
    v.WCTPResponsesTo = "\"><inject/>";
    bool removed = false;
    const QString doc = BuildRequest(v, "text", removed);
    EXPECT_EQ(AttributeOf(doc, "wctp-ClientOriginator", "senderID"), v.SenderText);
    EXPECT_EQ(AttributeOf(doc, "wctp-Recipient", "recipientID"), v.RecipientText);
    EXPECT_EQ(AttributeOf(doc, "wctp-ClientMessageControl", "sendResponsesToID"), "\"><inject/>@example.test");
    EXPECT_FALSE(doc.contains("<inject"));
}

TEST_F(WctpDocuments, PayloadForms)
{
    const struct {
        bool base64, cdata;
        const char *packet, *element, *text;
    } cases[] = {
        {true, false, "abc", "wctp-TransparentData", "YWJj"},
        // One byte per character in Windows-1252.
        {true, false, "\xc3\xbc\xe2\x82\xac", "wctp-TransparentData", "/IA="},
        {false, true, "a & b ]]> <c>", "wctp-Alphanumeric", "a & b ]]> <c>"},
        {false, false, "a & b ]]> <c>", "wctp-Alphanumeric", "a & b ]]> <c>"},
        {false, false, "", "wctp-Alphanumeric", ""},
        {false, true, "", "wctp-Alphanumeric", ""},
        {false, false, "two\r\nlines", "wctp-Alphanumeric", "two\nlines"},
    };
    for (const auto& c : cases) {
        WctpRequestValues v = Values();
        v.Base64 = c.base64;
        v.CData = c.cdata;
        bool removed = false;
        const QString doc = BuildRequest(v, QString::fromUtf8(c.packet), removed);
        EXPECT_EQ(TextOf(doc, c.element), QString::fromUtf8(c.text)) << c.packet;
        if (c.base64) {
            EXPECT_EQ(AttributeOf(doc, c.element, "encoding"), "base64");
        }
    }
    WctpRequestValues v = Values();
    bool removed = false;
    EXPECT_TRUE(BuildRequest(v, "", removed).contains("<wctp-TransparentData encoding=\"base64\" /></wctp-Payload>\n"));
}

TEST_F(WctpDocuments, CharactersXmlCannotCarryAreRemoved)
{
    WctpRequestValues v = Values();
    v.Base64 = false;
    v.SenderText = QString("o") + QChar(0x01) + "ps";
    const QString packet = QString("a") + QChar(0x01) + QChar(0x0B) + "\tb" + QChar(0xFFFF) + QChar(0xD800) + "c" + QString::fromUtf8("\xf0\x9f\x98\x80");
    bool removed = false;
    const QString doc = BuildRequest(v, packet, removed);
    EXPECT_TRUE(removed);
    EXPECT_EQ(TextOf(doc, "wctp-Alphanumeric"), QString("a\tbc") + QString::fromUtf8("\xf0\x9f\x98\x80"));
    EXPECT_EQ(AttributeOf(doc, "wctp-ClientOriginator", "senderID"), "ops@example.test");
    // Base64 carries any byte: nothing is removed there.
    v.Base64 = true;
    v.SenderText = "ops";
    removed = false;
    BuildRequest(v, packet, removed);
    EXPECT_FALSE(removed);
}

TEST_F(WctpDocuments, ReplyVerdicts)
{
    const char* decl = "<?xml version=\"1.0\"?>";
    const struct {
        QString reply;
        WctpVerdict::Kind kind;
        bool permanent, truncated;
        const char* failure;
    } cases[] = {
        {QString(decl) + "<wctp-Operation><wctp-Confirmation><wctp-Success successCode=\"200\" successText=\"ok\"/></wctp-Confirmation></wctp-Operation>",
         WctpVerdict::Accepted, false, false, ""},
        {QString(decl) + "\r\n<!DOCTYPE wctp-Operation SYSTEM \"x\">\r\n  <WCTP-OPERATION>\r\n    <WCTP-CONFIRMATION>\r\n      <WCTP-SUCCESS successCode=\"211\" />\r\n",
         WctpVerdict::Accepted, false, true, ""},
        {QString(decl) + "<wctp-Operation><wctp-Confirmation><wctp-Success successCode=\"2110\"/></wctp-Confirmation></wctp-Operation>",
         WctpVerdict::Accepted, false, false, ""},
        {"<?xml version='1.0'?><wctp-Operation><wctp-SubmitClientResponse><wctp-ClientSuccess successCode=\"200\"/></wctp-SubmitClientResponse></wctp-Operation>",
         WctpVerdict::Accepted, false, false, ""},
        {QString(decl) + "<wctp-Operation><wctp-Confirmation><wctp-Failure errorCode=\"604\" errorText=\"Busy\"/></wctp-Confirmation></wctp-Operation>",
         WctpVerdict::Rejected, false, false, "Message rejected: 604 Busy"},
        {QString(decl) + "<wctp-Operation><wctp-SubmitClientResponse><wctp-ClientFailure errorCode=\"403\" errorText=\"Bad id\"/></wctp-SubmitClientResponse></wctp-Operation>",
         WctpVerdict::Rejected, true, false, "Message rejected: 403 Bad id"},
        {QString(decl) + "<wctp-Operation><wctp-Confirmation><wctp-Failure /></wctp-Confirmation></wctp-Operation>",
         WctpVerdict::Rejected, true, false, "Message rejected:  "},
        // Structure errors: no declaration, a failure straight inside the
        // operation, garbage, nothing.
        {"<wctp-Operation><wctp-Confirmation><wctp-Success successCode=\"200\"/></wctp-Confirmation></wctp-Operation>",
         WctpVerdict::Unrecognised, false, false, ""},
        {QString(decl) + "<wctp-Operation><wctp-Failure errorCode=\"604\" errorText=\"x\"/></wctp-Operation>",
         WctpVerdict::Unrecognised, false, false, ""},
        {"HTTP garbage <html>", WctpVerdict::Unrecognised, false, false, ""},
        {"", WctpVerdict::Unrecognised, false, false, ""},
    };
    for (const auto& c : cases) {
        const WctpVerdict v = ReadReply(c.reply);
        EXPECT_EQ(v.Verdict, c.kind) << c.reply.toStdString();
        EXPECT_EQ(v.Permanent, c.permanent) << c.reply.toStdString();
        EXPECT_EQ(v.Truncated, c.truncated) << c.reply.toStdString();
        EXPECT_EQ(v.FailureText, QString(c.failure)) << c.reply.toStdString();
    }
}

TEST_F(WctpDocuments, FailureCodesDecidePermanence)
{
    const struct {
        const char* code;
        bool permanent;
    } cases[] = {{"599", true}, {"600", false}, {"699.5", false}, {"700", true}, {"x", true}, {" 6 01", false}};
    for (const auto& c : cases) {
        const QString reply = QString("<?xml version=\"1.0\"?><wctp-Operation><wctp-Confirmation><wctp-Failure errorCode=\"%1\" errorText=\"t\"/>"
                                      "</wctp-Confirmation></wctp-Operation>").arg(c.code);
        EXPECT_EQ(ReadReply(reply).Permanent, c.permanent) << c.code;
    }
}

} // namespace
