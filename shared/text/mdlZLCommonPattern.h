// Line splitting and the pattern search of the input programs: the first-line
// split of drop files and records, NUL removal, the character-code notation
// of pattern settings, and the wildcard search and piece cutting that turn
// free text into records and fields. The symbols (single and multiple
// wildcard, code delimiter, end-of-record) are the caller's. Positions,
// lengths, offsets and the single wildcard count characters as a reader sees
// them (PatternChars), never UTF-16 units. Nothing raises.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace mdlZLCommon {

// The earliest CR or LF is the break (CR LF together is one); without either
// both outputs take the defaults. Both outputs are always assigned.
void SplitFirstLine(const QString& text, QString& firstLine, QString& rest, const QString& defaultFirst,
                    const QString& defaultRest);
QString StripNulls(const QString& text);

// The characters the pattern rules count: what a reader sees as one (a
// letter with its combining marks, a character outside the Basic
// Multilingual Plane, an emoji of several), but CR and LF one each, as the
// rules' codes \013 and \010 name them. PatternCharCount is the number of
// them in a text, PatternCharsLength the UTF-16 length of its first n (the
// whole text when it has fewer; 0 for n of 0 or less).
qsizetype PatternCharCount(QStringView text);
qsizetype PatternCharsLength(QStringView text, qsizetype n);

// One character each; an empty symbol never matches anything. trim is the
// wildcard FindPattern drops from a pattern's ends: the serial input always
// drops "*" whatever its multiple wildcard is; the file input passes its
// multiple wildcard.
struct PatternSymbols {
    QString single = QStringLiteral("?");
    QString multiple = QStringLiteral("*");
    QString delimiter = QStringLiteral("\\");
    QString eor = QStringLiteral("~");
    QString trim = QStringLiteral("*");
};

// Delimiter + three characters -> the Windows-1252 character of the decimal
// code they begin with (0 without digits); a produced character is never
// decoded again; codes above 255 stay as written. In place, and returned.
QString DecodeAscii(QString& text, const QString& delimiter);
// Drops leading, then trailing multiple wildcards, in place.
QString TrimWildcards(QString& pattern, const QString& multiple);
// 1-based position of the leftmost fit of a pattern without multiple
// wildcards (each single wildcard takes one character), 0 when none.
int FindText(const QString& pattern, const QString& target, QString& match, const QString& single);
// The same with multiple wildcards: an inner one stands for one or more
// characters, as few as possible; the caller's pattern loses its outer
// `trim` wildcards (left in place).
int FindPattern(QString& pattern, const QString& target, QString& match, const PatternSymbols& symbols);

// A piece cut out of a source by start pattern/offset and end pattern/offset
// (-999 = the length of the last match). cut false: nothing was cut.
// consumed: start + length + end pattern length - 1 (the source length when
// the end is the end-of-record symbol with offset 0), at least 1, in
// characters; consumedLength: the UTF-16 length of the source's first
// `consumed` characters (at most the source's length).
struct CutResult {
    bool cut = false;
    QString piece;
    int consumed = 0;
    qsizetype consumedLength = 0;
};
CutResult CutPiece(const QString& source, QString& startPattern, int startOffset, QString& endPattern, int endOffset,
                   const PatternSymbols& symbols);

// The seven settings of one field of a pattern rule (recipient, sender or
// message): a fixed text, or the piece between a start and an end pattern.
struct FieldRule {
    bool is_static = false;  // the `_static` column
    QString name;
    QString start_pattern = QStringLiteral("*");
    qint32 start_offset = 0;
    QString end_pattern = QStringLiteral("~");
    qint32 end_offset = 0;
    bool lookup = false;
};
// The field of a record: the fixed name or the cut piece, blanks (spaces
// only) off both ends; empty when nothing was cut. The rule's patterns are
// left trimmed, as FindPattern leaves them.
QString ExtractField(FieldRule& rule, const QString& record, const PatternSymbols& symbols);

// One substitution row of the lookup table: the match text and its
// replacement, both as stored (decoded here).
struct LookupRow {
    QString data_in;
    QString data_out;
};
// The substitution rules over rows in id order (exact value, three multiple
// wildcards, prefix and suffix rules, inner and leading patterns); true
// when the value changed.
bool ApplyLookupRows(const QList<LookupRow>& rows, QString& value, const PatternSymbols& symbols);

}  // namespace mdlZLCommon
