// Parity stripping for received line data: a 7-bit line read with 8 data bits
// delivers every character with its eighth bit possibly set. StripParity
// clears that bit (codes 128-255 become the code 128 lower, by the
// Windows-1252 codes the line bytes were decoded with). Never fails.
#pragma once

#include <QString>

// Changes text in place and returns it.
QString StripParity(QString& text);
QString StripParity(const QString& text);
