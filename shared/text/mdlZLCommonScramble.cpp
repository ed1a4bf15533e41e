#include "shared/text/mdlZLCommonScramble.h"

#include "shared/text/Cp1252.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/text/VbValue.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// Both directions use the same mapping: bit 7 becomes bit 0 and so on.
int reverseBits(int code)
{
    using namespace mdlZLCommon;
    return int(todecimal(ReverseText(tobinary(code, 8))));
}

void processPendingMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

}  // namespace

namespace mdlZLCommon {

QString ReverseText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        out.append(text.at(i));
    return out;
}

QString tobinary(double value, qint32 width)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    return Guarded("tobinary", [&] {
        // The value is rounded to 32 bits first; a larger one is clamped.
        double r = std::rint(value);
        r = std::fmax(-2147483648.0, std::fmin(2147483647.0, r));
        qint64 v = qint64(r);
        QString digits;
        for (qint32 n = width; n >= 0; --n) {
            const qint64 weight = n < 62 ? (qint64(1) << n) : 0;
            const qint64 digit = weight ? v / weight : 0;
            digits += QString::number(digit);
            v -= digit * weight;
        }
        processPendingMessages();
        return width > 0 ? digits.right(width) : QString();
    });
}

double todecimal(const QString& digits)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    return Guarded("todecimal", [&] {
        double sum = 0;
        double weight = 1;
        for (qsizetype i = digits.size() - 1; i >= 0; --i) {
            sum += Val(digits.at(i)) * weight;
            weight *= 2;
            processPendingMessages();
        }
        return sum;
    });
}

QString Scramble(const QString& text)
{
    if (text.isEmpty())
        return QString();
    const QString reversed = ReverseText(text);
    QString out;
    out.reserve(reversed.size() * 3);
    for (QChar c : reversed)
        out += QStringLiteral("%1").arg(reverseBits(Cp1252::codeOf(c)), 3, 10, QLatin1Char('0'));
    return out;
}

QString Unscramble(const QString& scrambled)
{
    if (scrambled.isEmpty())
        return QString();
    QString out;
    out.reserve(scrambled.size() / 3 + 1);
    for (qsizetype i = 0; i < scrambled.size(); i += 3) {
        // A group is read as the number it starts with; only its low 8 bits
        // count, so a group above 255 wraps.
        const double n = Val(scrambled.mid(i, 3));
        const int code = int(qint64(n) & 0xFF);
        out.append(Cp1252::charOf(static_cast<unsigned char>(reverseBits(code))));
    }
    return ReverseText(out);
}

QString Unscramble(const VbValue& scrambled)
{
    if (scrambled.isNull())
        return QString();
    return Unscramble(scrambled.toText());
}

}  // namespace mdlZLCommon
