#include "connector/ucp/UcpFrame.h"

#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonText.h"

#include <QList>
#include <QRegularExpression>

namespace UcpFrame {

namespace {

const QString kUnknown = QStringLiteral("Unknown response from terminal");

// An error code as a number is read from the start of its two characters:
// blanks skipped, digits up to the first other character, none gives 0.
int ErrorCode(const QByteArray& field)
{
    const QByteArray two = field.left(2);
    int i = 0;
    while (i < two.size() && two.at(i) == ' ')
        ++i;
    int code = 0;
    for (; i < two.size() && two.at(i) >= '0' && two.at(i) <= '9'; ++i)
        code = code * 10 + (two.at(i) - '0');
    return code;
}

Answer Refused(int code)
{
    struct Row {
        Result result;
        const char* reason;
    };
    static const Row rows[] = {
        {Result::ChecksumRefusal, "Checksum Error"},
        {Result::Refusal, "Syntax Error"},
        {Result::Refusal, "Operation not supported by system"},
        {Result::Refusal, "Operation not allowed"},
        {Result::Refusal, "Call barring active"},
        {Result::RecipientRefusal, "Recipient address invalid"},
        {Result::AuthenticationRefusal, "Authentication failure"},
        {Result::AuthenticationRefusal, "Legitimisation code for all calls, failure"},
    };
    Answer answer;
    answer.errorCode = code;
    if (code < 1 || code > 8) {
        answer.result = Result::Unusable;
        return answer;
    }
    answer.result = rows[code - 1].result;
    answer.reason = QString::fromLatin1(rows[code - 1].reason);
    return answer;
}

// One block's body (between STX and ETX) judged as the answer it is.
Answer Judge(const QByteArray& body, const QList<QByteArray>& fields)
{
    Answer answer;
    const QByteArray ack = fields.at(4);
    if (ack == "A")
        answer.result = Result::Accepted;
    else if (ack == "N")
        answer = Refused(ErrorCode(fields.size() > 5 ? fields.at(5) : QByteArray()));
    else {
        answer.result = Result::Unusable;
        answer.reason = kUnknown;
    }
    const qsizetype lastSlash = body.lastIndexOf('/');
    answer.checksumMismatch = lastSlash < 0 || Checksum(body.left(lastSlash + 1)) != body.mid(lastSlash + 1);
    return answer;
}

}  // namespace

std::optional<QString> CleanDestination(const QString& destination)
{
    QString cleaned = destination;
    cleaned.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
    // Anchored at the very end: "$" alone also matches before a final line
    // break, which would then reach the frame.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("\\+?[0-9]{1,20}")));
    if (!form.match(cleaned).hasMatch())
        return std::nullopt;
    return cleaned;
}

QString SenderDigits(const QString& frm)
{
    QString digits;
    for (const QChar c : frm)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    return digits;
}

QByteArray Checksum(const QByteArray& bytes)
{
    unsigned sum = 0;
    for (const char b : bytes)
        sum += static_cast<unsigned char>(b);
    return QByteArray::number(sum % 256, 16).toUpper().rightJustified(2, '0');
}

QByteArray Reference(quint32 counter)
{
    return QByteArray::number(counter % 100).rightJustified(2, '0');
}

QByteArray BuildFrame(const QString& packet, const QString& destination, const QString& frm,
                      const QString& password, quint32& counter)
{
    const QByteArray tail = "O/01/" + Cp1252::fromUnicode(destination) + '/' + SenderDigits(frm).toLatin1() + '/'
                            + Cp1252::fromUnicode(password) + "/3/"
                            + mdlZLCommon::TextToHex(VbValue(packet)).toLatin1() + '/';
    // TRN, LEN, their separators and the checksum: 2 + 1 + 5 + 1 + 2.
    const QByteArray length = QByteArray::number(tail.size() + 11).rightJustified(5, '0');
    ++counter;
    const QByteArray body = Reference(counter) + '/' + length + '/' + tail;
    return Stx + body + Checksum(body) + Etx;
}

std::optional<Answer> FindAnswer(const QByteArray& received, const QByteArray& trn)
{
    qsizetype from = 0;
    while (true) {
        qsizetype stx = received.indexOf(Stx, from);
        if (stx < 0)
            return std::nullopt;
        const qsizetype etx = received.indexOf(Etx, stx + 1);
        if (etx < 0)
            return std::nullopt;
        // A block starts at the last STX before its ETX: noise holding an
        // STX of its own never swallows the real start.
        stx = received.lastIndexOf(Stx, etx);
        const QByteArray body = received.mid(stx + 1, etx - stx - 1);
        const QList<QByteArray> fields = body.split('/');
        if (fields.size() >= 5 && fields.at(0) == trn && fields.at(2) == "R" && fields.at(3) == "01")
            return Judge(body, fields);
        from = etx + 1;
    }
}

Answer WithoutAnswer(const QByteArray& received)
{
    Answer answer;
    if (received.contains(Etx)) {
        answer.result = Result::Unusable;
        answer.reason = kUnknown;
    } else {
        answer.result = Result::NoAnswer;
        answer.reason = QStringLiteral("No response from terminal");
    }
    return answer;
}

}  // namespace UcpFrame
