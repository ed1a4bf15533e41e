// The stored-message listing of a GSM modem in text mode ("+CMGL:" headers, each followed by its
// text) cut into replies: index, sender and text of each entry, in listing order. An index that is
// no whole number is never written back to the modem; the last entry is not taken when the read
// stopped at the size limit before the final OK (it stays in the modem for the next poll); an
// entry without its three commas ends the work, later ones wait. Nothing raises.
#pragma once

#include <QList>
#include <QString>

struct GsmListedSms {
    QString Index;       // as listed, trimmed
    bool Deletable;      // a whole number: "AT+CMGD=" may carry it
    bool Negative;       // a number below 0 (asks for the delete-all)
    QString Sender;
    QString Text;
};

struct GsmListing {
    QList<GsmListedSms> Entries;
    // Every entry of a listing read to its final OK was taken: only then
    // may the modem's whole store be cleared.
    bool Complete = false;
};

namespace GsmListingReader {

// cutBySize: the read stopped at the size limit, not at the listing's end.
GsmListing Parse(const QString& listing, bool cutBySize);

}  // namespace GsmListingReader
