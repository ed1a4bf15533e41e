#include "client/queues/QueueText.h"

#include "shared/db/mdlDatabase.h"
#include "shared/text/mdlZLCommonDates.h"
#include "shared/text/mdlZLCommonText.h"

namespace zlc {

QString QueueMessageText(const VbValue& message)
{
    QString text = mdlZLCommon::UnescapeText(mdlDatabase::NzText(message));
    text.replace(QLatin1Char('\t'), QStringLiteral("    "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString SentToText(const VbValue& user, const VbValue& pin)
{
    const QString key = mdlDatabase::NzText(user);
    const QString p = mdlDatabase::NzText(pin);
    if (p.trimmed().isEmpty())
        return key;
    return key + QLatin1Char(':') + p;
}

QString QueueDateText(const VbValue& date)
{
    if (date.isNull())
        return QString();
    const std::optional<QDateTime> dt = date.toCDate();
    return dt ? mdlZLCommon::GeneralDateText(*dt) : QString();
}

QString QueueDayNumber(const VbValue& date)
{
    const std::optional<QDateTime> dt = date.isNull() ? std::nullopt : date.toCDate();
    if (!dt)
        return QStringLiteral("0");
    return mdlZLCommon::DayNumberText(*dt);
}

}  // namespace zlc
