// The key rules shared by the pages that add recipients and groups: which
// characters a key may hold, the node endings no key may end with, and the
// first character a key check refuses (quotes shown as a comma in the field,
// as the pages always did), and the leaving rules of the name and key boxes.
// Nothing here fails.
#pragma once

#include <QString>

class QLineEdit;

namespace zladmin::recipients {

bool KeyCharAllowed(QChar c);
// "_settings", "_advanced", "_groups", "_email" or "_webpage" at the end.
bool ReservedEnding(const QString& key);
// The index of the first refused character of key, -1 when none; "." and
// ".." are refused at 0, since they would name a folder itself or its parent.
// shown gets the key with that character, when a quote, made a comma.
int FirstRefused(const QString& key, QString& shown);

// The leaving rules of a page's full name and key boxes: the full name cut
// to 40 and, on an add page, giving an empty key its safe form; the key cut
// to 40 (on an add page also trimmed and lower-cased).
void NameAndKeyRules(QLineEdit& fullName, QLineEdit& key, bool editPage);

}  // namespace zladmin::recipients
