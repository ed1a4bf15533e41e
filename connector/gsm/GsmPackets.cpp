/*
 * Prepares text and numbers for the modem: Divide cuts a message into packets by the shared page
 * rule, and the cleaning functions work on the converted bytes, so that what is checked is exactly
 * what is written to the line.
 */
#include "connector/gsm/GsmPackets.h"

#include "shared/notices/PageDivision.h"
#include "shared/process/ProcessContext.h"
#include "shared/text/Cp1252.h"

#include <QRegularExpression>

namespace GsmPackets {

QStringList Divide(const QString& text, qint64 carrierMaxChars, const QString& breakText, bool smsm2m)
{
    PageRule rule;
    rule.Separator = smsm2m ? QStringLiteral(" ") : QStringLiteral(":");
    rule.SingleText = QStringLiteral("Message contained in a single packet");
    return PageDivision::DividePages(text, carrierMaxChars, rule, breakText);
}

QString DestinationNumber(const QString& number)
{
    QString n = number;
    // Only these five characters are forgiven: "+1 (555) 010-0199" becomes "+15550100199", while a
    // letter or a slash stays in and makes the match fail.
    for (const QChar c : {u' ', u'-', u'.', u'(', u')'})
        n.remove(c);
    // Anchored at the very end: "$" alone also matches before a final line
    // break, which would then reach the command line.
    static const QRegularExpression valid(QRegularExpression::anchoredPattern(QStringLiteral("\\+?[0-9]{1,20}")));
    return valid.match(n).hasMatch() ? n : QString();
}

QByteArray EntryText(const QString& packet)
{
    QByteArray bytes = Cp1252::fromUnicode(packet);
    for (char& c : bytes) {
        // Where char is signed, accented letters are negative and would pass for control
        // characters without this cast.
        const uchar u = uchar(c);
        if ((u < 32 || u == 127) && c != '\r' && c != '\n' && c != '\t')
            c = ' ';
    }
    return bytes;
}

QByteArray LineText(const QString& packet, char quote)
{
    QByteArray bytes = Cp1252::fromUnicode(packet);
    for (char& c : bytes)
        if (uchar(c) < 32 || uchar(c) == 127)
            c = ' ';
    bytes.replace(QByteArray(1, quote), QByteArray());
    return bytes;
}

bool MaskPackets() { return ctx().Obfuscate_Msg_Chars >= 1; }

}  // namespace GsmPackets
