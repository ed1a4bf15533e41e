#include "shared/PageDivision.h"

#include "shared/mdlZLErrorLogging.h"

#include <algorithm>

namespace {

// Only blanks are trimmed off the rest: a line end or tab that opens the
// next page belongs to the text.
QString trimBlanks(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from) == u' ')
        ++from;
    while (to > from && text.at(to - 1) == u' ')
        --to;
    return text.mid(from, to - from);
}

}  // namespace

namespace PageDivision {

QStringList DivideAtBreakText(const QString& text, const QString& breakText)
{
    QStringList pages;
    if (breakText.isEmpty()) {
        pages << text;
        return pages;
    }
    QString rest = text;
    while (!rest.isEmpty()) {
        if (pages.size() == MaxPages - 1) {
            pages << rest;
            break;
        }
        const qsizetype at = rest.indexOf(breakText);
        if (at < 0) {
            pages << rest;
            break;
        }
        pages << rest.left(at);
        rest = rest.mid(at + breakText.size());
    }
    return pages;
}

QStringList DivideBySize(const QString& text, qint64 maxchars, const PageRule& rule)
{
    // A carrier without a page size takes the text whole; a size at or below
    // the header room still divides, one character at a time, instead of
    // producing pages of no characters forever.
    if (maxchars <= 0 || text.size() <= maxchars)
        return QStringList{text};
    const qint64 pageSize = std::max<qint64>(1, maxchars - rule.HeaderRoom);
    QStringList pages;
    QString rest = text;
    while (rest.size() > pageSize && pages.size() < MaxPages - 1) {
        qint64 cut = pageSize;
        for (int k = 0; k < rule.LookBack; ++k) {
            const qint64 pos = pageSize - k;  // counted from 1
            if (pos < 1)
                break;
            if (rule.BreakChars.contains(rest.at(pos - 1))) {
                cut = pos;
                break;
            }
        }
        if (!rule.KeepWithNext.isNull() && cut > 1 && rest.at(cut - 1) == rule.KeepWithNext)
            --cut;
        pages << rest.left(cut);
        rest = trimBlanks(rest.mid(cut));
    }
    pages << rest;
    return pages;
}

QStringList DividePages(const QString& text, qint64 maxchars, const PageRule& rule, const QString& breakText)
{
    QStringList pages = (!breakText.isEmpty() && text.contains(breakText))
                            ? DivideAtBreakText(text, breakText)
                            : DivideBySize(text, maxchars, rule);
    if (pages.isEmpty())
        pages << QString();
    const int count = int(pages.size());
    if (count > 1) {
        if (rule.Numbered)
            for (int i = 0; i < count; ++i)
                pages[i] = QString::number(i + 1) + QStringLiteral("of") + QString::number(count) +
                           rule.Separator + pages[i];
        if (!rule.BrokenPrefix.isEmpty())
            mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"),
                                        QStringLiteral("general"),
                                        rule.BrokenPrefix + QString::number(count) + rule.BrokenSuffix);
    } else if (!rule.SingleText.isEmpty()) {
        mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"),
                                    QStringLiteral("general"), rule.SingleText);
    }
    return pages;
}

}  // namespace PageDivision
