#include "shared/input/InputText.h"

#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonPattern.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/text/ZlText.h"

#include <QStringDecoder>

namespace InputText {

QString DecodeInput(const QByteArray& bytes, int* usedBytes, bool* isUtf8, bool mayBeCut)
{
    int end = int(bytes.size());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    bool valid = !utf8.hasError();
    if (!valid && mayBeCut) {
        // A cut through a multi-byte character at the end of a piece does
        // not make the piece Windows-1252: that character waits for the
        // next piece.
        int back = 0;
        while (back < 3 && end - back - 1 >= 0 && (uchar(bytes[end - back - 1]) & 0xC0) == 0x80)
            ++back;
        const int lead = end - back - 1;
        if (lead >= 0) {
            const uchar c = uchar(bytes[lead]);
            const int need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
            if (need > back + 1) {
                QStringDecoder again(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString trimmed = again.decode(bytes.left(lead));
                if (!again.hasError()) {
                    end = lead;
                    text = trimmed;
                    valid = true;
                }
            }
        }
    }
    if (isUtf8)
        *isUtf8 = valid;
    if (!valid) {
        end = int(bytes.size());
        text = Cp1252::toUnicode(bytes);
    }
    if (usedBytes)
        *usedBytes = end;
    return text;
}

int BytesOfChars(const QString& text, int chars, bool isUtf8)
{
    // The characters the pattern rules count: a count never ends inside
    // one (half of a pair outside the Basic Multilingual Plane has no UTF-8
    // form, and a letter's mark belongs to its letter), so the next read
    // starts on a character's first byte.
    const qsizetype units = mdlZLCommon::PatternCharsLength(text, chars);
    return isUtf8 ? int(QStringView(text).left(units).toUtf8().size()) : int(units);
}

QString SeparatorsToBlanks(const QString& text)
{
    QString t = text;
    for (QChar& c : t) {
        if (c == QLatin1Char(';') || c == QLatin1Char(',') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    mdlZLCommon::CollapseSpaces(t);
    // Blanks only: the line was trimmed of line ends and tabs before.
    while (t.startsWith(QLatin1Char(' ')))
        t.remove(0, 1);
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    return t;
}

QString TrimBlanks(const QString& text) { return mdlZLCommon::TrimBlanks(text); }

QStringList SplitWords(const QString& text, int cut, int wordLimit)
{
    QStringList words;
    QString rest = text;
    while (rest.contains(QLatin1Char(' ')) && words.size() < wordLimit) {
        const int at = rest.indexOf(QLatin1Char(' '));
        words << ZlText::CutChars(rest.left(at), cut);
        rest = rest.mid(at + 1).trimmed();
    }
    if (!rest.isEmpty())
        words << ZlText::CutChars(rest, cut);
    return words;
}

}  // namespace InputText
