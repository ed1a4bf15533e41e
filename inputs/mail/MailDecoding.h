// The mail interface's own reading of a mail text: folded header lines joined, a header value by
// name, a mailbox's address and display name, the one body part that becomes the page text (two
// multipart levels at most, the first part of each), quoted-printable, and plain text out of HTML.
// Texts hold one character per byte (Windows-1252 table), so every rule works on bytes; the
// charset is the caller's. Nothing throws; each helper is one pass over its text.
#pragma once

#include <QString>

namespace ZLGMail {

// The fields the body extraction works on (the form's fields).
struct MailBodyFields {
    QString HeaderText;         // in: unfolded header block with CR LF before and after
    QString BodyText;           // in: the body; out: the chosen text, or the mail to read again
    QString ContentTypeParams;  // out: text after the first ";" of the last Content-Type read
    bool IsQuotedPrintable = false;
    bool IsBase64 = false;
};

QString Unfold(const QString& text);
// The value of the first line starting with name + ":" (any case); "".
QString GetHeaderValue(const QString& header, const QString& name);
// The text between the first "<" and the next ">", else the text.
QString ExtractMailbox(const QString& text);
// The text between the first two double quotes, else "".
QString ExtractFriendlyName(const QString& text);
// "" when a text was chosen; "reprocess" when BodyText is a whole mail to
// read again; "Unrecognized mail message format".
QString GetMessageBody2(MailBodyFields& f);
QString DecodeQP(const QString& text, bool underscoreIsBlank);

// The charset= value of a Content-Type's parameters ("" when none), lower
// case, quotes removed.
QString CharsetOf(const QString& contentTypeParams);
// Bytes-as-characters to text by a declared charset through iconv; none,
// an unknown one or invalid bytes: valid UTF-8 as UTF-8, else Windows-1252.
QString TextByCharset(const QString& byteText, const QString& charset);

}  // namespace ZLGMail

namespace mdlZLGMail {
// Plain text out of HTML: "<br>" breaks, comments and tags dropped, empty
// lines and double blanks collapsed, "&nbsp;" and "&amp;" only. The text is
// replaced by the result as well.
QString HtmlToText(QString& text);
}  // namespace mdlZLGMail
