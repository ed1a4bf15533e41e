// The byte codec of TAP shared by its sender and its receivers: the block
// checksum (the sum's low 12 bits in three 4-bit groups, each written
// through the digit table "0123456789:;<=>?"), the escape of the control
// characters 0 to 20 as SUB and the character 64 higher, and its inverse.
// They work on line bytes (Windows-1252) and cannot fail.
#pragma once

#include <QByteArray>

namespace TapCodec {

constexpr char SUB = 26;

// The checksum digit table: the group value v is the character v + 1.
QByteArray DefaultChecksumDigits();
// The three checksum characters of everything from the STX up to and
// including the ETX, ETB or US.
QByteArray Checksum(const QByteArray& block, const QByteArray& digits = DefaultChecksumDigits());
// Each code 0 to 20 becomes SUB and the character 64 higher; 21 and up stay.
QByteArray Escape(const QByteArray& text);
// SUB followed by c becomes c - 64 for c from 64 to 84 (the escapes Escape
// writes); any other SUB, a trailing one too, stays as it is.
QByteArray Unescape(const QByteArray& text);

}  // namespace TapCodec
