// Records for the pattern rules' character count, shared by the watched-file
// and the serial input: a character outside the Basic Multilingual Plane
// (two UTF-16 units) and a letter with its combining mark (one character
// to a reader) before, inside and after each field, each field cut once by
// numeric offsets and once by the single wildcard. Every field is exactly
// the characters between its marks; a count of UTF-16 units or of code
// points would start or end one a unit or a mark off.
#pragma once

#include "shared/text/mdlZLCommonPattern.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace PatternCharCases {

// The three fields' rules of one way of cutting.
struct Rules {
    const char* name;
    mdlZLCommon::FieldRule recipient, from, message;
};

// "ID", one character, the recipient, one character, "|", one character,
// the sender, one character, "|", "M:", one character, the message, one
// character, ";".
inline QList<Rules> rules()
{
    using R = mdlZLCommon::FieldRule;
    const auto rule = [](const char* start, int startOffset, const char* end, int endOffset) {
        return R{false, QString(), QString::fromUtf8(start), startOffset, QString::fromUtf8(end), endOffset, false};
    };
    return {
        // Offsets step over the one character after a start and cut the one
        // before an end.
        {"offsets", rule("ID", 3, "|", -1), rule("|", 2, "|", -1), rule("M:", 3, ";", -1)},
        // "?" stands for that one character.
        {"single wildcards", rule("ID?", -999, "?|", 0), rule("|?", -999, "?|", 0), rule("M:?", -999, "?;", 0)},
    };
}

const QString kBeyondBmp = QString::fromUtf8("\xF0\x9F\x98\x80");  // U+1F600, a surrogate pair
const QString kMarked = QStringLiteral("e\u0301");                 // e and a combining acute: one character

struct Case {
    QString record;
    QString user, frm, message;
};

// For each of the two characters: around the fields, and inside them too.
inline QList<Case> cases()
{
    QList<Case> out;
    for (const QString& x : {kBeyondBmp, kMarked}) {
        out.append({QStringLiteral("ID%1john%1|%1ops%1|M:%1disk full%1;").arg(x), QStringLiteral("john"), QStringLiteral("ops"),
                    QStringLiteral("disk full")});
        out.append({QStringLiteral("ID%1jo%1hn%1|%1o%1ps%1|M:%1disk%1full%1;").arg(x), QStringLiteral("jo%1hn").arg(x),
                    QStringLiteral("o%1ps").arg(x), QStringLiteral("disk%1full").arg(x)});
    }
    return out;
}

// The recipients the cases name.
inline QStringList users() { return {QStringLiteral("john"), QStringLiteral("jo%1hn").arg(kBeyondBmp), QStringLiteral("jo%1hn").arg(kMarked)}; }

// The cases' records as one text, each ended by CR LF.
inline QString text()
{
    QString t;
    for (const Case& c : cases())
        t += c.record + QStringLiteral("\r\n");
    return t;
}

// Each case as "user|frm|message", as a test reads its rows.
inline QStringList expected()
{
    QStringList out;
    for (const Case& c : cases())
        out << c.user + QLatin1Char('|') + c.frm + QLatin1Char('|') + c.message;
    return out;
}

}  // namespace PatternCharCases
