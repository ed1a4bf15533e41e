#include "connector/wctp/WctpDocument.h"

#include "connector/core/frmDial.h"
#include "connector/wctp/XmlElement.h"
#include "shared/text/mdlZLCommonBase64.h"

namespace {

struct Attribute {
    QString name, value;
};

XmlElement Record(const QString& name, const QList<Attribute>& attributes = {}, const QString& text = {})
{
    XmlElement e;
    e.Name = name;
    for (const Attribute& a : attributes) {
        ++e.AttributeCount;
        e.AttributeName[e.AttributeCount] = a.name;
        e.AttributeValue[e.AttributeCount] = a.value;
    }
    e.Text = text;
    return e;
}

QString Write(const XmlElement& e, bool lineBreak = true)
{
    return mdlDial::XmlElementToText(e, lineBreak);
}

// An attribute value: each value is escaped once, from its own source, and
// its double quotes too, so a value can never close its attribute.
QString AttributeText(const QString& value, bool& removed)
{
    QString text = WctpDocument::XmlAllowedOnly(value, removed);
    frmDial::XMLText(text);
    return text.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
}

QString PayloadElement(const WctpRequestValues& v, const QString& packet, bool& removed)
{
    if (v.Base64) {
        // Base64 carries any byte, so the packet goes as it is.
        return Write(Record(QStringLiteral("wctp-TransparentData"), {{QStringLiteral("encoding"), QStringLiteral("base64")}},
                            mdlZLCommon::Base64Encode(packet)), false);
    }
    QString text = WctpDocument::XmlAllowedOnly(packet, removed);
    if (v.CData) {
        // Inside CDATA nothing is an entity: the raw text goes, and a "]]>"
        // of the message is split across two sections.
        text = QStringLiteral("<![CDATA[") + text.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>")) + QStringLiteral("]]>");
    } else {
        frmDial::XMLText(text);
    }
    const QString name = QStringLiteral("wctp-Alphanumeric");
    XmlElement e = Record(name, {}, text);
    if (text.trimmed().isEmpty())  // the writer would leave the element open
        return QLatin1Char('<') + name + QLatin1Char('>') + text + QStringLiteral("</") + name + QStringLiteral(">\n");
    return Write(e, false);
}

QList<Attribute> ResponseAttribute(const WctpRequestValues& v, bool& removed)
{
    if (v.WCTPResponsesTo.isEmpty())
        return {};
    if (v.WCTPResponsesTo == QLatin1String("none"))
        return {{QStringLiteral("allowResponse"), QStringLiteral("false")}};
    return {{QStringLiteral("sendResponsesToID"), AttributeText(WctpDocument::ResolvedResponseAddress(v), removed)}};
}

QString HeaderContent(const WctpRequestValues& v, bool submit, bool& removed)
{
    QList<Attribute> control;
    QString originator;
    if (submit) {
        const QString sender = !v.Username->isEmpty() ? *v.Username : WctpDocument::ResolvedSender(v);
        originator = Write(Record(QStringLiteral("wctp-Originator"),
                                  {{QStringLiteral("senderID"), AttributeText(sender, removed)},
                                   {QStringLiteral("securityCode"), AttributeText(*v.Password, removed)}}));
        control << Attribute{QStringLiteral("messageID"), AttributeText(v.MessageId, removed)};
    } else {
        originator = Write(Record(QStringLiteral("wctp-ClientOriginator"),
                                  {{QStringLiteral("senderID"), AttributeText(WctpDocument::ResolvedSender(v), removed)}}));
    }
    control << Attribute{QStringLiteral("preformatted"), QStringLiteral("true")} << ResponseAttribute(v, removed);
    const QString controlName = submit ? QStringLiteral("wctp-MessageControl") : QStringLiteral("wctp-ClientMessageControl");
    return originator + Write(Record(controlName, control))
        + Write(Record(QStringLiteral("wctp-Recipient"), {{QStringLiteral("recipientID"), AttributeText(v.RecipientText, removed)}}));
}

// The first element of the content, its lower-cased name compared.
XmlElement Next(QString& content)
{
    return mdlDial::ParseXml(content);
}

} // namespace

namespace WctpDocument {

bool UsesSubmitRequest(const WctpRequestValues& v)
{
    return v.Username && v.Password && !(*v.Username + *v.Password).isEmpty();
}

QString ResolvedSender(const WctpRequestValues& v)
{
    QString text = v.SenderText;
    if (v.EnvelopeFromAsEmailSet && !v.EnvelopeFromAsEmail)
        return text;
    if (text.isEmpty())
        text = v.Postmaster.trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Zephlink");
    if (!text.contains(QLatin1Char('@')))
        text += QLatin1Char('@') + v.InternetDomain;
    return text;
}

QString ResolvedResponseAddress(const WctpRequestValues& v)
{
    if (v.WCTPResponsesTo.isEmpty() || v.WCTPResponsesTo == QLatin1String("none"))
        return {};
    QString text = v.WCTPResponsesTo;
    if (!text.contains(QLatin1Char('@')) && !(v.EnvelopeFromAsEmailSet && !v.EnvelopeFromAsEmail))
        text += QLatin1Char('@') + v.InternetDomain;
    return text;
}

QString BuildRequest(const WctpRequestValues& v, const QString& packet, bool& removedChars)
{
    removedChars = false;
    const bool submit = UsesSubmitRequest(v);
    const QString header = Write(Record(submit ? QStringLiteral("wctp-SubmitHeader") : QStringLiteral("wctp-SubmitClientHeader"),
                                        {{QStringLiteral("submitTimestamp"), v.Timestamp}}, HeaderContent(v, submit, removedChars)));
    const QString payload = Write(Record(QStringLiteral("wctp-Payload"), {}, PayloadElement(v, packet, removedChars)));
    const QString submitElement = Write(Record(submit ? QStringLiteral("wctp-SubmitRequest") : QStringLiteral("wctp-SubmitClientMessage"), {}, header + payload));
    const QString operation = Write(Record(QStringLiteral("wctp-Operation"), {{QStringLiteral("wctpVersion"), QStringLiteral("wctp-dtd-v1r1")}}, submitElement));
    return Write(Record(QStringLiteral("?xml version=\"1.0\"?"))) + Write(Record(QStringLiteral("!DOCTYPE wctp-Operation SYSTEM \"") + DtdSystemId + QLatin1Char('"')))
        + operation;
}

double NumericValue(const QString& text)
{
    QString digits;
    bool point = false;
    for (QChar c : text) {
        if (c == QLatin1Char(' '))
            continue;
        if ((c == QLatin1Char('-') || c == QLatin1Char('+')) && digits.isEmpty())
            digits += c;
        else if (c.isDigit() && c.unicode() < 128)
            digits += c;
        else if (c == QLatin1Char('.') && !point)
            point = true, digits += c;
        else
            break;
    }
    bool ok = false;
    const double value = digits.toDouble(&ok);
    return ok ? value : 0;
}

WctpVerdict ReadReply(const QString& reply)
{
    WctpVerdict verdict;
    QString content = reply;
    content.replace(QStringLiteral("><"), QStringLiteral("> <"));
    content += QLatin1Char(' ');
    if (Next(content).AttributeValue[1] != QLatin1String("1.0"))
        return verdict;
    if (Next(content).Name.toLower() != QLatin1String("wctp-operation"))
        return verdict;
    const QString shape = Next(content).Name.toLower();
    if (shape != QLatin1String("wctp-submitclientresponse") && shape != QLatin1String("wctp-confirmation"))
        return verdict;
    const XmlElement answer = Next(content);
    const QString name = answer.Name.toLower();
    const QString success = shape == QLatin1String("wctp-confirmation") ? QStringLiteral("wctp-success") : QStringLiteral("wctp-clientsuccess");
    if (name == success) {
        verdict.Verdict = WctpVerdict::Accepted;
        verdict.Truncated = NumericValue(answer.AttributeValue[1]) == 211;
    } else if (name == QLatin1String("wctp-failure") || name == QLatin1String("wctp-clientfailure")) {
        const double code = NumericValue(answer.AttributeValue[1]);
        verdict.Verdict = WctpVerdict::Rejected;
        verdict.Permanent = !(code >= 600 && code < 700);
        verdict.FailureText = QStringLiteral("Message rejected: ") + answer.AttributeValue[1] + QLatin1Char(' ') + answer.AttributeValue[2];
    }
    return verdict;
}

QString XmlAllowedOnly(const QString& text, bool& removed)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out += text.at(i);
            out += text.at(++i);
            continue;
        }
        const bool allowed = (c >= 0x20 || c == 0x09 || c == 0x0A || c == 0x0D) && c != 0xFFFE && c != 0xFFFF && !QChar::isSurrogate(c);
        if (allowed)
            out += text.at(i);
        else
            removed = true;
    }
    return out;
}

} // namespace WctpDocument
