/*
 * Converts and compares tagged values by the rules of VB's variants. The tag type_ says which
 * stored field holds the value, so readers switch on it first. Numbers run through toCDbl: the
 * narrower conversions round or range-check its result, and VbCompare orders numbers by it. The
 * conversions report failure as nullopt; convertTo turns that into a thrown error. Val is a
 * separate, lenient reader that takes the number a text starts with and stops at the rest.
 */
#include "shared/text/VbValue.h"

#include "shared/log/ZlError.h"
#include "shared/text/mdlZLCommonDates.h"

#include <QDate>
#include <QTime>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// Day 0 of the date serials, built once at the first call. dateToSerial and serialToDate must
// count from the same day to undo each other.
const QDateTime& zeroDate()
{
    static const QDateTime z(QDate(1899, 12, 30), QTime(0, 0, 0));
    return z;
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Reads a number in text the way the conversion functions do; nullopt when
// the whole text is not one number.
std::optional<double> parseNumberText(const QString& raw)
{
    QString t = raw;
    qsizetype b = 0, e = t.size();
    while (b < e && isBlank(t.at(b))) ++b;
    while (e > b && isBlank(t.at(e - 1))) --e;
    t = t.mid(b, e - b);
    if (t.isEmpty())
        return std::nullopt;
    if (t.compare(u"true", Qt::CaseInsensitive) == 0) return -1.0;
    if (t.compare(u"false", Qt::CaseInsensitive) == 0) return 0.0;

    qsizetype i = 0;
    bool negative = false;
    // The sign is noted for the &H and &O branch alone; the decimal branch keeps it in the text,
    // since its mantissa is cut from position 0.
    if (t.at(i) == u'+' || t.at(i) == u'-') {
        negative = t.at(i) == u'-';
        ++i;
    }
    if (i + 1 < t.size() && t.at(i) == u'&') {
        const QChar p = t.at(i + 1).toUpper();
        const int base = p == u'H' ? 16 : p == u'O' ? 8 : 0;
        if (base == 0) return std::nullopt;
        const QString digits = t.mid(i + 2);
        // Eight hex digits fill 32 bits, but eleven octal ones can hold 33, so the value is
        // checked again below. Leading zeros count towards the length: &H000000001 is refused.
        if (digits.isEmpty() || digits.size() > (base == 16 ? 8 : 11)) return std::nullopt;
        bool ok = false;
        const quint64 v = digits.toULongLong(&ok, base);
        if (!ok || v > 0xFFFFFFFFull) return std::nullopt;
        // Hexadecimal and octal literals are 16-bit up to &HFFFF, else 32-bit,
        // with the sign in the top bit.
        double r;
        // The size of the value decides the width, not the number of digits: &HFFFF and &H0FFFF
        // both give -1, &H10000 gives 65536 and &HFFFFFFFF gives -1 again.
        if (v <= 0xFFFF) r = qint16(quint16(v));
        else r = qint32(quint32(v));
        return negative ? -r : r;
    }

    qsizetype j = i;
    qsizetype digits = 0;
    while (j < t.size() && t.at(j).isDigit() && t.at(j).unicode() < 128) { ++j; ++digits; }
    if (j < t.size() && t.at(j) == u'.') {
        ++j;
        while (j < t.size() && t.at(j).isDigit() && t.at(j).unicode() < 128) { ++j; ++digits; }
    }
    if (digits == 0) return std::nullopt;
    QString mantissa = t.mid(0, j);
    QString exponent;
    if (j < t.size() && (t.at(j).toUpper() == u'E' || t.at(j).toUpper() == u'D')) {
        qsizetype k = j + 1;
        if (k < t.size() && (t.at(k) == u'+' || t.at(k) == u'-')) ++k;
        const qsizetype expStart = k;
        while (k < t.size() && t.at(k).isDigit() && t.at(k).unicode() < 128) ++k;
        if (k == expStart) return std::nullopt;
        exponent = QStringLiteral("e") + t.mid(j + 1, k - j - 1);
        j = k;
    }
    if (j != t.size()) return std::nullopt;
    bool ok = false;
    const double v = (mantissa + exponent).toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString numberText(double v, int significant)
{
    if (v == 0) return QStringLiteral("0");
    QString s = QString::number(v, 'g', significant);
    // VB writes exponents as "1E+15" and "1E-05".
    const qsizetype e = s.indexOf(u'e');
    if (e >= 0) s[e] = u'E';
    return s;
}

}  // namespace

VbValue::VbValue(qint64 v)
{
    if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
        type_ = vbLong;
        i_ = v;
    } else {
        type_ = vbDouble;
        d_ = double(v);
    }
}

VbValue VbValue::Null()
{
    VbValue v;
    v.type_ = vbNull;
    return v;
}

VbValue VbValue::Currency(double v)
{
    VbValue r;
    r.type_ = vbCurrency;
    // Kept defined for any double: NaN is no amount, and beyond the fixed
    // point's range the nearest end stands (the conversions refuse both
    // before they get here).
    const double scaled = std::rint(v * 10000.0);
    // These tests must come before the cast, which is undefined for a double that does not fit. As
    // a double, 9223372036854775807.0 is 2^63, the first value too large, hence the >=.
    if (std::isnan(scaled))
        r.i_ = 0;
    else if (scaled >= 9223372036854775807.0)
        r.i_ = std::numeric_limits<qint64>::max();
    else if (scaled <= -9223372036854775808.0)
        r.i_ = std::numeric_limits<qint64>::min();
    else
        r.i_ = qint64(scaled);
    return r;
}

VbValue VbValue::Decimal(double v)
{
    VbValue r;
    r.type_ = vbDecimal;
    r.d_ = v;
    return r;
}

bool VbValue::isNumberKind() const
{
    switch (type_) {
    case vbInteger: case vbLong: case vbSingle: case vbDouble: case vbCurrency:
    case vbDate: case vbBoolean: case vbDecimal: case vbByte:
        return true;
    default:
        return false;
    }
}

double VbValue::dateToSerial(const QDateTime& dt)
{
    const qint64 days = zeroDate().date().daysTo(dt.date());
    const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the zero date the serial's fraction still counts forward in
    // the day: -1.25 is 29 December 1899, 06:00.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime VbValue::serialToDate(double serial)
{
    // Outside the calendar's years 100 to 9999 (and NaN) there is no date.
    if (!(std::fabs(serial) <= 2958465.99999))
        return QDateTime();
    // trunc cuts towards zero because the fraction counts forward below zero too: -1.25 splits
    // into day -1 and 0.25, 06:00. floor would give day -2.
    const double whole = std::trunc(serial);
    const double frac = std::fabs(serial - whole);
    qint64 ms = qint64(std::llround(frac * 86400000.0));
    qint64 days = qint64(whole);
    if (ms >= 86400000) { ms -= 86400000; days += serial < 0 ? -1 : 1; }
    return QDateTime(zeroDate().date().addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

std::optional<double> VbValue::toCDbl() const
{
    switch (type_) {
    case vbEmpty: return 0.0;
    case vbNull: return std::nullopt;
    case vbInteger: case vbLong: case vbBoolean: case vbByte: return double(i_);
    case vbCurrency: return i_ / 10000.0;
    case vbSingle: case vbDouble: case vbDecimal: return d_;
    case vbDate: return dt_.isValid() ? dateToSerial(dt_) : 0.0;
    case vbString: return parseNumberText(s_);
    default: return std::nullopt;
    }
}

std::optional<float> VbValue::toCSng() const
{
    const auto d = toCDbl();
    if (!d || std::fabs(*d) > FLT_MAX) return std::nullopt;
    return float(*d);
}

std::optional<qint32> VbValue::toCLng() const
{
    const auto d = toCDbl();
    if (!d) return std::nullopt;
    // rint rounds halves to the even neighbour, as CLng does.
    const double r = std::rint(*d);
    // Written so that NaN fails the test too: it is the conversion's overflow.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::nullopt;
    // The rounded value was checked, not the raw one: 2147483647.4 fits, while 2147483647.5 rounds
    // to 2147483648 and is refused.
    return qint32(r);
}

std::optional<qint16> VbValue::toCInt() const
{
    const auto d = toCDbl();
    if (!d) return std::nullopt;
    const double r = std::rint(*d);
    if (!(r >= -32768.0 && r <= 32767.0)) return std::nullopt;
    return qint16(r);
}

std::optional<quint8> VbValue::toCByte() const
{
    const auto d = toCDbl();
    if (!d) return std::nullopt;
    const double r = std::rint(*d);
    // -0.5 rounds to negative zero, which passes and gives 0; 255.5 rounds to 256 and is refused.
    if (!(r >= 0 && r <= 255.0)) return std::nullopt;
    return quint8(r);
}

std::optional<double> VbValue::toCCur() const
{
    const auto d = toCDbl();
    // The bound is the largest whole amount that a 64-bit count of ten-thousandths can hold, so
    // Currency has nothing to clamp in a result that passes. NaN fails the <= and is refused.
    if (!d || !(std::fabs(*d) <= 922337203685477.0)) return std::nullopt;
    return std::rint(*d * 10000.0) / 10000.0;
}

std::optional<bool> VbValue::toCBool() const
{
    if (type_ == vbString) {
        // trimmed removes line breaks as well, where parseNumberText strips blanks and tabs only:
        // "True" followed by a line feed is true here but no number for toCDbl.
        const QString t = s_.trimmed();
        if (t.compare(u"true", Qt::CaseInsensitive) == 0) return true;
        if (t.compare(u"false", Qt::CaseInsensitive) == 0) return false;
    }
    const auto d = toCDbl();
    if (!d) return std::nullopt;
    return *d != 0.0;
}

std::optional<QDateTime> VbValue::toCDate() const
{
    if (type_ == vbDate) return dt_;
    if (type_ == vbNull) return std::nullopt;
    if (type_ == vbString) {
        const QString t = s_.trimmed();
        static const char* const forms[] = {
            "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd",
            "M/d/yyyy H:mm:ss", "M/d/yyyy h:mm:ss AP", "M/d/yyyy H:mm", "M/d/yyyy",
        };
        // A form must fit the whole text, and the forms with slashes put the month first:
        // "3/4/2024" is 4 March.
        for (const char* f : forms) {
            const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
            if (dt.isValid()) return dt;
        }
        for (const char* f : {"HH:mm:ss", "H:mm:ss", "h:mm:ss AP", "H:mm", "h:mm AP"}) {
            const QTime tm = QTime::fromString(t, QLatin1String(f));
            // A bare time stands on the zero date, so its serial is the fraction alone: "18:00"
            // gives 0.75.
            if (tm.isValid()) return QDateTime(zeroDate().date(), tm);
        }
    }
    // Other kinds, and text that fits no form, are read as a serial: "1.5" becomes 31 December
    // 1899, 12:00.
    const auto d = toCDbl();
    if (!d || !(std::fabs(*d) <= 2958465.99999)) return std::nullopt;  // beyond year 9999, or NaN
    return serialToDate(*d);
}

std::optional<QString> VbValue::toCStr() const
{
    switch (type_) {
    case vbEmpty: return QString();
    case vbNull: return std::nullopt;
    case vbString: return s_;
    case vbBoolean: return i_ ? QStringLiteral("True") : QStringLiteral("False");
    case vbInteger: case vbLong: case vbByte: return QString::number(i_);
    case vbCurrency: {
        // Exact fixed point: whole part, then up to four decimals.
        const qint64 whole = i_ / 10000;
        const qint64 frac = i_ < 0 ? -(i_ % 10000) : i_ % 10000;
        // A whole part of 0 loses the minus: -0.5 is stored as -5000, which splits into 0 and
        // 5000, so the sign is added by hand.
        QString text = (i_ < 0 && whole == 0 ? QStringLiteral("-") : QString()) + QString::number(whole);
        if (frac) {
            // The padding keeps zeros after the period: 12.05 is stored as 120500, so 500 becomes
            // "0500", then "05". frac is not 0 here, so the loop stops at another digit.
            QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
            while (f.endsWith(u'0')) f.chop(1);
            text += u'.' + f;
        }
        return text;
    }
    case vbSingle: return numberText(d_, 7);
    case vbDouble: return numberText(d_, 15);
    case vbDecimal: return numberText(d_, 15);
    case vbDate: return mdlZLCommon::GeneralDateText(dt_);
    default: return QString();
    }
}

QString VbValue::toText() const
{
    return toCStr().value_or(QString());
}

VbValue VbValue::convertTo(int vartype) const
{
    auto fail = [](int number) { return VbRuntimeError(number, QStringLiteral("VbValue")); };
    if (vartype == vbVariant) return *this;
    const bool known = vartype == vbEmpty || vartype == vbInteger || vartype == vbLong ||
                       vartype == vbSingle || vartype == vbDouble || vartype == vbCurrency ||
                       vartype == vbDate || vartype == vbString || vartype == vbBoolean ||
                       vartype == vbDecimal || vartype == vbByte || vartype == vbNull;
    if (!known) return *this;
    if (vartype == vbEmpty) return VbValue();
    if (vartype == vbNull) return Null();
    // The targets empty and null have returned above, so a null value converts to those without an
    // error; the other known kinds throw 94.
    if (type_ == vbNull) throw fail(94);
    if (vartype == vbString) return VbValue(toText());
    if (vartype == vbBoolean) {
        const auto b = toCBool();
        if (!b) throw fail(13);
        return VbValue(*b);
    }
    if (vartype == vbDate) {
        if (type_ == vbString || type_ == vbDate) {
            const auto d = toCDate();
            if (!d) throw fail(13);
            return VbValue(*d);
        }
        // For a number kind, a failing toCDate means a serial out of range: the double 3000000
        // throws 6, while the text "3000000" has thrown 13 above.
        const auto n = toCDbl();
        if (!n) throw fail(13);
        const auto d = toCDate();
        if (!d) throw fail(6);
        return VbValue(*d);
    }
    // The number is read before it is narrowed to tell two failures apart: on the way to
    // vbInteger, "abc" throws 13 and "70000" throws 6.
    const auto n = toCDbl();
    if (!n) throw fail(13);
    switch (vartype) {
    case vbInteger: { const auto v = toCInt(); if (!v) throw fail(6); return VbValue(*v); }
    case vbLong: { const auto v = toCLng(); if (!v) throw fail(6); return VbValue(*v); }
    case vbByte: { const auto v = toCByte(); if (!v) throw fail(6); return VbValue(*v); }
    case vbSingle: { const auto v = toCSng(); if (!v) throw fail(6); return VbValue(*v); }
    // toCCur gives a double, which the plain constructor would tag as vbDouble.
    case vbCurrency: { const auto v = toCCur(); if (!v) throw fail(6); return Currency(*v); }
    case vbDecimal: return Decimal(*n);
    default: return VbValue(*n);
    }
}

// The tags must match first, so an integer 1 and a long 1 differ. A stored NaN is not the same
// even as itself.
bool VbValue::sameAs(const VbValue& o) const
{
    if (type_ != o.type_) return false;
    switch (type_) {
    case vbEmpty: case vbNull: return true;
    case vbString: return s_ == o.s_;
    case vbDate: return dt_ == o.dt_;
    case vbSingle: case vbDouble: case vbDecimal: return d_ == o.d_;
    default: return i_ == o.i_;
    }
}

std::optional<int> VbCompare(const VbValue& a, const VbValue& b)
{
    if (a.isNull() || b.isNull()) return std::nullopt;
    auto cmpText = [](const QString& x, const QString& y) {
        const int c = QString::compare(x, y, Qt::CaseSensitive);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    };
    auto cmpNum = [](double x, double y) { return x < y ? -1 : x > y ? 1 : 0; };
    // Empty is settled against empty and against text before the rule that puts numbers below
    // text, so that it equals "" instead of standing below it.
    if (a.isEmpty() && b.isEmpty()) return 0;
    if (a.isText() && b.isText()) return cmpText(a.toText(), b.toText());
    if (a.isText() && b.isEmpty()) return cmpText(a.toText(), QString());
    if (a.isEmpty() && b.isText()) return cmpText(QString(), b.toText());
    // A number stands below any text.
    if (a.isText()) return 1;
    if (b.isText()) return -1;
    // Yes/no values compare by their stored -1 and 0, so True stands below False; an empty value
    // counts as 0.
    const auto x = a.toCDbl(), y = b.toCDbl();
    if (!x || !y) return std::nullopt;
    return cmpNum(*x, *y);
}

// No answer from VbCompare gives false, so two nulls are not equal, and a false result does not
// prove that the values differ.
bool VbEquals(const VbValue& a, const VbValue& b)
{
    const auto c = VbCompare(a, b);
    return c && *c == 0;
}

double Val(const QString& text)
{
    // Blanks go before anything is read, so they may split a number: "1 2 3" gives 123.
    QString t;
    t.reserve(text.size());
    for (QChar c : text)
        if (c != u' ' && c != u'\t' && c != u'\n') t.append(c);

    qsizetype i = 0;
    if (t.startsWith(u'&') && t.size() >= 2) {
        // The prefix counts at the very start only: in "-&H10" the sign comes first, no decimal
        // digit follows it, and the result is 0.
        const QChar p = t.at(1).toUpper();
        const int base = p == u'H' ? 16 : p == u'O' ? 8 : 0;
        if (base == 0) return 0;
        i = 2;
        double v = 0;
        qsizetype n = 0;
        for (; i < t.size(); ++i, ++n) {
            // toInt gives 0 both for the digit 0 and for a character it cannot read, so the
            // character itself has to be looked at next.
            const int d = QStringView(t).mid(i, 1).toInt(nullptr, base);
            if (d == 0 && t.at(i) != u'0') break;  // not a digit of the base
            v = v * base + d;
        }
        // Up to four hex digits (six octal ones up to &O177777) read as a
        // 16-bit number, up to eight (hex) as a 32-bit one, the top bit as
        // sign; longer ones keep their magnitude instead of overflowing.
        if (base == 16 && n <= 4) return qint16(quint16(v));
        // Hex width goes by the digits read, unlike in parseNumberText: &HFFFF gives -1, but
        // &H0FFFF has five digits and gives 65535.
        if (base == 16 && n <= 8) return qint32(quint32(v));
        if (base == 8 && v <= 0xFFFF) return qint16(quint16(v));
        if (base == 8 && v <= 0xFFFFFFFF) return qint32(quint32(v));
        return v;
    }

    qsizetype j = 0;
    if (j < t.size() && (t.at(j) == u'+' || t.at(j) == u'-')) ++j;
    const auto isAsciiDigit = [&](qsizetype k) { return k < t.size() && t.at(k) >= u'0' && t.at(k) <= u'9'; };
    qsizetype digits = 0;
    while (isAsciiDigit(j)) { ++j; ++digits; }
    if (j < t.size() && t.at(j) == u'.') {
        ++j;
        while (isAsciiDigit(j)) { ++j; ++digits; }
    }
    if (digits == 0) return 0;
    QString number = t.left(j);
    if (j < t.size() && (t.at(j).toUpper() == u'E' || t.at(j).toUpper() == u'D')) {
        qsizetype k = j + 1;
        if (k < t.size() && (t.at(k) == u'+' || t.at(k) == u'-')) ++k;
        const qsizetype start = k;
        while (isAsciiDigit(k)) ++k;
        // The exponent is taken only when digits follow it: "1E" gives 1, while "1D2" becomes
        // "1e2", 100.
        if (k > start) number += QStringLiteral("e") + t.mid(j + 1, k - j - 1);
    }
    if (number.endsWith(u'.')) number.chop(1);
    if (number == u"+" || number == u"-") return 0;
    const double v = number.toDouble();
    if (std::isinf(v)) return v > 0 ? DBL_MAX : -DBL_MAX;
    if (std::isnan(v)) return 0;
    return v;
}

ZlError VbRuntimeError(int number, const QString& source)
{
    QString text;
    switch (number) {
    case 5: text = QStringLiteral("Invalid procedure call or argument"); break;
    case 6: text = QStringLiteral("Overflow"); break;
    case 9: text = QStringLiteral("Subscript out of range"); break;
    case 11: text = QStringLiteral("Division by zero"); break;
    case 13: text = QStringLiteral("Type mismatch"); break;
    case 94: text = QStringLiteral("Invalid use of Null"); break;
    default: text = ZlErrorTextForNumber(number); break;
    }
    return ZlError(number, text, source);
}
