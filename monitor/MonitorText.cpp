#include "monitor/MonitorText.h"

namespace zlmonitor {

QString TrimBlanks(const QString& s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && s[from] == QLatin1Char(' '))
        ++from;
    while (to > from && s[to - 1] == QLatin1Char(' '))
        --to;
    return s.mid(from, to - from);
}

qint64 LeadingWholeNumber(const QString& text, bool* found)
{
    const QString t = TrimBlanks(text);
    int i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        ++i;
    const int from = i;
    while (i < t.size() && t[i].isDigit() && i - from < 18)
        ++i;
    if (found)
        *found = i > from;
    return i > from ? t.left(i).toLongLong() : 0;
}

}  // namespace zlmonitor
