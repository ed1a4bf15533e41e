// The key rules shared by the pages that add recipients and groups: which
// characters a key may hold, the node endings no key may end with, and the
// first character a key check refuses (quotes shown as a comma in the field,
// as the pages always did). Pure text; nothing here fails.
#pragma once

#include <QString>

namespace zladmin::recipients {

bool KeyCharAllowed(QChar c);
// "_settings", "_advanced", "_groups", "_email" or "_webpage" at the end.
bool ReservedEnding(const QString& key);
// The index of the first refused character of key, -1 when none; "." and
// ".." are refused at 0, since they would name a folder itself or its parent.
// shown gets the key with that character, when a quote, made a comma.
int FirstRefused(const QString& key, QString& shown);

}  // namespace zladmin::recipients
