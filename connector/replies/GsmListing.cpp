#include "connector/replies/GsmListing.h"

#include "shared/text/mdlZLCommonText.h"

#include <QRegularExpression>

namespace {

const QString kHeader = QStringLiteral("+CMGL:");

// The end of the entry that starts at from: the next line starting with
// the header, else the final "OK" line, else the end of the listing.
qsizetype entryEnd(const QString& lf, qsizetype from, bool& atFinalOk)
{
    atFinalOk = false;
    const qsizetype next = lf.indexOf(QStringLiteral("\n") + kHeader, from);
    if (next >= 0)
        return next;
    const qsizetype ok = lf.toLower().lastIndexOf(QStringLiteral("\nok"));
    if (ok >= from) {
        atFinalOk = true;
        return ok;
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

GsmListing Parse(const QString& listingIn, bool cutBySize)
{
    GsmListing result;
    QString listing = listingIn;
    bool everyEntryTaken = true;
    bool sawFinalOk = false;
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]{1,9}$"));
    for (;;) {
        const qsizetype start = listing.indexOf(kHeader);
        if (start < 0)
            break;
        QString lf = listing;
        lf.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        bool atFinalOk = false;
        const qsizetype end = entryEnd(lf, start, atFinalOk);
        sawFinalOk = sawFinalOk || atFinalOk;
        const bool last = lf.indexOf(QStringLiteral("\n") + kHeader, start) < 0;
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
        const qsizetype lineEnd = entry.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
        sms.Text = lineEnd < 0 ? QString() : mdlZLCommon::TrimNonPrintable(entry.mid(lineEnd + 1));
        result.Entries << sms;
        listing = listing.mid(end + 1);
    }
    result.Complete = everyEntryTaken && !cutBySize && (sawFinalOk || listingEndsWithOk(listingIn));
    return result;
}

}  // namespace GsmListingReader
