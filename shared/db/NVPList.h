// The shared library's small ordered container: entries of a name, a value
// of any type and a 32-bit type code (a VARTYPE, or a code of the caller's
// own), addressed by 1-based index or by name, with stable sorts by name,
// by the number a name starts with, and by value. Errors are not caught
// here: a bad index raises ZlError 9, a zero GrowSize 11, a failed value
// conversion 13, 6 or 94, all to the calling procedure.
#pragma once

#include "shared/text/VbValue.h"

#include <QString>

#include <vector>

class NVPList {
public:
    qint32 GrowSize = 10;
    bool CaseSensitive = true;

    QString AsString() const;
    QString NamesAsString() const;
    QString ValuesAsString() const;

    qint32 AddUnique(const QString& Name, const VbValue& Value, qint32 ForceType = 0);
    qint32 Add(const QString& Name, const VbValue& Value, qint32 ForceType = 0);
    void Clear();
    qint32 Count() const { return count_; }

    QString GetNameByIndex(qint32 Index) const;
    qint32 GetTypeByIndex(qint32 Index) const;
    // The value converted by the entry's type code.
    VbValue GetValueByIndex(qint32 Index) const;
    // The value as stored; null when no entry has the name.
    VbValue GetValueByName(const QString& Name) const;

    void SetNameByIndex(qint32 Index, const QString& Name);
    void SetValueByIndex(qint32 Index, const VbValue& Value, qint32 ForceType = 0);
    void SetValueByName(const QString& Name, const VbValue& Value, qint32 ForceType = 0);
    void SetNameByValue(const VbValue& Value, const QString& Name);

    qint32 GetIndexByName(const QString& Name) const;
    qint32 GetIndexByValue(const VbValue& Value) const;
    QString GetNameByValue(const VbValue& Value) const;

    void RemoveByIndex(qint32 Index);
    void RemoveRange(qint32 StartIndex, qint32 EndIndex);
    void RemoveByName(const QString& Name);
    void RemoveByValue(const VbValue& Value);

    void SortByName();
    void SortByNameAsValues();
    void SortByValue();

    // Slots allocated (the storage's upper bound); grows in GrowSize steps.
    qint32 Capacity() const { return qint32(names_.empty() ? 0 : names_.size() - 1); }

private:
    bool sameName(const QString& a, const QString& b) const;
    void checkSlot(qint32 Index) const;
    template <class LessOrEqual>
    void insertionSort(LessOrEqual lessOrEqual);

    // Parallel arrays, slot 0 unused, entries in slots 1 to count_.
    std::vector<QString> names_;
    std::vector<VbValue> values_;
    std::vector<qint32> types_;
    qint32 count_ = 0;
};
