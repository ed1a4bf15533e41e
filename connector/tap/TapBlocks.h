// The byte forms of a TAP page: the escape of control characters, the cut to the recipient's
// length, the division into numbered packets, the cut of a packet into blocks and the block with
// its three-character checksum. They work on the 7-bit bytes of the prepared text, so
// lengths and checksums count what goes on the line; a cut never parts a SUB from the character
// it escapes. Nothing here fails; the packet and block steps log their count lines.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace TapBlocks {

constexpr char STX = 2, ETX = 3, EOT = 4, ACK = 6, CR = 13, NAK = 21, SUB = 26, ESC = 27, RS = 30, US = 31;

// The form's checksum digit text: the group value v is the character v + 1.
QByteArray DefaultChecksumDigits();

// The three checksum characters of everything from the STX up to and
// including the ETX or US: the sum's low 12 bits, in three 4-bit groups.
QByteArray Checksum(const QByteArray& block, const QByteArray& digits = DefaultChecksumDigits());

// STX, [pagerId CR when first], text, CR ETX when last else US, checksum, CR.
QByteArray BuildBlock(const QByteArray& pagerId, const QByteArray& text, bool first, bool last,
                      const QByteArray& digits = DefaultChecksumDigits());

// Each code 0 to 20 becomes SUB and the character 64 higher; 21 and up stay.
QByteArray Escape(const QByteArray& text);

// The first length bytes, one fewer when the cut would end on a SUB that
// leads an escape pair.
qsizetype SafeCut(const QByteArray& text, qsizetype length);

// The recipient's length and the escape: the modem sender cuts, then
// escapes; the network sender escapes, then cuts (the pairs count).
// A negative maxchars cuts nothing.
QByteArray FitToRecipient(const QByteArray& text, qint64 maxchars, bool networkOrder);

// The packets of a text: at the break text when it is set and occurs, else
// by the carrier's maxchars (0 or less: no length division), numbered
// "2of3:" when there are two or more. Logs the packet count line.
QList<QByteArray> DividePackets(const QByteArray& text, qint64 carrierMaxchars, const QByteArray& breakText);

// The blocks of a packet: 248 less the pin length each (at least 1), the rest
// last; an empty packet is one empty block. Logs the block count line.
QList<QByteArray> CutBlocks(const QByteArray& packet, qsizetype pinLength);

// The message text as the line carries it, in 7 bits: the upper half of
// Windows-1252 folded to its look-alikes, "?" for what the code page lacks.
QByteArray LineBytes(const QString& text);

// The formatted and filtered text made ready for the line: its bytes, cut to
// the recipient and escaped in the sender's order (the program's events run
// once after), then divided into packets. A break text divides the text as
// written, before the fold (a "§" is not the "S" it folds to), and each
// packet is folded after. Prepared stays whole for the notices; an empty
// breakText means the template sets none.
struct TapPages {
    QByteArray Prepared;
    QList<QByteArray> PacketList;
};
TapPages PreparePages(const QString& text, qint64 recipientMaxchars, qint64 carrierMaxchars,
                      const QString& breakText, bool networkOrder);

}  // namespace TapBlocks
