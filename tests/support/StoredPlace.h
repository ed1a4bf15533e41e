// A window's place as the desktop programs store it, for the tests of
// placement: the Top, Left, Height and Width values of a user's registry key
// written and read back, and a measure in twips that pixels do not give back
// as it stands (the round trip a stored place must survive).
#pragma once

#include "shared/registry/mdlZLRegistry.h"
#include "shared/widgets/ZlTwips.h"

#include <QList>
#include <QStringList>

namespace StoredPlace {

inline QStringList Names()
{
    return {QStringLiteral("Top"), QStringLiteral("Left"), QStringLiteral("Height"), QStringLiteral("Width")};
}

// Writes {top, left, height, width} under key (its parent key first).
inline void Store(const QString& key, const QList<int>& topLeftHeightWidth)
{
    mdlZLRegistry::CreateKey(key.left(key.lastIndexOf(QLatin1Char('\\'))), HKEY_CURRENT_USER);
    mdlZLRegistry::CreateKey(key, HKEY_CURRENT_USER);
    for (int i = 0; i < 4; ++i)
        mdlZLRegistry::SetValueCU(key, Names()[i], VbValue(QString::number(topLeftHeightWidth[i])), REG_SZ);
}

inline QList<int> Read(const QString& key)
{
    QList<int> place;
    for (const QString& name : Names())
        place << mdlZLRegistry::QueryValueCU(key, name).toInt();
    return place;
}

// The first measure from `from` on whose pixels read back as another.
inline int Lossy(int from, bool vertical)
{
    for (int t = from;; ++t) {
        const int back =
            vertical ? ZlTwips::FromPixelsY(ZlTwips::ToPixelsY(t)) : ZlTwips::FromPixels(ZlTwips::ToPixels(t));
        if (back != t)
            return t;
    }
}

}  // namespace StoredPlace
