#include "shared/exchange/ExchangeDates.h"

#include "shared/text/mdlZLCommonDates.h"
#include "shared/text/mdlZLCommonRegional.h"

namespace exchange {

namespace {
const QDate kDayZero(1899, 12, 30);
}

QString DateText(const QDateTime& dt)
{
    if (!dt.isValid())
        return QString();
    // A value holding only a time of day keeps only its time, midnight too.
    if (dt.date() == kDayZero)
        return dt.time().toString(QStringLiteral("HH:mm:ss"));
    return mdlZLCommon::GeneralDateText(dt);
}

QDateTime ParseDateText(const QString& text)
{
    QString t = text.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('#')) && t.endsWith(QLatin1Char('#')))
        t = t.mid(1, t.size() - 2);
    return mdlZLCommon::ParseLocalDateTime(t);
}

}  // namespace exchange
