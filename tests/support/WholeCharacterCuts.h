// The texts a cut to a width in characters must keep whole, for the pages
// and writers that cut by characters: an emoji (two UTF-16 units) in the last
// place, a letter with its combining mark at the width, a letter whose mark
// would fall past it (the letter goes with its mark) and an emoji past the
// width. Each comes as typed and as it is kept.
#pragma once

#include <QList>
#include <QString>

struct WholeCharacterCut {
    QString typed, kept;
};

inline QList<WholeCharacterCut> WholeCharacterCuts(int width, char filler = 'x')
{
    const QString pager = QString::fromUtf8("\xf0\x9f\x93\x9f");  // U+1F4DF, one character
    const QString accent = QString::fromUtf8("e\xcc\x81");           // e and its combining acute
    const QString below(width - 1, QLatin1Char(filler)), full(width, QLatin1Char(filler));
    const QString twoBelow(width - 2, QLatin1Char(filler));
    return {{below + pager, below + pager},
            {twoBelow + accent, twoBelow + accent},
            {below + accent, below},
            {full + pager, full}};
}
