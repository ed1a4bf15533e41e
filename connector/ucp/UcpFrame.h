// The byte forms of a UCP page: the operation 01 frame (submit one
// alphanumeric message) built for one packet, the destination check that keeps
// a "/" from shifting the frame's fields, and the reading of the centre's
// answer block by block. Nothing here raises: a destination that fails the
// check gives no value, an answer that cannot be read gives "unusable".
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace UcpFrame {

inline constexpr char Stx = 0x02;
inline constexpr char Etx = 0x03;

// Blanks and "-" dropped; the rest must be an optional "+" and 1 to 20
// digits, else no value (a "/" or control character would break the frame).
std::optional<QString> CleanDestination(const QString& destination);

// The digits 0-9 of the sender text, in their order ("" when it has none).
QString SenderDigits(const QString& frm);

// Two upper-case hexadecimal digits of the byte sum modulo 256.
QByteArray Checksum(const QByteArray& bytes);

// The transaction reference of a counter: modulo 100, two digits.
QByteArray Reference(quint32 counter);

// STX + TRN/LEN/O/01/AdC/OAdC/AC/3/AMsg/checksum + ETX. Raises the counter by
// one first; AMsg is the packet's Windows-1252 bytes as hex ("3F" for a
// character outside it). The destination goes in as given: check it first.
QByteArray BuildFrame(const QString& packet, const QString& destination, const QString& frm,
                      const QString& password, quint32& counter);

enum class Result {
    NoAnswer,               // no ETX within the wait
    Unusable,               // an answer that cannot be read
    Accepted,
    ChecksumRefusal,        // N 01
    Refusal,                // N 02 to 05
    RecipientRefusal,       // N 06
    AuthenticationRefusal,  // N 07, 08
};

struct Answer {
    Result result = Result::NoAnswer;
    int errorCode = 0;
    QString reason;                 // "" for an unknown error code and for Accepted
    bool checksumMismatch = false;  // read anyway; the caller logs it
};

// The first complete STX...ETX block (each read from its own STX) that is an
// answer ("R") to operation 01 carrying the reference trn, judged; no value
// while none has come. Other blocks and noise around them are passed over.
std::optional<Answer> FindAnswer(const QByteArray& received, const QByteArray& trn);

// The result when the wait ended without an answer to the frame: no answer
// when no ETX came at all, else unusable ("Unknown response from terminal").
Answer WithoutAnswer(const QByteArray& received);

}  // namespace UcpFrame
