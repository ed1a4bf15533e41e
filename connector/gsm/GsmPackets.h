// What a GSM run does to a text before the modem sees it: the division into
// numbered SMS packets ("1of2:" or, for the SMSM2M form, "1of2 "), the
// destination number check, and the cleaning of control characters that
// would end the modem's text entry or its command line early. Nothing here
// fails: a bad number is reported as an empty result.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace GsmPackets {

// The packets of text for the carrier's maxchars (0 or less: no length
// split) and the template's break text; logs the division line.
QStringList Divide(const QString& text, qint64 carrierMaxChars, const QString& breakText, bool smsm2m);

// The number with blanks, "-", ".", "(" and ")" taken out when what is left
// is "+" and 1 to 20 digits, else the empty text (the row cannot be sent).
QString DestinationNumber(const QString& number);

// A packet for the text entry after a "> " prompt, as Windows-1252 bytes:
// CR, LF and TAB stay, every other control character (SUB and ESC among
// them, which end or cancel the entry) becomes a blank.
QByteArray EntryText(const QString& packet);
// A packet carried inside a command line (SMSM2M, the "sms" command): every
// control character becomes a blank and the quote character of the line
// (DQ or AP) is dropped.
QByteArray LineText(const QString& packet, char quote);

// The bytes of a line for the log: masked when Obfuscate_Msg_Chars asks.
bool MaskPackets();

}  // namespace GsmPackets
