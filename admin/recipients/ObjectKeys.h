// The key rules of the pages that add recipients and groups (RecipientKeys:
// which characters a key may hold, the node endings no key may end with, the
// first character a key check refuses, quotes shown as a comma in the field,
// as the pages always did), and the leaving rules of the name and key boxes.
// Nothing here fails.
#pragma once

#include "shared/text/RecipientKeys.h"

#include <QString>

class QLineEdit;

namespace zladmin::recipients {

// The key rule itself is the shared one, which the imports call too.
using RecipientKeys::FirstRefused;
using RecipientKeys::KeyCharAllowed;
using RecipientKeys::ReservedEnding;

// The leaving rules of a page's full name and key boxes: the full name cut
// to 40 and, on an add page, giving an empty key its safe form; the key cut
// to 40 (on an add page also trimmed and lower-cased).
void NameAndKeyRules(QLineEdit& fullName, QLineEdit& key, bool editPage);

}  // namespace zladmin::recipients
