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

namespace {

// A form can only read a text that holds the form's separators, and a form
// with a designator only one with an A or a P in it. Asking the date parser
// first is what costs: an import of many empty or time-only fields asked it
// fourteen times a field.
struct TextForm {
    QString form;
    QString separators;
    bool meridiem;
};

TextForm textForm(const QString& form)
{
    TextForm f{form, QString(), form.contains(QLatin1String("AP"))};
    for (const QChar ch : form)
        if (!ch.isLetter() && !ch.isSpace() && !f.separators.contains(ch))
            f.separators += ch;
    return f;
}

bool mayRead(const TextForm& f, const QString& text, bool hasLetterAOrP)
{
    if (f.meridiem && !hasLetterAOrP)
        return false;
    for (const QChar ch : f.separators)
        if (!text.contains(ch))
            return false;
    return true;
}

}  // namespace

QDateTime ParseLocalDateTime(const QString& text)
{
    static const QList<TextForm> forms = {
        textForm(QStringLiteral("yyyy-MM-dd HH:mm:ss")), textForm(QStringLiteral("yyyy-MM-dd HH:mm")),
        textForm(QStringLiteral("yyyy-MM-ddTHH:mm:ss")), textForm(QStringLiteral("yyyy-MM-ddTHH:mm")),
        textForm(QStringLiteral("yyyy-MM-dd")),          textForm(QStringLiteral("M/d/yyyy h:mm:ss AP")),
        textForm(QStringLiteral("M/d/yyyy h:mm AP")),    textForm(QStringLiteral("M/d/yyyy H:mm:ss")),
        textForm(QStringLiteral("M/d/yyyy H:mm")),       textForm(QStringLiteral("M/d/yyyy")),
    };
    // A time of day alone is that time on day zero, as a date value holding
    // only a time is.
    static const QList<TextForm> timeForms = {
        textForm(QStringLiteral("H:mm:ss")),
        textForm(QStringLiteral("H:mm")),
        textForm(QStringLiteral("h:mm:ss AP")),
        textForm(QStringLiteral("h:mm AP")),
    };
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDateTime();
    const bool aOrP = t.contains(QLatin1Char('a'), Qt::CaseInsensitive) || t.contains(QLatin1Char('p'), Qt::CaseInsensitive);
    const QLocale c = QLocale::c();
    for (const TextForm& f : forms) {
        if (!mayRead(f, t, aOrP))
            continue;
        const QDateTime dt = c.toDateTime(t, f.form);  // local time
        if (dt.isValid())
            return dt;
    }
    for (const TextForm& f : timeForms) {
        if (!mayRead(f, t, aOrP))
            continue;
        const QTime time = c.toTime(t, f.form);
        if (time.isValid())
            return QDateTime(QDate(1899, 12, 30), time);
    }
    return QDateTime();
}

}  // namespace mdlZLCommon
