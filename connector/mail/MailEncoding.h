// The mail dialogue's text conversions: quoted-printable bodies (RFC 2045
// over ISO-8859-1 bytes; characters outside it become "?"), the Base64
// wrappers of the SMTP authentication lines, and the CRAM-MD5 digest.
// EncodeBase64 and DecodeBase64 return "" when they fail; QPFormat and
// HmacMd5Hex do not fail.
#pragma once

#include <QString>

namespace MailEncoding {

QString QPFormat(const QString& text);
QString EncodeBase64(const QString& text);
// Every CR and LF removed first, so a challenge split over lines decodes.
QString DecodeBase64(const QString& text);
// HMAC-MD5 of message keyed with key, as lower-case hexadecimal; both texts
// taken in their single-byte form, as the Base64 of the other lines.
QString HmacMd5Hex(const QString& key, const QString& message);

}  // namespace MailEncoding
