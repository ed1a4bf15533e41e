#include "shared/text/mdlZLCommonNumbers.h"

#include <cmath>
#include <cstdio>

namespace mdlZLCommon {

QString TrimmedNumberText(double value)
{
    if (std::isnan(value) || value == 0.0)
        return QStringLiteral("0");
    char buf[40];
    // %G with 15 digits switches to the exponent form exactly where the
    // reports' texts do (exponent below -4 or from 15 up).
    std::snprintf(buf, sizeof buf, "%.15G", value);
    QString s = QString::fromLatin1(buf);
    const int e = s.indexOf(QLatin1Char('E'));
    if (e >= 0) {
        // "1.5E+020" has no place here; the C library writes two digits at
        // least, which is the form wanted ("1E-05", "1.5E+20").
        QString mantissa = s.left(e);
        if (mantissa.contains(QLatin1Char('.'))) {
            while (mantissa.endsWith(QLatin1Char('0')))
                mantissa.chop(1);
            if (mantissa.endsWith(QLatin1Char('.')))
                mantissa.chop(1);
        }
        s = mantissa + s.mid(e);
    } else if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s.startsWith(QLatin1String("0.")))
        s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0.")))
        s.remove(1, 1);
    return s;
}

QString NumberText(double value)
{
    const QString s = TrimmedNumberText(value);
    return s.startsWith(QLatin1Char('-')) ? s : QLatin1Char(' ') + s;
}

QString TwoDecimalText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("0.00");
    // The stored double of 0.125 may lie a hair under it: round on the
    // shortest decimal that reads back as the same double.
    const double cents = std::round(std::stod(QString::number(value * 100.0, 'g', 15).toStdString()));
    QString s = QString::number(cents / 100.0, 'f', 2);
    if (s == QLatin1String("-0.00"))
        s = QStringLiteral("0.00");
    return s;
}

}  // namespace mdlZLCommon
