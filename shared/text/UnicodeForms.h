// Text that comes as UTF-16 or UTF-32 bytes (a mail part or an encoded word that declares it, a
// drop file that opens with its byte-order mark): the mark read wherever it stands first, the
// order a writer left out taken from the bytes themselves (the half of the pairs that is mostly
// zero, else the order whose reading is text), and
// a surrogate that has no partner read as U+FFFD so that it never joins the character after it.
// Nothing here fails: bytes that are no whole character become U+FFFD.
#pragma once

#include <QByteArray>
#include <QString>

namespace UnicodeForms {

// Whether a charset name (any case) is one of UTF-16 or UTF-32, with or
// without its byte order ("utf-16", "UTF-16LE", "utf-32be" ...).
bool IsWideCharset(const QString& charset);

// Bytes in the wide charset named: a byte-order mark says the order and is
// not text; without one, a name with its order ("utf-16le") is read that
// way, a name without ("utf-16") by the half of its pairs that is mostly
// zero (the high bytes of ASCII text), else the way whose result is text
// (big-endian when both read as text, as RFC 2781 has it). A charset that
// is no wide one gives an empty text.
QString DecodeWide(const QByteArray& bytes, const QString& charset);

}  // namespace UnicodeForms
