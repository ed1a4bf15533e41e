// What the Add Recipient and Add Group pages share as they make an object:
// the mail and web switches they read, the new row inserted with its local
// mailbox in one transaction after the key test, and the tree node they
// made taken back when the key was taken meanwhile. Database failures go to
// the reporter under the page's procedure and run again.
#pragma once

#include <QString>

namespace zladmin {
class treeform;
}

namespace zladmin::recipients {

struct MailAndWeb {
    bool mailOn = false;
    bool webOn = false;
};
// roverid_enabled and zovera_enabled of the settings row; both off when
// there is none.
MailAndWeb ReadMailAndWeb(const char* procedure);

// The key test and the inserts are one transaction: of two administrators
// adding one key at once, the second finds it taken; the mailbox row goes
// first, so no reader sees a mail recipient without its mailbox. False when
// the key was taken.
bool InsertNewObject(const QString& key, bool withMailbox, const QString& insert, const char* procedure);

// The node made for the new object removed, and no longer the last selected.
void RemoveNewNode(treeform* form, const QString& node);

}  // namespace zladmin::recipients
