// WCTP 1.1 request and reply documents of the WCTP delivery: the values fixed
// per message and per document, the submit-request or client-message request
// text of one packet, and the reading of a reply down to one verdict. Every
// value is escaped once where it enters the document; characters XML cannot
// carry are removed (the caller is told, so it can log it). Nothing throws:
// an unreadable reply is the verdict Unrecognised.
#pragma once

#include <QString>

#include <optional>

struct WctpRequestValues {
    // Fixed per message.
    QString SenderText;
    QString RecipientText;
    bool Base64 = true;   // transparent data, else alphanumeric text
    bool CData = false;   // alphanumeric text inside a CDATA section
    // Read afresh per document; a missing column is std::nullopt.
    std::optional<QString> Username;
    std::optional<QString> Password;
    QString WCTPResponsesTo;
    bool EnvelopeFromAsEmailSet = false;
    bool EnvelopeFromAsEmail = false;
    QString InternetDomain;
    QString Postmaster;
    QString MessageId;     // the document's unique number, decimal
    QString Timestamp;     // UTC, "yyyy-MM-ddTHH:mm:ss"
};

struct WctpVerdict {
    enum Kind { Unrecognised, Accepted, Rejected };
    Kind Verdict = Unrecognised;
    bool Truncated = false;  // accepted with code 211
    bool Permanent = false;  // rejected outside 600-699
    QString FailureText;     // "Message rejected: <code> <text>"
};

namespace WctpDocument {

inline const QString DtdSystemId = QStringLiteral("http://www.wctp.org/release/wctp-dtd-v1r1.dtd");

bool UsesSubmitRequest(const WctpRequestValues& values);
QString ResolvedSender(const WctpRequestValues& values);
// Empty when no response attribute is written.
QString ResolvedResponseAddress(const WctpRequestValues& values);
// The whole request text of one packet; removedChars is set when characters
// not allowed in XML were dropped from a value or the payload.
QString BuildRequest(const WctpRequestValues& values, const QString& packet, bool& removedChars);
WctpVerdict ReadReply(const QString& reply);
// The leading number of a text, blanks skipped, 0 when there is none.
double NumericValue(const QString& text);
// Text with the characters XML 1.0 cannot carry removed.
QString XmlAllowedOnly(const QString& text, bool& removed);

} // namespace WctpDocument
