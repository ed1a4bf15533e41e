#include "client/core/RegistryConversions.h"

#include "shared/log/ZlError.h"
#include "shared/text/mdlZLCommonText.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace RegistryConversions {

namespace {

bool Skipped(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }

// The leading decimal number as the text's reader takes it: blanks, tabs and
// line feeds are passed over wherever they stand; the first character that
// cannot continue the number ends it. None at all: nullopt.
std::optional<double> LeadingNumber(const QString& text)
{
    QString digits;
    bool mantissaDigit = false, point = false, exponent = false, exponentDigit = false;
    for (const QChar c : text) {
        if (Skipped(c))
            continue;
        if ((c == u'+' || c == u'-') && (digits.isEmpty() || (exponent && digits.endsWith(u'e')))) {
            digits += c;
        } else if (c.isDigit() && c.unicode() < 128) {
            digits += c;
            (exponent ? exponentDigit : mantissaDigit) = true;
        } else if (c == u'.' && !point && !exponent) {
            digits += c;
            point = true;
        } else if ((c == u'e' || c == u'E' || c == u'd' || c == u'D') && mantissaDigit && !exponent) {
            digits += u'e';
            exponent = true;
        } else {
            break;
        }
    }
    if (!mantissaDigit)
        return std::nullopt;
    // An exponent without digits is no part of the number.
    if (exponent && !exponentDigit)
        digits = digits.left(digits.indexOf(u'e'));
    bool ok = false;
    const double value = digits.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

bool TrueWord(const QString& text) { return Trimmed(text).toLower() == QLatin1String("true"); }

qint32 Number(const QString& text)
{
    const double value = LeadingNumber(text).value_or(0.0);
    // Half to the even neighbour: the default rounding mode of nearbyint.
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    if (!std::isfinite(rounded) || rounded < double(std::numeric_limits<qint32>::min()) ||
        rounded > double(std::numeric_limits<qint32>::max()))
        throw ZlError(6, QStringLiteral("Overflow"));
    return qint32(rounded);
}

std::optional<bool> WordOrNumber(const QString& text)
{
    const QString word = Trimmed(text).toLower();
    if (word == QLatin1String("true"))
        return true;
    if (word == QLatin1String("false"))
        return false;
    // Only a whole text that is a number counts, not a leading one.
    bool ok = false;
    const double value = word.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value != 0.0;
}

QString Trimmed(const QString& text) { return mdlZLCommon::TrimBlanks(text); }

QString FlagText(bool flag) { return flag ? QStringLiteral("True") : QStringLiteral("False"); }

}  // namespace RegistryConversions
