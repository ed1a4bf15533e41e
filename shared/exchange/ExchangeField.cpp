#include "shared/exchange/ExchangeField.h"

#include "shared/exchange/ExchangeDates.h"
#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"
#include "shared/text/mdlZLCommonText.h"

#include <QLocale>

namespace exchange {

namespace {

const QString kNull = QStringLiteral("#NULL#");

QString numberText(const VbValue& value)
{
    switch (value.type()) {
    case VbValue::vbInteger:
    case VbValue::vbLong:
    case VbValue::vbByte:
    case VbValue::vbBoolean:
        return QString::number(value.toCLng().value_or(0));
    default:
        break;
    }
    const double d = value.toCDbl().value_or(0);
    // The shortest digits that read back as the same double, never an
    // exponent or a thousands separator, whatever the locale. The range is
    // tested first: the integer cast of a larger number is undefined.
    if (d > -9.0e15 && d < 9.0e15 && d == double(qint64(d)))
        return QString::number(qint64(d));
    return QLocale::c().toString(d, 'f', QLocale::FloatingPointShortest);
}

QString dateField(const VbValue& value)
{
    const auto dt = value.toCDate();
    if (!dt || !dt->isValid())
        return kNull;
    return QLatin1Char('#') + DateText(*dt) + QLatin1Char('#');
}

// Windows-1252 where the code page has the character, its UTF-8 bytes
// where it has not (the reader takes a valid UTF-8 field as UTF-8).
void appendBytes(QByteArray& out, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 128) {
            out.append(char(c.unicode()));
            continue;
        }
        const unsigned char code = Cp1252::codeOf(c);
        if (code != 63) {
            out.append(char(code));
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(text.mid(i, 2).toUtf8());
            ++i;
        } else {
            out.append(QString(c).toUtf8());
        }
    }
}

}  // namespace

QString FieldText(FieldKind kind, const VbValue& value)
{
    switch (kind) {
    case FieldKind::EscapedText:
        return QLatin1Char('"') + mdlZLCommon::EscapeText(value) + QLatin1Char('"');
    case FieldKind::RawText:
        return QLatin1Char('"') + value.toText() + QLatin1Char('"');
    case FieldKind::Number:
    case FieldKind::Constant:
        return value.isNull() || value.isEmpty() ? (kind == FieldKind::Number ? kNull : QStringLiteral("0"))
                                                 : numberText(value);
    case FieldKind::YesNo:
        if (value.isNull())
            return kNull;
        return value.toCBool().value_or(false) ? QStringLiteral("#TRUE#") : QStringLiteral("#FALSE#");
    case FieldKind::Date:
        return value.isNull() ? kNull : dateField(value);
    }
    return QString();
}

QByteArray LineBytes(const QStringList& fieldTexts)
{
    QByteArray out;
    for (qsizetype i = 0; i < fieldTexts.size(); ++i) {
        if (i > 0)
            out.append(',');
        appendBytes(out, fieldTexts[i]);
    }
    out.append("\r\n");
    return out;
}

QByteArray LineBytes(const QList<Field>& fields)
{
    QStringList texts;
    texts.reserve(fields.size());
    for (const Field& f : fields)
        texts << FieldText(f.kind, f.value);
    return LineBytes(texts);
}

double LeadingNumber(const QString& field) { return Val(field); }

bool FitsWholeColumn(double number)
{
    // The engines round a fraction half away from zero; NaN fails both tests.
    return number > -2147483648.5 && number < 2147483647.5;
}

ZlError OverflowError(const QString& field)
{
    return ZlError(6, QStringLiteral("Overflow"), QStringLiteral("Number field: ") + ZlText::CutChars(field, 40));
}

qint32 WholeField(const QString& field)
{
    const double d = LeadingNumber(field);
    if (!FitsWholeColumn(d))
        throw OverflowError(field);
    return qint32(d);
}

bool DecodeYesNo(const QString& field)
{
    const QString t = field.trimmed();
    if (t.compare(QLatin1String("#TRUE#"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("#FALSE#"), Qt::CaseInsensitive) == 0)
        return false;
    return LeadingNumber(t) != 0;
}

VbValue DecodeField(const QString& field, Treatment treatment)
{
    switch (treatment) {
    case Treatment::Unescape:
        return mdlZLCommon::UnescapeText(field);
    case Treatment::UnescapeTrim:
        return mdlZLCommon::TrimBlanks(mdlZLCommon::UnescapeText(field));
    case Treatment::Number: {
        if (field.trimmed().compare(kNull, Qt::CaseInsensitive) == 0)
            return VbValue::Null();
        const double d = LeadingNumber(field);
        if (!FitsWholeColumn(d))
            throw OverflowError(field);
        if (d == double(qint32(d)))
            return VbValue(qint32(d));
        return VbValue(d);
    }
    case Treatment::YesNo:
        return VbValue(DecodeYesNo(field));
    case Treatment::Date: {
        const QDateTime dt = ParseDateText(field);
        return dt.isValid() ? VbValue(dt) : VbValue::Null();
    }
    case Treatment::Raw:
    case Treatment::Ignored:
        return field;
    }
    return field;
}

}  // namespace exchange
