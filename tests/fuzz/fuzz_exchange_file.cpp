// Settings exchange files as every importer reads them: the version line,
// then rows of a width the input's first byte picks, each field decoded by
// every treatment. What comes out must travel again: a text written back
// escaped reads back the same through the file, a number's field text and
// a date's text read back as the same value; a number too large for its
// column is a field error, never a wrapped value.
#include "FuzzDatabase.h"

#include "shared/exchange/ExchangeDates.h"
#include "shared/exchange/ExchangeField.h"
#include "shared/exchange/ExchangeFileReader.h"
#include "shared/log/ZlError.h"
#include "shared/text/mdlZLCommonText.h"

#include <cmath>

using namespace exchange;

namespace {

// The rows of a file of width n, up to its end or the first row cut short.
QList<QStringList> readRows(const QString& path, int n, QString* firstLine = nullptr)
{
    QList<QStringList> rows;
    ExchangeFileReader reader(path);
    try {
        const QString first = reader.ReadFirstLine();
        ExchangeFileReader::VersionOk(first);
        if (firstLine)
            *firstLine = first;
        QStringList fields;
        while (!reader.AtEnd()) {
            reader.ReadRow(n, fields);
            ZL_FUZZ_CHECK(fields.size() == n);
            rows << fields;
        }
    } catch (const ZlError& e) {
        ZL_FUZZ_CHECK(e.number == 62 || e.number == 7);
    }
    return rows;
}

void checkDecoding(const QString& field)
{
    for (Treatment t : {Treatment::Unescape, Treatment::UnescapeTrim, Treatment::YesNo, Treatment::Raw,
                        Treatment::Ignored})
        DecodeField(field, t);

    // A number a whole-number column cannot hold is a field error; any
    // other reads back from its own text as itself. So does the file's text
    // of any number, whatever its size.
    try {
        const VbValue number = DecodeField(field, Treatment::Number);
        const QString numberText = FieldText(FieldKind::Number, number);
        ZL_FUZZ_CHECK(FieldText(FieldKind::Number, DecodeField(numberText, Treatment::Number)) == numberText);
    } catch (const ZlError& e) {
        ZL_FUZZ_CHECK(e.number == 6 && !FitsWholeColumn(LeadingNumber(field)));
    }
    const double any = LeadingNumber(field);
    if (std::isfinite(any))
        ZL_FUZZ_CHECK(LeadingNumber(FieldText(FieldKind::Number, VbValue(any))) == any);

    const VbValue date = DecodeField(field, Treatment::Date);
    if (!date.isNull()) {
        const QDateTime dt = *date.toCDate();
        const QString text = FieldText(FieldKind::Date, date);
        const QDateTime again = ParseDateText(text);
        ZL_FUZZ_CHECK(again.isValid());
        ZL_FUZZ_CHECK(DateText(again) == DateText(dt));
    }

    const QString plain = mdlZLCommon::UnescapeText(field);
    ZL_FUZZ_CHECK(mdlZLCommon::UnescapeText(mdlZLCommon::EscapeText(VbValue(plain))) == plain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const int n = 1 + in.byte() % 60;
    const QString path = fuzz::Home() + QStringLiteral("/exchange.csv");
    fuzz::WriteFile(path, in.rest());

    const QList<QStringList> rows = readRows(path, n);
    for (const QStringList& row : rows)
        for (const QString& field : row)
            checkDecoding(field);

    // The texts written back as the exporters write them read back the same.
    QList<QStringList> plain;
    QByteArray again = LineBytes(QStringList{QStringLiteral("1000")});
    for (const QStringList& row : rows) {
        QList<Field> fields;
        QStringList texts;
        for (const QString& field : row) {
            texts << mdlZLCommon::UnescapeText(field);
            fields << Field{FieldKind::EscapedText, VbValue(texts.last())};
        }
        plain << texts;
        again += LineBytes(fields);
    }
    fuzz::WriteFile(path, again);
    QString first;
    const QList<QStringList> back = readRows(path, n, &first);
    ZL_FUZZ_CHECK(ExchangeFileReader::VersionOk(first));
    ZL_FUZZ_CHECK(back.size() == plain.size());
    for (qsizetype r = 0; r < back.size(); ++r)
        for (int i = 0; i < n; ++i)
            ZL_FUZZ_CHECK(mdlZLCommon::UnescapeText(back[r][i]) == plain[r][i]);
    return 0;
}
