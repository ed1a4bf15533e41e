/*
 * Keeps a list of names with values, looked up through an index from folded name to list
 * positions. Removal only marks an entry dead, so positions stay valid until Clear or Load empties
 * the list. Both lookups move lastHit_, which decides where the next Find starts.
 */
#include "service/sync/SyncKeys.h"

#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"

#include <algorithm>

namespace zlsync {

void SyncKeys::Clear()
{
    entries_.clear();
    byName_.clear();
    lastHit_ = 0;
    live_ = 0;
}

// A query with one column gives each entry the value false. Duplicate names are kept as separate
// entries.
void SyncKeys::Load(DBObject& db, const QString& query, bool lowerNames)
{
    Clear();
    auto rs = db.OpenRecordset(query);
    const bool withValue = rs->FieldCount() > 1;
    for (; !rs->Eof(); rs->MoveNext()) {
        QString name = rs->Fields(0).toText();
        VbValue value = withValue ? rs->Fields(1) : VbValue(false);
        if (lowerNames) {
            name = name.toLower();
            if (value.isText())
                value = VbValue(value.toText().toLower());
        }
        Add(name, value);
    }
}

int SyncKeys::Find(const QString& key)
{
    const auto it = byName_.constFind(fold(key));
    if (it == byName_.cend())
        return -1;
    // The live entries of a name in list order: the first at or after the
    // last hit, else the first of all.
    int first = -1;
    // Positions were appended in rising order. With live entries at 2, 5 and 9, a last hit of 6
    // gives 9, and one of 10 wraps round to 2.
    for (int index : *it) {
        if (!entries_[size_t(index)].alive)
            continue;
        if (first < 0)
            first = index;
        if (index >= lastHit_) {
            lastHit_ = index;
            return index;
        }
    }
    if (first >= 0)
        lastHit_ = first;
    return first;
}

// Searches from the first entry whatever the last hit was.
int SyncKeys::FindPair(const QString& key, const QString& value)
{
    const auto it = byName_.constFind(fold(key));
    if (it == byName_.cend())
        return -1;
    const QString v = fold(value);
    for (int index : *it) {
        const Entry& e = entries_[size_t(index)];
        if (e.alive && fold(e.value.toText()) == v) {
            lastHit_ = index;
            return index;
        }
    }
    return -1;
}

int SyncKeys::Add(const QString& key, const VbValue& value)
{
    const int index = int(entries_.size());
    entries_.push_back(Entry{key, value, true});
    byName_[fold(key)].append(index);
    ++live_;
    return index;
}

// A repeated or out-of-range call changes nothing, which keeps live_ right.
void SyncKeys::Remove(int index)
{
    if (index < 0 || index >= Slots() || !entries_[size_t(index)].alive)
        return;
    entries_[size_t(index)].alive = false;
    --live_;
}

}  // namespace zlsync
