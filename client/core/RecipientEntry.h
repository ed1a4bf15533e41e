// The entry of the send window's recipient lists: the full name with one
// marker glued to it ("(G)" a group, else "(A)" ad hoc, else "(L)" local;
// after the name when GroupLabelAfter is on, else before it), a tab, the key.
// Readers test a name column for a marker at either end.
#pragma once

#include <QString>

class RecordSet;

namespace QCNet {

QString RecipientEntry(const QString& fullName, const QString& key, bool group, bool adHoc, bool local);
// The same from a record set's row ("user", "full_name", "group", "ad_hoc",
// "local"; a Null flag counts as false).
QString RecipientEntry(const RecordSet& rs);
bool HasMarker(const QString& nameColumn, const QString& marker);

}  // namespace QCNet
