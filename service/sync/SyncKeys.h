// A keys list of the configuration sync: the keys a table held when the pass began
// (or the keys a file brought), with a value beside each, in their order. Look-ups
// compare case-blind, as the databases compare keys: two keys are one when their lower
// case is (RecipientKeys::LookupKey), never by a wider fold, so a peer's "ſam" never
// finds this server's "sam". They go round from the last hit and answer through a
// hash, so a file in key order finds its next key at once and a new key costs no scan. A removed entry leaves a gap that walks pass over, so a walk
// that removes the entry it stands on goes on with the next one. Nothing here fails.
#pragma once

#include "shared/text/RecipientKeys.h"
#include "shared/text/VbValue.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <vector>

class DBObject;

namespace zlsync {

class SyncKeys {
public:
    // One entry per row of a key-ordered query: the first column the name,
    // the second (when there is one) the value, else false; lowerNames puts
    // names (and text values) in lower case, as the people lists keep them.
    void Load(DBObject& db, const QString& query, bool lowerNames = false);
    void Clear();

    // The index of the live entry named key, the first at or after the last
    // hit, going round; -1 when none.
    int Find(const QString& key);
    // The live entry named key whose value's text is value; -1 when none.
    int FindPair(const QString& key, const QString& value);
    int Add(const QString& key, const VbValue& value = VbValue(false));
    // The value of an entry once its row holds another (a renamed mailbox).
    void SetValue(int index, const VbValue& value) { entries_[size_t(index)].value = value; }
    void Remove(int index);

    // Slots for a walk: 0 .. Slots()-1, the removed ones not Alive.
    int Slots() const { return int(entries_.size()); }
    bool Alive(int index) const { return entries_[size_t(index)].alive; }
    const QString& Name(int index) const { return entries_[size_t(index)].name; }
    const VbValue& Value(int index) const { return entries_[size_t(index)].value; }
    int Count() const { return live_; }

private:
    struct Entry {
        QString name;
        VbValue value;
        bool alive = true;
    };
    static QString fold(const QString& s) { return RecipientKeys::LookupKey(s); }

    std::vector<Entry> entries_;
    QHash<QString, QVector<int>> byName_;
    int lastHit_ = 0;
    int live_ = 0;
};

}  // namespace zlsync
