// Base64 of the common module (RFC 4648 section 4, "=" padding, one line):
// each character is one byte, its Windows-1252 code, and each decoded byte
// the character of that code. Characters outside Windows-1252 encode as "?".
// Decoding never fails: characters outside the alphabet are skipped and an
// incomplete last group is dropped.
#pragma once

#include <QString>

namespace mdlZLCommon {

QString Base64Encode(const QString& text);
QString Base64Decode(const QString& text);
// The protocol wrappers' forms: decoding removes every CR and LF first.
QString EncodeBase64(const QString& text);
QString DecodeBase64(const QString& text);

// The pieces the two are built from.
QString EncodeBase64Group(int p, int q, int r);
QString DecodeBase64Group(int a, int b, int c, int d);
// The decode table: -1 outside the alphabet, 0-63, and 64 for "=".
void InitBase64Table();
qint16 Base64TableValue(int code);
int ShiftLeft2(int x);
int ShiftLeft4(int x);
int ShiftLeft6(int x);
int ShiftRight2(int x);
int ShiftRight4(int x);
int ShiftRight6(int x);

}  // namespace mdlZLCommon
