#include "servers/cgi/formdock/FormDock.h"

#include "servers/cgi/zlcgi/CgiComp.h"
#include "servers/cgi/zlcgi/CgiText.h"
#include "servers/cgi/zlcgi/NumberedFile.h"
#include "shared/text/Cp1252.h"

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

struct Fields {
    QByteArray user, subject, frm, msg, validateUser, validateSubj;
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

Fields ReadFields(const QByteArray& body)
{
    Fields f;
    f.user = CgiText::TrimControls(DecodeValue(FieldValue(body, "USER")));
    f.subject = CgiText::TrimControls(DecodeValue(FieldValue(body, "SUBJECT")));
    f.frm = DecodeValue(FieldValue(body, "FRM"));
    f.msg = DecodeValue(FieldValue(body, "MSG"));
    f.validateUser = CgiText::TrimControls(DecodeValue(FieldValue(body, "VALIDATE_USER")));
    f.validateSubj = CgiText::TrimControls(DecodeValue(FieldValue(body, "VALIDATE_SUBJ")));
    if (f.subject.endsWith(','))
        f.subject.chop(1);
    return f;
}

// Every line before "MSG=" is one line of the file: the reader takes the
// first "user=" or "subject=" line it meets, so a decoded line break in any
// earlier value would hand it a list nobody checked.
QByteArray WebFormText(const Request& r, const Fields& f)
{
    using CgiText::OneLine;
    QByteArray t;
    t += "# REMOTE_ADDR=" + OneLine(r.remoteAddr) + "\r\n";
    t += "# REMOTE_USER=" + OneLine(r.remoteUser) + "\r\n";
    t += "# REQUEST_METHOD=" + OneLine(r.method) + "\r\n";
    t += "# HTTP_REFERER=" + OneLine(r.referer) + "\r\n";
    t += "# CONTENT_TYPE=" + OneLine(r.contentType) + "\r\n";
    t += "# CONTENT_LENGTH=" + OneLine(r.contentLength) + "\r\n";
    t += "# CONTENT=" + OneLine(r.body) + "\r\n";
    t += "\r\n";
    t += "USER=" + OneLine(f.user) + "\r\n";
    t += "SUBJECT=" + OneLine(f.subject) + "\r\n";
    t += "FRM=" + OneLine(f.frm) + "\r\n";
    t += "MSG=" + f.msg + "\r\n";
    return t;
}

// A posted name and a list line are both outside text: the list is written
// in Windows-1252 (a key that code page cannot hold as typed in UTF-8), a
// page's form posts in the page's encoding (UTF-8 for the build's own
// templates). Each is read as UTF-8 when valid, else as
// Windows-1252, and they match without regard to case, as keys do.
QString ListName(const QByteArray& bytes)
{
    return Cp1252::decodeOutside(CgiText::TrimControls(bytes)).toCaseFolded();
}

// One entry of the list found in formdock.usr makes the submission valid;
// the web-form interface checks every recipient again.
bool ListIsValid(const QByteArray& list)
{
    QFile usr(QStringLiteral("formdock.usr"));
    if (!usr.open(QIODevice::ReadOnly))
        throw Failure{"Cannot open file formdock.usr: " + usr.errorString().toUtf8()};
    QStringList entries;
    for (const QByteArray& e : list.split(','))
        entries.append(ListName(e));
    while (!usr.atEnd()) {
        if (entries.contains(ListName(usr.readLine())))
            return true;
    }
    return false;
}

bool RecipientsValid(const Fields& f)
{
    if (f.validateSubj == "TRUE")
        return ListIsValid(f.subject);
    if (f.validateUser != "FALSE")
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
    QFile page(QString::fromLatin1(name));
    QByteArrayList lines;
    if (!page.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray all = page.readAll();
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
            WriteWebFormFile(WebFormText(r, f));
        return Reply(page);
    } catch (const Failure& failure) {
        return FailureReply(failure.message);
    }
}

}  // namespace FormDock
