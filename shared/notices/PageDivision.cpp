#include "shared/notices/PageDivision.h"

#include "shared/log/mdlZLErrorLogging.h"

#include "shared/text/mdlZLCommonText.h"
#include "shared/text/ZlText.h"

#include <algorithm>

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
        const qsizetype at = rest.indexOf(breakText);
        if (pages.size() == MaxPages - 1) {
            // The last place takes the rest whole; a break text that only
            // ends it is dropped as it would be on any other page.
            pages << (at >= 0 && at + breakText.size() == rest.size() ? rest.left(at) : rest);
            break;
        }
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
    // Sizes count characters, a character pair as one, and no page ends on
    // half of one.
    if (maxchars <= 0 || ZlText::CharCount(text) <= maxchars)
        return QStringList{text};
    const qint64 pageSize = std::max<qint64>(1, maxchars - rule.HeaderRoom);
    QStringList pages;
    QString rest = text;
    while (pages.size() < MaxPages - 1) {
        const qsizetype end = ZlText::CharsLength(rest, qsizetype(pageSize));
        if (end >= rest.size())
            break;
        // The page's last character and the ones before it, LookBack in all.
        qsizetype cut = end;
        qsizetype pos = end;
        for (int k = 0; k < rule.LookBack && pos > 0; ++k, pos = ZlText::CharStart(rest, pos))
            if (rule.BreakChars.contains(rest.at(pos - 1))) {
                cut = pos;
                break;
            }
        if (!rule.KeepWithNext.isNull() && ZlText::CharStart(rest, cut) > 0 && rest.at(cut - 1) == rule.KeepWithNext)
            cut = ZlText::CharStart(rest, cut);
        pages << rest.left(cut);
        // Only blanks are trimmed off the rest: a line end or tab that opens the
        // next page belongs to the text.
        rest = mdlZLCommon::TrimBlanks(rest.mid(cut));
    }
    pages << rest;
    return pages;
}

QStringList DividePages(const QString& text, qint64 maxchars, const PageRule& rule, const QString& breakText)
{
    const bool atBreakText = !breakText.isEmpty() && text.contains(breakText);
    QStringList pages = atBreakText ? DivideAtBreakText(text, breakText) : DivideBySize(text, maxchars, rule);
    if (pages.isEmpty())
        pages << QString();
    const int count = int(pages.size());
    // The page list has room for 2001 pages: the rest rides in the last one.
    if (count == MaxPages && (atBreakText ? pages.last().contains(breakText)
                                          : ZlText::CharCount(pages.last()) >
                                                std::max<qint64>(1, maxchars - rule.HeaderRoom)))
        mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                    QStringLiteral("Message exceeds 2001 packets - the rest is sent in the last packet"));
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
