// The one rule for the key of a recipient or a group, the same for the add,
// edit and rename pages and the recipients imports: which characters a key
// may hold, the tree-node endings no key may end with, and the first
// character a key check refuses. The key also names the recipient's local
// mailbox and web page folder, so every key this rule takes is a mailbox
// name the mail server takes (MailboxFolders::IsMailboxName). Nothing here
// fails.
#pragma once

#include <QString>

namespace RecipientKeys {

// "-", ".", "0" to "9", "A" to "Z", "a" to "z", "_" and "~".
bool KeyCharAllowed(QChar c);
// "_settings", "_advanced", "_groups", "_email" or "_webpage" at the end.
bool ReservedEnding(const QString& key);
// The index of the first refused character of key, -1 when none; "." and
// ".." are refused at 0, since they would name a folder itself or its parent.
// shown gets the key with that character, when a quote, made a comma (as
// the pages show it).
int FirstRefused(const QString& key, QString& shown);
// The character FirstRefused refused, whole (both halves of a character
// beyond the 16-bit range), "" when it refused none.
QString RefusedCharacter(const QString& key);
// "Illegal Characters in Recipient Name: " and the refused character in
// double quotes, so that a user sees which letter to change.
QString IllegalCharactersText(const QString& key);
// Why an imported recipient key is no key ("" when it is one): the text of
// the add page's check that would refuse it.
QString KeyRefusal(const QString& key);
// The form by which a recipient key given from outside (a web form's USER
// or list, a line of the web-form user list) is matched with a stored key:
// its lower case, as every road stores keys and as the server database
// compares them. The web-form gateway that accepts a form and the web-form
// interface that routes it both match by it, so that no form is accepted by
// one and set aside by the other.
QString LookupKey(const QString& key);

}  // namespace RecipientKeys
