// The known-key list of an import: the keys a table held before it and the keys the
// import has added, in their order, as an NVPList (name the key, value what the caller
// keeps beside it). Find compares case-blind, as the database does: two keys are one
// when their lower case is (RecipientKeys::LookupKey), never by a wider fold, so "ſam"
// and "sam" stay two keys as they are two rows. It goes round from the entry of the
// last hit, so a file in key order finds its next key at once; a hash of the names
// answers a key that is not next without a scan. Mark and DropAfter take out the keys
// of a file whose rows were rolled back. Nothing here fails.
#pragma once

#include "shared/db/NVPList.h"
#include "shared/text/RecipientKeys.h"

#include <QHash>
#include <QString>
#include <QVector>

class DBObject;

namespace exchange {

class KnownKeys {
public:
    // The first column of each row of a key-ordered query as the name, the
    // second (when there is one) as the value, else false. lowerNames keeps
    // the names in lower case, as the people lists do.
    void Load(DBObject& db, const QString& query, bool lowerNames = false);

    // The 1-based index of the entry named key (by its lower case), the first one at
    // or after the last hit, going round; 0 when none.
    qint32 Find(const QString& key);
    // The entry named key whose value's text is value (both by their lower
    // case); 0 none.
    qint32 FindPair(const QString& key, const QString& value);
    qint32 Add(const QString& key, const VbValue& value = VbValue(false));
    qint32 Count() const { return list_.Count(); }
    const NVPList& List() const { return list_; }
    void Clear();

    qint32 Mark() const { return list_.Count(); }
    // Forgets the entries added after Mark() returned mark.
    void DropAfter(qint32 mark);

private:
    static QString fold(const QString& s) { return RecipientKeys::LookupKey(s); }

    NVPList list_;
    QHash<QString, QVector<qint32>> byName_;
    qint32 lastHit_ = 0;
};

}  // namespace exchange
