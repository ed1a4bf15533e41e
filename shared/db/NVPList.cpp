#include "shared/db/NVPList.h"

namespace {

ZlError subscriptOutOfRange() { return VbRuntimeError(9, QStringLiteral("NVPList")); }

}  // namespace

bool NVPList::sameName(const QString& a, const QString& b) const
{
    if (CaseSensitive)
        return a == b;
    return a.toLower() == b.toLower();
}

void NVPList::checkSlot(qint32 Index) const
{
    if (Index < 1 || Index > Capacity())
        throw subscriptOutOfRange();
}

QString NVPList::AsString() const
{
    QString out;
    for (qint32 i = 1; i <= count_; ++i) {
        const auto value = values_[i].toCStr();
        if (!value)
            throw VbRuntimeError(94, QStringLiteral("NVPList"));
        out += u'"' + names_[i] + QStringLiteral("\",\"") + *value + QStringLiteral("\"\r\n");
    }
    return out;
}

QString NVPList::NamesAsString() const
{
    QString out;
    for (qint32 i = 1; i <= count_; ++i)
        out += names_[i] + QStringLiteral("\r\n");
    return out;
}

QString NVPList::ValuesAsString() const
{
    QString out;
    for (qint32 i = 1; i <= count_; ++i)
        out += values_[i].toText() + QStringLiteral("\r\n");
    return out;
}

qint32 NVPList::AddUnique(const QString& Name, const VbValue& Value, qint32 ForceType)
{
    if (GetIndexByName(Name) != 0)
        return 0;
    return Add(Name, Value, ForceType);
}

qint32 NVPList::Add(const QString& Name, const VbValue& Value, qint32 ForceType)
{
    if (GrowSize == 0)
        throw VbRuntimeError(11, QStringLiteral("NVPList"));
    if (count_ % GrowSize == 0) {
        // Grown in steps, keeping the contents; a step that would not make
        // room for the new entry is a subscript error.
        const qint64 upper = qint64(count_) + GrowSize;
        if (upper < count_ + 1)
            throw subscriptOutOfRange();
        names_.resize(size_t(upper + 1));
        values_.resize(size_t(upper + 1));
        types_.resize(size_t(upper + 1), 0);
    }
    if (count_ + 1 > Capacity())
        throw subscriptOutOfRange();
    ++count_;
    names_[count_] = Name;
    values_[count_] = Value;
    types_[count_] = ForceType != 0 ? ForceType : Value.type();
    return count_;
}

void NVPList::Clear()
{
    names_.clear();
    values_.clear();
    types_.clear();
    names_.shrink_to_fit();
    values_.shrink_to_fit();
    types_.shrink_to_fit();
    count_ = 0;
}

QString NVPList::GetNameByIndex(qint32 Index) const
{
    if (Index < 1 || Index > count_)
        throw subscriptOutOfRange();
    return names_[Index];
}

qint32 NVPList::GetTypeByIndex(qint32 Index) const
{
    // Beyond the count but inside the storage: the slot's current content.
    checkSlot(Index);
    return types_[Index];
}

VbValue NVPList::GetValueByIndex(qint32 Index) const
{
    checkSlot(Index);
    const VbValue& v = values_[Index];
    switch (types_[Index]) {
    case VbValue::vbInteger: case VbValue::vbLong: case VbValue::vbSingle: case VbValue::vbDouble:
    case VbValue::vbCurrency: case VbValue::vbDate: case VbValue::vbBoolean: case VbValue::vbDecimal:
    case VbValue::vbByte:
        return v.convertTo(types_[Index]);
    case VbValue::vbVariant:
        return v;
    default:
        return v.convertTo(VbValue::vbString);
    }
}

VbValue NVPList::GetValueByName(const QString& Name) const
{
    const qint32 i = GetIndexByName(Name);
    return i ? values_[i] : VbValue::Null();
}

void NVPList::SetNameByIndex(qint32 Index, const QString& Name)
{
    if (Index >= 1 && Index <= count_)
        names_[Index] = Name;
}

void NVPList::SetValueByIndex(qint32 Index, const VbValue& Value, qint32 ForceType)
{
    if (Index < 1 || Index > count_)
        return;
    values_[Index] = Value;
    types_[Index] = ForceType != 0 ? ForceType : Value.type();
}

void NVPList::SetValueByName(const QString& Name, const VbValue& Value, qint32 ForceType)
{
    SetValueByIndex(GetIndexByName(Name), Value, ForceType);
}

void NVPList::SetNameByValue(const VbValue& Value, const QString& Name)
{
    SetNameByIndex(GetIndexByValue(Value), Name);
}

qint32 NVPList::GetIndexByName(const QString& Name) const
{
    for (qint32 i = 1; i <= count_; ++i)
        if (sameName(names_[i], Name))
            return i;
    return 0;
}

qint32 NVPList::GetIndexByValue(const VbValue& Value) const
{
    for (qint32 i = 1; i <= count_; ++i)
        if (VbEquals(values_[i], Value))
            return i;
    return 0;
}

QString NVPList::GetNameByValue(const VbValue& Value) const
{
    const qint32 i = GetIndexByValue(Value);
    return i ? names_[i] : QString();
}

void NVPList::RemoveByIndex(qint32 Index)
{
    if (Index > 0 && count_ > 0 && Index <= count_) {
        if (count_ == 1) {
            Clear();
        } else {
            for (qint32 i = Index; i < count_; ++i) {
                names_[i] = names_[i + 1];
                values_[i] = values_[i + 1];
                types_[i] = types_[i + 1];
            }
            names_[count_] = QString();
            values_[count_] = VbValue(QString());
            types_[count_] = 0;
            --count_;
        }
    }
    if (count_ == 0)
        Clear();
}

void NVPList::RemoveRange(qint32 StartIndex, qint32 EndIndex)
{
    if (count_ == 0)
        return;
    if (StartIndex < 1) StartIndex = 1;
    if (EndIndex > count_) EndIndex = count_;
    const qint32 n = EndIndex - StartIndex + 1;
    if (n <= 0)
        return;
    if (n == count_) {
        Clear();
        return;
    }
    for (qint32 i = EndIndex + 1; i <= count_; ++i) {
        names_[i - n] = names_[i];
        values_[i - n] = values_[i];
        types_[i - n] = types_[i];
    }
    count_ -= n;
}

void NVPList::RemoveByName(const QString& Name)
{
    RemoveByIndex(GetIndexByName(Name));
}

void NVPList::RemoveByValue(const VbValue& Value)
{
    RemoveByIndex(GetIndexByValue(Value));
}

template <class LessOrEqual>
void NVPList::insertionSort(LessOrEqual lessOrEqual)
{
    // Stable: an entry never moves past an equal one.
    for (qint32 i = 2; i <= count_; ++i) {
        QString name = names_[i];
        VbValue value = values_[i];
        qint32 type = types_[i];
        qint32 j = i - 1;
        while (j >= 1 && !lessOrEqual(j, name, value)) {
            names_[j + 1] = names_[j];
            values_[j + 1] = values_[j];
            types_[j + 1] = types_[j];
            --j;
        }
        names_[j + 1] = std::move(name);
        values_[j + 1] = std::move(value);
        types_[j + 1] = type;
    }
}

void NVPList::SortByName()
{
    const bool cs = CaseSensitive;
    insertionSort([&](qint32 j, const QString& name, const VbValue&) {
        return cs ? QString::compare(names_[j], name) <= 0
                  : QString::compare(names_[j].toLower(), name.toLower()) <= 0;
    });
}

void NVPList::SortByNameAsValues()
{
    insertionSort([&](qint32 j, const QString& name, const VbValue&) {
        return Val(names_[j]) <= Val(name);
    });
}

void NVPList::SortByValue()
{
    // A comparison with null is never true: a null value is never "less or
    // equal", whichever side it stands on.
    insertionSort([&](qint32 j, const QString&, const VbValue& value) {
        const auto c = VbCompare(values_[j], value);
        return c && *c <= 0;
    });
}
