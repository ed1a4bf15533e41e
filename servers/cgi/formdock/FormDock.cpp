#include "servers/cgi/formdock/FormDock.h"

#include "servers/cgi/zlcgi/CgiComp.h"
#include "servers/cgi/zlcgi/CgiText.h"
#include "servers/cgi/zlcgi/NumberedFile.h"
#include "shared/files/WebFolders.h"
#include "shared/input/WebFormText.h"
#include "shared/text/RecipientKeys.h"

#include <QBuffer>
#include <QFile>
#include <QStringList>

namespace FormDock {

namespace {

// A failed step: its message goes after "Error Message: ".
struct Failure {
    QByteArray message;
};

struct Request {
    QByteArray method, contentType, contentLength, queryString, remoteAddr, remoteUser, referer, body;
};

// The fields as text, each read by the rule zlgweb reads the file by.
struct Fields {
    QString user, subject, frm, msg, validateUser, validateSubj;
};

Request ReadRequest()
{
    const TDosEnvironment env;
    Request r;
    r.method = env.GetDosEnvValue("REQUEST_METHOD");
    r.contentType = env.GetDosEnvValue("CONTENT_TYPE");
    r.contentLength = env.GetDosEnvValue("CONTENT_LENGTH");
    r.queryString = env.GetDosEnvValue("QUERY_STRING");
    r.remoteAddr = env.GetDosEnvValue("REMOTE_ADDR");
    r.remoteUser = env.GetDosEnvValue("REMOTE_USER");
    r.referer = env.GetDosEnvValue("HTTP_REFERER");
    if (r.method == "GET") {
        r.body = r.queryString;
        r.contentLength = QByteArray::number(r.queryString.size());
    } else if (r.method == "POST") {
        const QByteArray error = CgiText::ReadPostBody(r.contentLength, r.body);
        if (!error.isEmpty())
            throw Failure{error};
    }
    if (r.body.size() > CgiText::kMaxBody)
        throw Failure{"Request too large"};
    return r;
}

// A field decoded as its bytes came (trimmed first where the field is):
// spaces and control characters are the same bytes in both code pages, so
// trimming them changes nothing of how the rest reads.
QString Field(const QByteArray& body, const QByteArray& name, bool trimmed)
{
    const QByteArray bytes = DecodeValue(FieldValue(body, name));
    return WebFormText::DecodeField(trimmed ? CgiText::TrimControls(bytes) : bytes);
}

Fields ReadFields(const QByteArray& body)
{
    Fields f;
    f.user = Field(body, "USER", true);
    f.subject = Field(body, "SUBJECT", true);
    f.frm = Field(body, "FRM", false);
    f.msg = Field(body, "MSG", false);
    f.validateUser = Field(body, "VALIDATE_USER", true);
    f.validateSubj = Field(body, "VALIDATE_SUBJ", true);
    if (f.subject.endsWith(QLatin1Char(',')))
        f.subject.chop(1);
    return f;
}

// Every control character (CR and LF included) as a blank.
QString OneLine(QString text)
{
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    return text;
}

// What the request recorded: outside bytes, read by the fields' rule so
// that the file is UTF-8 from end to end.
QString RequestLine(const QByteArray& bytes) { return OneLine(WebFormText::DecodeField(bytes)); }

// Every line before "MSG=" is one line of the file: the reader takes the
// first "user=" or "subject=" line it meets, so a decoded line break in any
// earlier value would hand it a list nobody checked. The file is written in
// UTF-8 whatever code page each field came in, so zlgweb reads every field
// as it was typed.
QByteArray FormFileText(const Request& r, const Fields& f)
{
    QString t;
    t += QStringLiteral("# REMOTE_ADDR=") + RequestLine(r.remoteAddr) + QStringLiteral("\r\n");
    t += QStringLiteral("# REMOTE_USER=") + RequestLine(r.remoteUser) + QStringLiteral("\r\n");
    t += QStringLiteral("# REQUEST_METHOD=") + RequestLine(r.method) + QStringLiteral("\r\n");
    t += QStringLiteral("# HTTP_REFERER=") + RequestLine(r.referer) + QStringLiteral("\r\n");
    t += QStringLiteral("# CONTENT_TYPE=") + RequestLine(r.contentType) + QStringLiteral("\r\n");
    t += QStringLiteral("# CONTENT_LENGTH=") + RequestLine(r.contentLength) + QStringLiteral("\r\n");
    t += QStringLiteral("# CONTENT=") + RequestLine(r.body) + QStringLiteral("\r\n");
    t += QStringLiteral("\r\n");
    t += QStringLiteral("USER=") + OneLine(f.user) + QStringLiteral("\r\n");
    t += QStringLiteral("SUBJECT=") + OneLine(f.subject) + QStringLiteral("\r\n");
    t += QStringLiteral("FRM=") + OneLine(f.frm) + QStringLiteral("\r\n");
    t += QStringLiteral("MSG=") + f.msg + QStringLiteral("\r\n");
    return WebFormText::EncodeFile(t);
}

// An entry of a posted list or a line of formdock.usr as the key it names:
// spaces and control characters off both ends, matched by the key rule the
// web-form interface routes the form by (RecipientKeys::LookupKey), so that
// no form this program accepts is set aside there. The list is written in
// Windows-1252 for a key that code page holds and in UTF-8 for any other; a
// line is read by the fields' rule.
QString ListName(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 0x20)
        --e;
    return RecipientKeys::LookupKey(text.mid(b, e - b));
}

// One entry of the list found in formdock.usr makes the submission valid;
// the web-form interface checks every recipient again.
bool ListIsValid(const QString& list)
{
    QByteArray listed;
    QString why;
    if (!WebFolders::ReadPage(QStringLiteral("formdock.usr"), listed, &why))
        throw Failure{"Cannot open file formdock.usr: " + why.toUtf8()};
    QBuffer usr(&listed);
    usr.open(QIODevice::ReadOnly);
    QStringList entries;
    for (const QString& e : list.split(QLatin1Char(',')))
        entries.append(ListName(e));
    while (!usr.atEnd()) {
        if (entries.contains(ListName(WebFormText::DecodeField(usr.readLine()))))
            return true;
    }
    return false;
}

bool RecipientsValid(const Fields& f)
{
    if (f.validateSubj == QLatin1String("TRUE"))
        return ListIsValid(f.subject);
    if (f.validateUser != QLatin1String("FALSE"))
        return ListIsValid(f.user);
    return true;
}

struct Outcome {
    const char* pageFile;
    const char* heading;
    bool success;
};

Outcome ChooseOutcome(const Fields& f, bool valid)
{
    if (f.frm.isEmpty())
        return {"NoSender.htm", "<h2><center>No sender</center></h2><br><br>", false};
    if (f.user.isEmpty() && f.subject.isEmpty())
        return {"NoRecipient.htm", "<h2><center>No recipient</center></h2><br><br>", false};
    if (f.msg.isEmpty())
        return {"NoMessage.htm", "<h2><center>No message text</center></h2><br><br>", false};
    if (valid)
        return {"Success.htm", "<h2><center>The message has been submitted for processing</center></h2><br><br>", true};
    return {"NoValidRecipient.htm", "<h2><center>No valid recipient</center></h2><br><br>", false};
}

QByteArrayList LoadPageFile(const char* name)
{
    QByteArrayList lines;
    QByteArray all;
    if (!WebFolders::ReadPage(QString::fromLatin1(name), all))
        return lines;
    if (all.isEmpty())
        return lines;
    QByteArray text = all;
    text.replace("\r\n", "\n");
    lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The referer comes from the client: escaped, and a link only to a web page.
QByteArrayList BuiltInPage(const Outcome& o, const QByteArray& referer)
{
    QByteArrayList lines{"<html>",
                         o.success ? "<title>Message Accepted</Title>" : "<title>Message NOT Accepted</Title>",
                         "<body>",
                         o.success ? "<br><center><h1>MESSAGE ACCEPTED!</center></h1><br><br>"
                                   : "<br><center><h1>MESSAGE NOT ACCEPTED!</center></h1><br><br>",
                         o.heading};
    if (CgiText::IsSafeLink(referer))
        lines.append("<center><a href=\"" + CgiText::HtmlEscape(referer) + "\">Back to message form</a></center>");
    lines.append("</body>");
    lines.append("</html>");
    return lines;
}

void WriteWebFormFile(const QByteArray& text)
{
    const NumberedFile file = WriteNumberedFile("", ".msg", ".tmp", text);
    if (!file.error.isEmpty())
        throw Failure{file.error};
}

QByteArray JoinLines(const QByteArrayList& lines)
{
    QByteArray page;
    for (const QByteArray& line : lines)
        page += line + "\r\n";
    return page;
}

QByteArray Reply(const QByteArrayList& page)
{
    if (!page.isEmpty() && page.first().toLower().contains("location:"))
        return JoinLines(page) + "\r\n";
    const QByteArray body = JoinLines(page) + "\r\n";
    return "content-type: text/html\r\ncontent-length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray FailureReply(const QByteArray& message)
{
    const QByteArray page = JoinLines({"<html>", "<title>Unexpected Error</Title>", "<body>",
                                       "<br><center><h1>Unexpected Error</center></h1><br><br>",
                                       "<h2><center>There was an unexpected error processing the message</center></h2><br><br>",
                                       "<center>Error Message: " + CgiText::HtmlEscape(CgiText::OneLine(message)) + "</center>", "</body>",
                                       "</html>"});
    return "content-type: text/html\r\ncontent-length: " + QByteArray::number(page.size()) + "\r\n\r\n" + page;
}

}  // namespace

QByteArray DecodeValue(const QByteArray& v)
{
    QByteArray out;
    const qsizetype n = v.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = v[i];
        if (c == '+') {
            out += ' ';
            continue;
        }
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 2 < n && CgiText::HexDigit(v[i + 1]) >= 0 && CgiText::HexDigit(v[i + 2]) >= 0) {
            out += char(CgiText::HexDigit(v[i + 1]) * 16 + CgiText::HexDigit(v[i + 2]));
            i += 2;
        } else if (i + 1 < n && (v[i + 1] == '\r' || v[i + 1] == '\n')) {
            const char first = v[i + 1];
            ++i;  // the line break goes with the "%"
            if (i + 1 < n && (v[i + 1] == '\r' || v[i + 1] == '\n') && v[i + 1] != first)
                ++i;
        } else if (i >= n - 2) {
            break;  // a "%" last or next-to-last ends the value
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray FieldValue(const QByteArray& body, const QByteArray& field)
{
    QByteArray text = body;
    text.replace('&', '\n');
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    const QByteArray wanted = field.toLower();
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq >= 0 && line.left(eq).toLower() == wanted)
            return line.mid(eq + 1);
    }
    return {};
}

QByteArray Run()
{
    try {
        const Request r = ReadRequest();
        const Fields f = ReadFields(r.body);
        const bool valid = RecipientsValid(f);
        const Outcome o = ChooseOutcome(f, valid);
        QByteArrayList page = LoadPageFile(o.pageFile);
        if (page.isEmpty())
            page = BuiltInPage(o, r.referer);
        if (o.success)
            WriteWebFormFile(FormFileText(r, f));
        return Reply(page);
    } catch (const Failure& failure) {
        return FailureReply(failure.message);
    }
}

}  // namespace FormDock
