#include "shared/exchange/KnownKeys.h"

#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"

#include <algorithm>

namespace exchange {

void KnownKeys::Clear()
{
    list_.Clear();
    byName_.clear();
    lastHit_ = 0;
}

void KnownKeys::Load(DBObject& db, const QString& query, bool lowerNames)
{
    Clear();
    list_.CaseSensitive = false;
    auto rs = db.OpenRecordset(query);
    const bool withValue = rs->FieldCount() > 1;
    for (; !rs->Eof(); rs->MoveNext()) {
        QString name = rs->Fields(0).toText();
        if (lowerNames)
            name = name.toLower();
        VbValue value = withValue ? rs->Fields(1) : VbValue(false);
        if (lowerNames && value.isText())
            value = value.toText().toLower();
        Add(name, value);
    }
}

qint32 KnownKeys::Find(const QString& key)
{
    const auto it = byName_.constFind(fold(key));
    if (it == byName_.cend() || it->isEmpty())
        return 0;
    // The entries of a name are in list order: the first at or after the
    // last hit, else the first of all.
    const auto at = std::lower_bound(it->cbegin(), it->cend(), lastHit_);
    lastHit_ = at == it->cend() ? it->front() : *at;
    return lastHit_;
}

qint32 KnownKeys::FindPair(const QString& key, const QString& value)
{
    const auto it = byName_.constFind(fold(key));
    if (it == byName_.cend())
        return 0;
    const QString v = fold(value);
    for (qint32 index : *it)
        if (fold(list_.GetValueByIndex(index).toText()) == v) {
            lastHit_ = index;
            return index;
        }
    return 0;
}

qint32 KnownKeys::Add(const QString& key, const VbValue& value)
{
    list_.CaseSensitive = false;
    list_.GrowSize = 1024;
    const qint32 index = list_.Add(key, value);
    byName_[fold(key)].append(index);
    return index;
}

void KnownKeys::DropAfter(qint32 mark)
{
    if (mark >= list_.Count())
        return;
    for (qint32 i = list_.Count(); i > mark; --i) {
        auto it = byName_.find(fold(list_.GetNameByIndex(i)));
        if (it != byName_.end()) {
            it->removeAll(i);
            if (it->isEmpty())
                byName_.erase(it);
        }
    }
    list_.RemoveRange(mark + 1, list_.Count());
    if (lastHit_ > mark)
        lastHit_ = 0;
}

}  // namespace exchange
