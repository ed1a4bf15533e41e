/*
 * Cleans and judges bytes that a web client sent, and reads its request body. The text functions
 * keep no state between calls; ReadPostBody alone touches the process, consuming standard input,
 * so a request's body can be read only once.
 */
#include "servers/cgi/zlcgi/CgiText.h"

#include <cerrno>
#include <unistd.h>

namespace CgiText {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArray HtmlEscape(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Whichever mark comes first decides: "page.htm" and "/a:b" pass, while "javascript:x" is refused
// at its colon.
bool IsSafeLink(const QByteArray& address)
{
    const QByteArray lower = address.trimmed().toLower();
    if (lower.startsWith("http:") || lower.startsWith("https:"))
        return true;
    // A scheme is letters, digits, "+", "-" or "." before the first ":"
    // that comes ahead of any "/", "?" or "#".
    for (const char c : lower) {
        if (c == '/' || c == '?' || c == '#')
            return true;
        if (c == ':')
            return false;
        if (uchar(c) < 0x20)
            return false;  // browsers drop such bytes inside a scheme
    }
    return true;
}

QByteArray OneLine(QByteArray text)
{
    // The uchar cast matters where char is signed: bytes from 0x80 up would otherwise count as
    // below 0x20, and UTF-8 text would turn into blanks.
    for (char& c : text)
        if (uchar(c) < 0x20 || uchar(c) == 0x7f)
            c = ' ';
    return text;
}

QByteArray TrimControls(const QByteArray& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && uchar(text[b]) <= 0x20)
        ++b;
    while (e > b && uchar(text[e - 1]) <= 0x20)
        --e;
    return text.mid(b, e - b);
}

// An empty contentLength is an error, not an empty body, because the conversion fails on it.
QByteArray ReadPostBody(const QByteArray& contentLength, QByteArray& body)
{
    body.clear();
    bool ok = false;
    const qint64 length = contentLength.trimmed().toLongLong(&ok);
    if (!ok)
        return "'" + contentLength + "' is not a valid integer value";
    if (length <= 0)
        return {};
    if (length > kMaxBody)
        return "Request too large";
    body.resize(length);
    qint64 got = 0;
    while (got < length) {
        const ssize_t r = ::read(STDIN_FILENO, body.data() + got, size_t(length - got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            // The body was sized for the full length beforehand, so it is cut back to the bytes
            // that arrived.
            body.truncate(got);
            return "Unable to read the request body";
        }
        got += r;
    }
    return {};
}

}  // namespace CgiText
