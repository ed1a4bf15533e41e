// Text rules the CGIs share for what a client sent: HTML escaping for what
// goes back into a page, the test that keeps a back link to web addresses,
// the one-line form of a value that must not add lines to a file, and the
// reading of a request body with its 1 MiB cap. Nothing here fails but the
// body read, which says why.
#pragma once

#include <QByteArray>

namespace CgiText {

// Larger bodies are refused: a CGI holds the whole request in memory.
constexpr qint64 kMaxBody = 1024 * 1024;

// The value of a hexadecimal digit (either case), -1 for any other byte.
int HexDigit(char c);

// &, <, >, " and ' as entities.
QByteArray HtmlEscape(const QByteArray& text);

// True for an http:, https: or relative address (no scheme at all), which a
// page may offer as a link; javascript:, data: and the like are not.
bool IsSafeLink(const QByteArray& address);

// Every control character (CR and LF included) as a blank, so the value
// stays on its line.
QByteArray OneLine(QByteArray text);

// Spaces and control characters removed at both ends.
QByteArray TrimControls(const QByteArray& text);

// A POST body: CONTENT_LENGTH as a whole number, then exactly that many
// bytes of standard input (none for 0 or less). The failure's text, or empty.
QByteArray ReadPostBody(const QByteArray& contentLength, QByteArray& body);

}  // namespace CgiText
