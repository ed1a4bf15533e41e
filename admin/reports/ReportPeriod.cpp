#include "admin/reports/ReportPeriod.h"

#include "shared/db/mdlDatabase.h"
#include "shared/text/mdlZLCommonRegional.h"

#include <QLocale>
#include <QStringList>

namespace zladmin::reports {

QDate ReadReportDate(const QString& text)
{
    static const QStringList forms = {
        QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d"), QStringLiteral("M/d/yyyy"),
        QStringLiteral("M-d-yyyy"),   QStringLiteral("M.d.yyyy"), QStringLiteral("M/d/yy"),   QStringLiteral("M-d-yy"),
    };
    const QString t = text.trimmed();
    const QLocale c = QLocale::c();
    for (const QString& form : forms) {
        QDate d = c.toDate(t, form);
        if (!d.isValid())
            continue;
        // A two-digit year is of this century up to 29, as the system reads it.
        if (form.endsWith(QLatin1String("/yy")) || form.endsWith(QLatin1String("-yy")))
            d = d.addYears(d.year() < 1930 ? 100 : 0);
        return d;
    }
    // A day and month alone are of the current year.
    static const QStringList dayMonth = {QStringLiteral("M/d"), QStringLiteral("M-d"), QStringLiteral("M.d")};
    const QString year = QString::number(mdlDatabase::NowCorrected().date().year());
    for (const QString& form : dayMonth) {
        const QString separator = form.mid(1, 1);
        const QDate d = c.toDate(t + separator + year, form + separator + QStringLiteral("yyyy"));
        if (d.isValid())
            return d;
    }
    return QDate();
}

QTime ReadReportTime(const QString& text)
{
    static const QStringList forms = {
        QStringLiteral("h:mm AP"), QStringLiteral("h:mm:ss AP"), QStringLiteral("h:mmAP"), QStringLiteral("H:mm"),
        QStringLiteral("H:mm:ss"), QStringLiteral("h AP"),
    };
    const QString t = text.trimmed().toUpper();
    const QLocale c = QLocale::c();
    for (const QString& form : forms) {
        const QTime time = c.toTime(t, form);
        if (time.isValid())
            return time;
    }
    return QTime();
}

QString BoundText(const QString& dateText, const QString& timeText)
{
    const QDate d = ReadReportDate(dateText);
    const QTime t = ReadReportTime(timeText);
    if (!d.isValid() || !t.isValid())
        return QString();
    return d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm:ss"));
}

QString NormalDateText(const QString& text)
{
    const QDate d = ReadReportDate(text);
    return d.isValid() ? mdlZLCommon::ShortDateText(d) : text;
}

QString NormalTimeText(const QString& text)
{
    const QTime t = ReadReportTime(text);
    return t.isValid() ? mdlZLCommon::MediumTimeText(t) : text;
}

}  // namespace zladmin::reports
