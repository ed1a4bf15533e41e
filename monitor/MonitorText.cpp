#include "monitor/MonitorText.h"

#include "shared/text/mdlZLCommonText.h"

namespace zlmonitor {

QString TrimBlanks(const QString& s) { return mdlZLCommon::TrimBlanks(s); }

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
