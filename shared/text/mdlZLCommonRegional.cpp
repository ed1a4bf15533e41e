#include "shared/text/mdlZLCommonRegional.h"

#include <QLocale>
#include <QStringList>

namespace mdlZLCommon {

QString ShortDateText(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString MediumTimeText(const QTime& time)
{
    // The C locale keeps the designators "AM"/"PM" whatever LANG says.
    return time.isValid() ? QLocale::c().toString(time, QStringLiteral("h:mm AP")) : QString();
}

QDateTime ParseLocalDateTime(const QString& text)
{
    static const QStringList forms = {
        QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm"),
        QStringLiteral("yyyy-MM-ddTHH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm"),
        QStringLiteral("yyyy-MM-dd"),          QStringLiteral("M/d/yyyy h:mm:ss AP"),
        QStringLiteral("M/d/yyyy h:mm AP"),    QStringLiteral("M/d/yyyy H:mm:ss"),
        QStringLiteral("M/d/yyyy H:mm"),       QStringLiteral("M/d/yyyy"),
    };
    // A time of day alone is that time on day zero, as a date value holding
    // only a time is.
    static const QStringList timeForms = {
        QStringLiteral("H:mm:ss"), QStringLiteral("H:mm"), QStringLiteral("h:mm:ss AP"), QStringLiteral("h:mm AP"),
    };
    const QString t = text.trimmed();
    const QLocale c = QLocale::c();
    for (const QString& form : forms) {
        const QDateTime dt = c.toDateTime(t, form);  // local time
        if (dt.isValid())
            return dt;
    }
    for (const QString& form : timeForms) {
        const QTime time = c.toTime(t, form);
        if (time.isValid())
            return QDateTime(QDate(1899, 12, 30), time);
    }
    return QDateTime();
}

}  // namespace mdlZLCommon
