#include "monitor/clsStringBuilder.h"

#include "shared/log/ZlError.h"

#include <unistd.h>

#include <cmath>

namespace {

constexpr qint64 kInitialBytes = 1048576;

qint64 PageSize()
{
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0)
        throw ZlError(5, QStringLiteral("Cannot obtain page size"), QStringLiteral("clsStringBuilder"));
    return page;
}

qint64 RoundToPages(qint64 size)
{
    const qint64 page = PageSize();
    return size % page == 0 ? size : (size / page + 1) * page;
}

void CheckLength(qint32 length)
{
    if (length < 0)
        throw ZlError(5, QStringLiteral("Invalid procedure call or argument"), QStringLiteral("clsStringBuilder"));
}

}  // namespace

clsStringBuilder::clsStringBuilder(qint32 limitChars) : limit_(limitChars)
{
    initialCapacity_ = qint32(RoundToPages(kInitialBytes));
    capacity_ = initialCapacity_;
    content_.reserve(capacity_ / 2);
}

void clsStringBuilder::growFor(qint64 neededBytes, qint32 addedBytes)
{
    if (neededBytes <= capacity_)
        return;
    // Growing by more than was asked keeps appends from reallocating each time.
    qint64 next = RoundToPages(std::llround(double(capacity_) * 1.6 + addedBytes));
    if (next < neededBytes)
        next = RoundToPages(neededBytes);
    capacity_ = qint32(std::min<qint64>(next, 0x7FFFFFFF));
    content_.reserve(capacity_ / 2);
}

void clsStringBuilder::record(UndoKind kind, qint32 pos, qint32 len, const QString& text)
{
    if (undoing_)
        return;
    undoKind_ = kind;
    undoPos_ = pos;
    undoLen_ = len;
    undoText_ = text;
}

void clsStringBuilder::setStringData(const QString& str)
{
    Clear();
    Append(str);
}

QString clsStringBuilder::ToStringLeft(qint32 length) const
{
    CheckLength(length);
    return content_.left(length);
}

QString clsStringBuilder::ToStringMid(qint32 StartPos, qint32 length) const
{
    CheckLength(length);
    if (content_.isEmpty() || StartPos < 1 || StartPos > this->length())
        return QString();
    return content_.mid(StartPos - 1, length);
}

QString clsStringBuilder::ToStringRight(qint32 length) const
{
    CheckLength(length);
    return content_.right(length);
}

void clsStringBuilder::Clear()
{
    if (content_.isEmpty())
        return;
    content_.clear();
    undoKind_ = kNone;
    undoText_.clear();
    capacity_ = initialCapacity_;
    content_.squeeze();
    content_.reserve(capacity_ / 2);
}

bool clsStringBuilder::Append(const QString& str)
{
    if (str.isEmpty())
        return true;
    if (!fits(qint64(length()) + str.size()))
        return false;
    growFor((qint64(length()) + str.size()) * 2 + 2, qint32(str.size() * 2));
    record(kAppend, length(), 0, QString());
    content_ += str;
    return true;
}

bool clsStringBuilder::AppendLine(const QString& str)
{
    const QString line = str + QStringLiteral("\r\n");
    if (!fits(qint64(length()) + line.size()))
        return false;
    growFor((qint64(length()) + line.size()) * 2 + 2, qint32(str.size() * 2));
    record(kAppend, length(), 0, QString());
    content_ += line;
    return true;
}

void clsStringBuilder::Insert(qint32 pos, const QString& str)
{
    if (str.isEmpty() || pos < 1 || pos > length() + 1 || !fits(qint64(length()) + str.size()))
        return;
    growFor((qint64(length()) + str.size()) * 2 + 2, qint32(str.size() * 2));
    record(kInsert, pos - 1, qint32(str.size()), QString());
    content_.insert(pos - 1, str);
}

void clsStringBuilder::Overwrite(qint32 pos, const QString& str)
{
    if (str.isEmpty() || pos < 1 || pos > length() + 1)
        return;
    const qint64 end = qint64(pos - 1) + str.size();
    if (!fits(std::max<qint64>(end, length())))
        return;
    growFor(end * 2 + 2, qint32(str.size() * 2));
    record(kOverwrite, pos - 1, 0, content_.mid(pos - 1, str.size()));
    content_.replace(pos - 1, std::min<qint64>(str.size(), length() - (pos - 1)), str);
}

void clsStringBuilder::Remove(qint32 pos, qint32 length)
{
    if (length < 1 || pos < 1 || pos > this->length() + 1)
        return;
    record(kRemove, pos - 1, 0, content_.mid(pos - 1, length));
    content_.remove(pos - 1, length);
}

bool clsStringBuilder::Undo()
{
    undoing_ = true;
    bool undone = true;
    switch (undoKind_) {
    case kNone:
        undone = false;
        break;
    case kAppend:
        content_.truncate(undoPos_);
        break;
    case kInsert:
        Remove(undoPos_ + 1, undoLen_);
        break;
    case kOverwrite:
        // An overwrite that lengthened the content keeps its added tail: only
        // the places that held characters before get them back.
        if (!undoText_.isEmpty())
            Overwrite(undoPos_ + 1, undoText_);
        break;
    case kRemove:
        Insert(undoPos_ + 1, undoText_);
        break;
    }
    undoKind_ = kNone;
    undoText_.clear();
    undoing_ = false;
    return undone;
}

qint32 clsStringBuilder::indexOf(const QString& what, qint32 from, Qt::CaseSensitivity cs) const
{
    const qsizetype at = content_.indexOf(what, from - 1, cs);
    return at < 0 ? 0 : qint32(at + 1);
}

qint32 clsStringBuilder::Find(qint32 StartPos, const QString& StrSearch, const QString& Delimiter,
                              qint32 CompareMethod) const
{
    const qint32 L = length();
    if (StartPos - 1 > L)
        return 0;
    if (StartPos < 1)
        StartPos = 1;
    const Qt::CaseSensitivity cs = CompareMethod == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const auto same = [&](const QString& a, const QString& b) { return a.compare(b, cs) == 0; };
    const qint32 dl = qint32(Delimiter.size());
    const qint32 sl = qint32(StrSearch.size());
    if (!StrSearch.isEmpty() && Delimiter.isEmpty())
        return L == 0 ? 0 : indexOf(StrSearch, StartPos, cs);
    if (StrSearch.isEmpty() && Delimiter.isEmpty())
        return 1;
    if (L == 0)
        return 0;
    if (!StrSearch.isEmpty()) {
        if (StartPos == 1 && same(content_, StrSearch))
            return 1;
        if (StartPos == 1 && L >= sl + dl && same(content_.left(sl + dl), StrSearch + Delimiter))
            return 1;
        if (const qint32 p = indexOf(Delimiter + StrSearch + Delimiter, StartPos, cs))
            return p + dl;
        if (L >= (StartPos - 1) + dl + sl && same(content_.right(dl + sl), Delimiter + StrSearch))
            return L - sl + 1;
        return 0;
    }
    if (StartPos == 1 && L >= dl && same(content_.left(dl), Delimiter))
        return 1;
    if (const qint32 p = indexOf(Delimiter + Delimiter, StartPos, cs))
        return p + dl;
    if (L >= (StartPos - 1) + dl && same(content_.right(dl), Delimiter))
        return L + 1;
    return 0;
}
