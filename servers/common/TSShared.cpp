/*
 * Holds the lock-guarded values that server threads share, and the text helpers. Each method of a
 * synchronised type takes its lock once, exclusive for a change and shared for a read, and gives
 * back copies; two calls in a row are two steps, and another thread may come between them. The
 * integer also wakes its waiters after a change. The helpers keep no state and build on one
 * another: Unscramble on the bit helpers, IsValidIP on CutAtDot, GetAddressDomain and
 * GetAddressUser on TextBefore and TextAfter.
 */
#include "servers/common/TSShared.h"

#include <utility>

#include "shared/text/Cp1252.h"

#include <QDateTime>

#include <mutex>

// ---- Synchronised types ------------------------------------------------------

void TMREWSInt::Inc()
{
    {
        std::unique_lock l(lock_);
        ++value_;
    }
    // Notified after the lock is released, so a woken waiter need not block on it again. The
    // change itself was made under the lock that WaitAtMost tests with, so no waiter can miss it.
    changed();
}

void TMREWSInt::Dec()
{
    {
        std::unique_lock l(lock_);
        --value_;
    }
    changed();
}

void TMREWSInt::SetValue(qint32 n)
{
    {
        std::unique_lock l(lock_);
        value_ = n;
    }
    changed();
}

qint32 TMREWSInt::GetValue() const
{
    std::shared_lock l(lock_);
    return value_;
}

qint32 TMREWSInt::IncAndGet()
{
    qint32 n;
    {
        std::unique_lock l(lock_);
        // The copy is taken inside the lock; reading value_ afterwards could return another
        // thread's change and give two callers the same number.
        n = ++value_;
    }
    changed();
    return n;
}

bool TMREWSInt::IncIfBelow(qint32 limit)
{
    {
        std::unique_lock l(lock_);
        // With limit 2 and value 1, two callers at once get one true (value 2) and one false. A
        // refusal changes nothing, so it wakes nobody.
        if (value_ >= limit)
            return false;
        ++value_;
    }
    changed();
    return true;
}

bool TMREWSInt::WaitAtMost(qint32 limit, QDeadlineTimer deadline) const
{
    std::shared_lock l(lock_);
    // The wait gives the shared lock up while it sleeps and holds it again for each test. A value
    // already at or below limit returns true without waiting, and at the deadline a last test
    // decides. The lock type is why changed_ is a condition_variable_any: the plain one takes only
    // a unique_lock of a std::mutex.
    return changed_.wait_until(l, deadline.deadline<std::chrono::steady_clock>(),
                               [&] { return value_ <= limit; });
}

void TMREWSStringList::Clear()
{
    std::unique_lock l(lock_);
    items_.clear();
}

void TMREWSStringList::Add(const QString& text)
{
    std::unique_lock l(lock_);
    items_.append(text);
}

qsizetype TMREWSStringList::Count() const
{
    std::shared_lock l(lock_);
    return items_.size();
}

QString TMREWSStringList::Get(qsizetype index) const
{
    std::shared_lock l(lock_);
    // The range is tested under the same lock as the read, because an index from an earlier Count
    // may be past the end by now. A missing entry and an empty text look alike to a caller that
    // tests isEmpty.
    return index >= 0 && index < items_.size() ? items_.at(index) : QString();
}

bool TMREWSStringList::ContainsExact(const QString& text) const
{
    std::shared_lock l(lock_);
    return items_.contains(text, Qt::CaseSensitive);
}

void TMREWSString::SetValue(const QString& text)
{
    std::unique_lock l(lock_);
    value_ = text;
}

QString TMREWSString::GetValue() const
{
    std::shared_lock l(lock_);
    return value_;
}

void TMREWSString::Append(const QString& text)
{
    std::unique_lock l(lock_);
    value_ += text;
}

QString TMREWSString::TakeAll()
{
    std::unique_lock l(lock_);
    // Taking and emptying are one step; with GetValue followed by SetValue, an Append in between
    // would be lost.
    return std::exchange(value_, QString());
}

void TMREWSBool::SetValue(bool flag)
{
    std::unique_lock l(lock_);
    value_ = flag;
}

bool TMREWSBool::TestAndClear()
{
    std::unique_lock l(lock_);
    const bool was = value_;
    value_ = false;
    return was;
}

namespace TSShared {

// ---- Password unscramble -------------------------------------------------------

QString ToBinary(qint64 value, int width)
{
    QString out;
    // k starts at the lowest bit and each digit goes in front, so 6 with width 4 gives 0110. Bits
    // above width are dropped.
    for (int k = 0; k < width; ++k)
        out.prepend(((value >> k) & 1) ? QLatin1Char('1') : QLatin1Char('0'));
    return out;
}

qint64 ToDecimal(const QString& bits)
{
    qint64 sum = 0;
    for (const QChar c : bits) {
        // isDigit also accepts digits of other scripts; the second test shuts them out, since the
        // subtraction below holds only for ASCII.
        if (!c.isDigit() || c.unicode() > '9')
            return 0;
        sum = sum * 2 + (c.unicode() - '0');
    }
    return sum;
}

QString ReverseStr(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        out.append(text.at(i));
    return out;
}

QString Unscramble(const QString& stored)
{
    QString built;
    for (qsizetype i = 0; i + 3 <= stored.size(); i += 3) {
        bool ok = false;
        const int triple = stored.mid(i, 3).toInt(&ok);
        if (!ok)
            return QString();
        // Triple 130 is 10000010, mirrored 01000001, which is 65 or "A"; 066 mirrors to itself, 66
        // or "B". So 130066 builds AB and returns BA. ToBinary keeps eight bits, so the code stays
        // within 0 to 255 and the cast loses nothing.
        const qint64 code = ToDecimal(ReverseStr(ToBinary(triple, 8)));
        // Codes are bytes of the single-byte code page, as the scrambler wrote them.
        built.append(Cp1252::charOf(static_cast<unsigned char>(code)));
    }
    return ReverseStr(built);
}

// ---- Texts ------------------------------------------------------------------------

QString TextBefore(const QString& text, const QString& separator, const QString& def, bool fromEnd)
{
    if (separator.isEmpty())
        return def;
    // A separator at the very start counts as not found: "@host" gives def, not an empty text.
    const qsizetype p = fromEnd ? text.lastIndexOf(separator.at(0)) : text.indexOf(separator);
    return p > 0 ? text.left(p) : def;
}

QString TextAfter(const QString& text, const QString& separator, const QString& def, bool fromEnd)
{
    if (separator.isEmpty())
        return def;
    if (fromEnd) {
        // Searched from the end, a separator at the very start gives def, while one at the very
        // end gives an empty text.
        const qsizetype p = text.lastIndexOf(separator.at(0));
        return p > 0 ? text.mid(p + 1) : def;
    }
    const qsizetype p = text.indexOf(separator);  // 0-based; the rule's p is p + 1
    // A separator that begins at the last character gives def: in "a@" p is 1 and the size 2. One
    // at the start is accepted here, so "@host" gives "host".
    if (p < 0 || p + 1 >= text.size())
        return def;
    return text.mid(p + separator.size());
}

QStringList SplitText(const QString& text, const QString& separators)
{
    QStringList parts;
    QString current;
    bool atStart = true;  // at the start of the remaining text
    for (const QChar c : text) {
        if (separators.contains(c)) {
            // Runs of separators collapse: "a,,b" gives a and b. A blank counts as content before
            // the trim, so "a, ,b" gives a, an empty part and b.
            if (!atStart)
                parts.append(current.trimmed());
            current.clear();
            atStart = true;
            continue;
        }
        current.append(c);
        atStart = false;
    }
    const QString rest = current.trimmed();
    if (!rest.isEmpty())
        parts.append(rest);
    return parts;
}

QString StrToHex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QString ShowControlChars(const QString& text)
{
    static const struct {
        char16_t code;
        const char* name;
    } table[] = {{2, "<STX>"}, {3, "<ETX>"}, {4, "<EOT>"},  {6, "<ACK>"},  {10, "<LF>"}, {13, "<CR>"},
                 {21, "<NAK>"}, {23, "<ETB>"}, {26, "<SUB>"}, {27, "<ESC>"}, {30, "<RS>"}, {31, "<US>"}};
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // A character outside the table, a tab for instance, is copied as it is.
        const char* name = nullptr;
        for (const auto& e : table)
            if (c.unicode() == e.code)
                name = e.name;
        if (name)
            out += QLatin1String(name);
        else
            out += c;
    }
    return out;
}

QString IncludeBackslash(const QString& text)
{
    // The result is the root folder, not the current one.
    if (text.isEmpty())
        return QStringLiteral("/");
    return text.endsWith(QLatin1Char('/')) ? text : text + QLatin1Char('/');
}

QString BoolToText(bool flag)
{
    return flag ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

QString ExtractFolder(const QString& path)
{
    const qsizetype p = path.lastIndexOf(QLatin1Char('/'));
    return p < 0 ? QString() : path.left(p + 1);
}

// ---- Addresses --------------------------------------------------------------------

QString CutAtDot(QString& text)
{
    const qsizetype p = text.indexOf(QLatin1Char('.'));
    if (text.size() < 2 || p <= 0 || p >= text.size() - 1)
        return QString();
    const QString head = text.left(p);
    text = text.mid(p + 1);
    return head;
}

bool IsValidIP(const QString& text)
{
    // Tested first because toLongLong would accept a sign or blanks around the digits.
    for (const QChar c : text)
        if (!(c == QLatin1Char('.') || (c.unicode() >= '0' && c.unicode() <= '9')))
            return false;
    QString rest = text;
    QStringList parts;
    // Three cuts and the rest make four parts. "1.2.3" yields an empty third part and "1.2.3.4.5"
    // a last part of "4.5"; neither converts, so both are refused.
    for (int i = 0; i < 3; ++i)
        parts.append(CutAtDot(rest));
    parts.append(rest);
    for (const QString& part : parts) {
        bool ok = false;
        const qint64 n = part.toLongLong(&ok);
        if (!ok || n >= 256)
            return false;
    }
    return true;
}

QString GetAddressDomain(const QString& address)
{
    QString d = TextAfter(address, QStringLiteral("@"), address).trimmed();
    d = TextBefore(d, QStringLiteral(" "), d);
    d = TextBefore(d, QStringLiteral("<"), d);
    d = TextBefore(d, QStringLiteral("("), d);
    return d;
}

QString GetAddressUser(const QString& address)
{
    return TextBefore(address, QStringLiteral("@"), address).trimmed();
}

bool IsValidAddress(const QString& text)
{
    const QString t = text.trimmed();
    const qsizetype at = t.indexOf(QLatin1Char('@'));
    if (at < 1)
        return false;
    // The search starts behind the "@", so "a.b@host" gives -1 and is refused.
    return t.indexOf(QLatin1Char('.'), at + 1) > at;
}

// ---- Dates and versions -------------------------------------------------------------

QString GetRfc822Date()
{
    // Fixed names keep the result independent of any locale; months count from 1, hence the index
    // less one.
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return QStringLiteral("%1 %2 %3 %4 UT")
        .arg(now.date().day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(months[now.date().month() - 1]))
        .arg(now.date().year() % 100, 2, 10, QLatin1Char('0'))
        .arg(now.time().toString(QStringLiteral("HH:mm:ss")));
}

QString GetVersionText()
{
    return QStringLiteral("%1.%2.%3").arg(PROJECT_VERSION_MAJOR).arg(PROJECT_VERSION_MINOR).arg(PROJECT_VERSION_PATCH);
}

QString GetFileVersionText()
{
    return GetVersionText() + QStringLiteral(".0");
}

}  // namespace TSShared
