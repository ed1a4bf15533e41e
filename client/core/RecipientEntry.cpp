/*
 * Builds the list text of a recipient, with the name column before the tab and the key after it.
 * The record set overload only reads the row and hands its values to the other one, so both give
 * the same format.
 */
#include "client/core/RecipientEntry.h"

#include "client/core/QCNet.h"
#include "shared/db/RecordSet.h"

namespace QCNet {

QString RecipientEntry(const QString& fullName, const QString& key, bool group, bool adHoc, bool local)
{
    const QString marker = group   ? QStringLiteral("(G)")
                           : adHoc ? QStringLiteral("(A)")
                           : local ? QStringLiteral("(L)")
                                   : QString();
    const QString name = Settings.GroupLabelAfter ? fullName + marker : marker + fullName;
    return name + QLatin1Char('\t') + key;
}

QString RecipientEntry(const RecordSet& rs)
{
    const auto flag = [&rs](const char* column) {
        return rs.Fields(QLatin1String(column)).toCBool().value_or(false);
    };
    return RecipientEntry(rs.Fields(QStringLiteral("full_name")).toText(), rs.Fields(QStringLiteral("user")).toText(),
                          flag("group"), flag("ad_hoc"), flag("local"));
}

bool HasMarker(const QString& nameColumn, const QString& marker)
{
    // Both ends are tested whatever GroupLabelAfter says, so entries built before that setting
    // changed still match.
    return nameColumn.startsWith(marker) || nameColumn.endsWith(marker);
}

}  // namespace QCNet
