// The mail interface's own reading of a mail text: folded header lines joined, a header value by
// name, a mailbox's address and display name, the one body part that becomes the page text (the
// first readable text of the MIME tree, MimeText), quoted-printable, and HTML as a reader sees it.
// Mail texts hold one character per byte (Windows-1252 table), so the header rules work on bytes;
// the chosen body comes back as text. Nothing throws.
#pragma once

#include <QByteArray>
#include <QString>

namespace ZLGMail {

// The fields the body extraction works on (the form's fields).
struct MailBodyFields {
    QString HeaderText;         // in: unfolded header block with CR LF before and after
    QString BodyText;           // in: the body; out: the chosen text as text (transfer encoding,
                                // charset and HTML undone), or the mail to read again
    QString ContentTypeParams;  // out: text after the first ";" of the chosen part's Content-Type
    bool IsQuotedPrintable = false;  // out: the chosen part came quoted-printable (now decoded)
    bool IsBase64 = false;           // out: the chosen part came in base64 (now decoded)
};

QString Unfold(const QString& text);
// The value of the first line starting with name + ":" (any case); "".
QString GetHeaderValue(const QString& header, const QString& name);
// The text between the first "<" and the next ">", else the text.
QString ExtractMailbox(const QString& text);
// The text between the first two double quotes, else "".
QString ExtractFriendlyName(const QString& text);
// "" when a text was chosen (or none: a mail of attachments gives ""
// and an empty text); "reprocess" when BodyText is a whole mail to read
// again (an attached message with no text before it);
// "Unrecognized mail message format" for a multipart without a boundary.
QString GetMessageBody2(MailBodyFields& f);
// A MailIn file's text without the collector's end-of-data line: a mail
// collected from a mailbox is filed with a last line "." that ends its data
// and is none of its text. Only the file's last line is that line, and it
// goes before anything is read or decoded; a "." line anywhere else is the
// sender's text.
QString WithoutEndOfDataLine(const QString& mail);
QByteArray WithoutEndOfDataLine(const QByteArray& mail);
QString DecodeQP(const QString& text, bool underscoreIsBlank);

// The charset= value of a Content-Type's parameters ("" when none), lower
// case, quotes removed.
QString CharsetOf(const QString& contentTypeParams);
// Bytes-as-characters to text by a declared charset through iconv (UTF-16
// and UTF-32 by their byte-order mark, or the order UnicodeForms tells;
// a leading mark is no text; ISO-8859-1 and every other name of
// Windows-1252 as Windows-1252, Cp1252::isLabel, but bytes that open with a
// byte-order mark as a file from outside, without the mark); none, a seven-bit one,
// an unknown one or invalid bytes: as a file from outside
// (Cp1252::decodeOutsideFile: UTF-16 or UTF-32 by a byte-order mark, else
// valid UTF-8 as UTF-8, else Windows-1252).
QString TextByCharset(const QString& byteText, const QString& charset);

}  // namespace ZLGMail

namespace mdlZLGMail {
// HTML as a reader sees it, through Qt's HTML reader: head, title, style,
// script, comments, declarations (the document type), processing
// instructions and the elements an inline style hides ("display:none",
// "mso-hide:all") dropped, and the characters without a look
// (HasNoLook), every entity decoded (one that names no character
// U+FFFD), a block's end or a "<br>" a line break (CR LF), no empty blocks,
// runs of white space one blank. No outside resource is loaded; the time
// grows with the text's length alone. The text is replaced by the result
// as well.
QString HtmlToText(QString& text);
}  // namespace mdlZLGMail
