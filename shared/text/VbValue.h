// A value of any type, as the system's settings, lists and records pass them: a tag (the OLE
// Automation VARTYPE) and the value, with the platform's variant conversions and comparisons (CLng
// rounds halves to even, CBool reads "true"/"false" or a number, Val reads the number a text
// starts with). An impossible conversion gives nullopt, or through convertTo throws ZlError 13
// (type mismatch), 6 (overflow) or 94 (invalid use of null).
#pragma once

#include "shared/log/ZlError.h"

#include <QDateTime>
#include <QString>

#include <optional>

class VbValue {
public:
    // VARTYPE numbers.
    enum Type : int {
        vbEmpty = 0,
        vbNull = 1,
        vbInteger = 2,   // 16-bit
        vbLong = 3,      // 32-bit
        vbSingle = 4,
        vbDouble = 5,
        vbCurrency = 6,  // fixed point, four decimals
        vbDate = 7,
        vbString = 8,
        vbBoolean = 11,
        vbVariant = 12,
        vbDecimal = 14,
        vbByte = 17,
    };

    VbValue() = default;  // empty
    VbValue(const QString& text) : type_(vbString), s_(text) {}
    VbValue(const char* text) : type_(vbString), s_(QString::fromUtf8(text)) {}
    VbValue(QLatin1String text) : type_(vbString), s_(text) {}
    VbValue(qint16 v) : type_(vbInteger), i_(v) {}
    VbValue(qint32 v) : type_(vbLong), i_(v) {}
    // A 32-bit value is a long, a larger one a double (the platform has no
    // 64-bit kind).
    VbValue(qint64 v);
    VbValue(long v) : VbValue(qint64(v)) {}  // qsizetype, time_t
    VbValue(quint32 v) : VbValue(qint64(v)) {}
    // Any other pointer would silently become a yes/no value.
    VbValue(const void*) = delete;
    VbValue(quint8 v) : type_(vbByte), i_(v) {}
    VbValue(bool v) : type_(vbBoolean), i_(v ? -1 : 0) {}
    VbValue(float v) : type_(vbSingle), d_(v) {}
    VbValue(double v) : type_(vbDouble), d_(v) {}
    VbValue(const QDateTime& v) : type_(vbDate), dt_(v) {}

    static VbValue Null();
    static VbValue Currency(double v);  // rounded to four decimals
    static VbValue Decimal(double v);

    int type() const { return type_; }
    bool isEmpty() const { return type_ == vbEmpty; }
    bool isNull() const { return type_ == vbNull; }
    bool isText() const { return type_ == vbString; }
    // A number for comparisons: the integer, floating, currency, decimal,
    // date and yes/no kinds.
    bool isNumberKind() const;

    // The platform's conversion functions. Text is read as VB reads a number
    // in text: blanks around it, a sign, a period as decimal separator, an
    // exponent, &H and &O prefixes, "True" and "False".
    std::optional<double> toCDbl() const;
    std::optional<float> toCSng() const;
    std::optional<qint32> toCLng() const;
    std::optional<qint16> toCInt() const;
    std::optional<quint8> toCByte() const;
    std::optional<double> toCCur() const;
    std::optional<bool> toCBool() const;
    std::optional<QDateTime> toCDate() const;
    // CStr; a null value gives nullopt.
    std::optional<QString> toCStr() const;
    // CStr where null reads as the empty text.
    QString toText() const;

    // The value converted to the given VARTYPE (12, or an unknown number:
    // unchanged); throws ZlError 13, 6 or 94 when the conversion fails.
    VbValue convertTo(int vartype) const;

    // Same tag and same stored value (for tests and caches; not VB's "=").
    bool sameAs(const VbValue& other) const;

    // A date's serial number: days since 1899-12-30, the time as fraction.
    static double dateToSerial(const QDateTime& dt);
    static QDateTime serialToDate(double serial);

private:
    int type_ = vbEmpty;
    qint64 i_ = 0;   // integer kinds, yes/no (-1/0), currency in 1/10000
    double d_ = 0;   // single, double, decimal
    QString s_;
    QDateTime dt_;
};

// The platform's comparison of two values of any type: numbers numerically,
// texts by character codes (case matters), a number below any text, an empty
// value as 0 against a number and as "" against a text. -1, 0 or 1; nullopt
// when either value is null (a comparison with null is never true).
std::optional<int> VbCompare(const VbValue& a, const VbValue& b);
// VbCompare(a, b) == 0.
bool VbEquals(const VbValue& a, const VbValue& b);

// The number a text starts with (VB's Val): blanks, tabs and line feeds are
// ignored wherever they stand; a sign, digits with "." and an exponent, or
// &H / &O; reading stops at the first other character; 0 when none.
// Never fails: values beyond the double range are clamped.
double Val(const QString& text);

// The platform's run-time error of a value or list operation, with its own
// text: 5 invalid argument, 6 overflow, 9 subscript out of range, 11 division
// by zero, 13 type mismatch, 94 invalid use of null.
ZlError VbRuntimeError(int number, const QString& source);
