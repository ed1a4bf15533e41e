// The mail dialogue's text conversions: quoted-printable bodies (RFC 2045
// over the bytes of the body's character set), the character set a body
// needs, RFC 2047 words for header texts and display names that are not
// plain ASCII, the Base64 wrappers of the SMTP authentication lines, and
// the CRAM-MD5 digest. EncodeBase64 and DecodeBase64 return "" when they
// fail; the others do not fail.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace MailEncoding {

// Quoted-printable of the text's Windows-1252 bytes (a character that has
// none becomes "?"); QPEncodeBytes encodes bytes as they are. CR LF and a
// bare LF are line breaks.
QString QPFormat(const QString& text);
QString QPEncodeBytes(const QByteArray& bytes);

// Whether every line of a body (ended by CR LF, a bare CR or a bare LF, as
// the DATA phase ends them) holds at most MaxBodyLine octets; the text
// form counts one octet per character (a wire text or a Latin-1 view).
// A body with a longer line goes quoted-printable: a relay refuses such a
// line, and the whole page with it.
bool BodyLinesFit(QStringView wire);
bool BodyLinesFit(const QByteArray& bytes);

// The character set a mail body needs: "" for plain ASCII, "windows-1252"
// when every character has a Windows-1252 code, else "utf-8".
QString BodyCharset(const QString& text);
// The body in its character set as the connector's line writes it: that
// line turns each character into its Windows-1252 byte, so a UTF-8 body
// goes as the characters of its UTF-8 bytes.
QString WireText(const QString& text, const QString& charset);

// A header text as it may stand in a header, for a reader to show as it
// was written: unchanged when it is printable ASCII, holds nothing a reader
// would decode ("=?") and no run without a blank too long to fold; else
// RFC 2047 words (UTF-8, Base64) of at most 75 characters, one blank
// between two. Line breaks in the text become blanks first.
QString HeaderText(const QString& text);
// A display name before "<address>": encoded as HeaderText when that
// encodes it, in quotes when it holds a character that would end the name
// (or always, when quoteAlways). A name that is already one quoted string
// stays as it is (its text encoded, without the quotes, where the quoted
// form would be encoded).
QString DisplayName(const QString& name, bool quoteAlways = false);

// A header line folded (RFC 5322): a line break goes in before a blank
// wherever the line would grow past 78 characters; a word that no blank
// lets fold stands on a line of its own. No line is left with blanks alone
// and the line ends without CR LF. No fold goes before index from.
QString FoldHeaderLine(const QString& line, qsizetype from = 0);
// "Name: value" folded as FoldHeaderLine, the value (already in header
// form) starting beside the colon.
QString HeaderField(const QString& name, const QString& value);
// The most a header line may hold (RFC 5322), and the width folding keeps.
constexpr qsizetype MaxHeaderLine = 998;
constexpr qsizetype FoldWidth = 78;
// The most a body line may hold (RFC 5321, RFC 5322), without its CR LF.
constexpr qsizetype MaxBodyLine = 998;

QString EncodeBase64(const QString& text);
// Every CR and LF removed first, so a challenge split over lines decodes.
QString DecodeBase64(const QString& text);
// HMAC-MD5 of message keyed with key, as lower-case hexadecimal; both texts
// taken in their single-byte form, as the Base64 of the other lines.
QString HmacMd5Hex(const QString& key, const QString& message);
// The digests a CRAM-MD5 client may answer challenge with for password: the
// password keyed as UTF-8 and as Windows-1252 bytes (one digest when both
// are the same bytes), since a client sends its password's bytes in either
// form, as it does for LOGIN and PLAIN.
QStringList CramMd5Digests(const QString& password, const QString& challenge);

}  // namespace MailEncoding
