// The rename items of the recipient, group and display-group popups: asks the
// new key and full name, refuses a key in use or a folder already there, then
// moves every row naming the old key in one transaction with the audit row.
// After the commit the web page and mailbox folders move (the mailbox only when
// named by the old key and the new key is no other recipient's mailbox name,
// its aliases' files rewritten), the web interface's files are rewritten and
// the node is renamed in place.
#pragma once

namespace zladmin::actions {

void RegisterRenameCommands();

void recipient_rename();
void group_rename();
void display_group_rename();

}  // namespace zladmin::actions
