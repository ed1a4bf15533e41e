#include "connector/replies/GsmListing.h"

#include "shared/text/mdlZLCommonText.h"

#include <QRegularExpression>

namespace {

const QString kHeader = QStringLiteral("+CMGL:");
const QString kNextHeader = QStringLiteral("\n+CMGL:");

// The end of the entry that starts at from in lf (the listing with every CR
// an LF): the next line starting with the header, else the listing's last
// "OK" line when it comes after from, else the end. lastOk is where that
// last "OK" line starts (-1: none), found once for the whole listing.
qsizetype entryEnd(const QString& lf, qsizetype from, qsizetype lastOk, bool& atFinalOk, bool& last)
{
    atFinalOk = false;
    const qsizetype next = lf.indexOf(kNextHeader, from);
    last = next < 0;
    if (next >= 0)
        return next;
    if (lastOk >= from) {
        atFinalOk = true;
        return lastOk;
    }
    return lf.size();
}

bool listingEndsWithOk(const QString& listing)
{
    return listing.trimmed().endsWith(QLatin1String("\nOK"), Qt::CaseInsensitive) ||
           listing.trimmed().compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0;
}

}  // namespace

namespace GsmListingReader {

// The listing is walked with one position and never copied per entry, so a
// listing of many entries costs time in proportion to its length.
GsmListing Parse(const QString& listing, bool cutBySize)
{
    GsmListing result;
    QString lf = listing;
    lf.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const qsizetype lastOk = lf.lastIndexOf(QStringLiteral("\nok"), -1, Qt::CaseInsensitive);
    bool everyEntryTaken = true;
    bool sawFinalOk = false;
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]{1,9}$"));
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    for (qsizetype from = 0;;) {
        const qsizetype start = listing.indexOf(kHeader, from);
        if (start < 0)
            break;
        bool atFinalOk = false;
        bool last = false;
        const qsizetype end = entryEnd(lf, start, lastOk, atFinalOk, last);
        sawFinalOk = sawFinalOk || atFinalOk;
        if (last && cutBySize && !atFinalOk) {
            // The entry the size limit cut: read again, whole, next poll.
            everyEntryTaken = false;
            break;
        }
        const QString entry = mdlZLCommon::TrimNonPrintable(listing.mid(start, end - start));
        const qsizetype c1 = entry.indexOf(QLatin1Char(','));
        const qsizetype c2 = c1 < 0 ? -1 : entry.indexOf(QLatin1Char(','), c1 + 1);
        const qsizetype c3 = c2 < 0 ? -1 : entry.indexOf(QLatin1Char(','), c2 + 1);
        if (c3 < 0) {
            everyEntryTaken = false;
            break;
        }
        GsmListedSms sms;
        sms.Index = entry.mid(6, c1 - 6).trimmed();
        const bool numeric = whole.match(sms.Index).hasMatch();
        sms.Negative = numeric && sms.Index.startsWith(QLatin1Char('-'));
        sms.Deletable = numeric && !sms.Negative;
        sms.Sender = mdlZLCommon::StripQuotes(entry.mid(c2 + 1, c3 - c2 - 1));
        const qsizetype lineEnd = entry.indexOf(lineBreak);
        sms.Text = lineEnd < 0 ? QString() : mdlZLCommon::TrimNonPrintable(entry.mid(lineEnd + 1));
        result.Entries << sms;
        from = end + 1;
    }
    result.Complete = everyEntryTaken && !cutBySize && (sawFinalOk || listingEndsWithOk(listing));
    return result;
}

}  // namespace GsmListingReader
