// The rename items of the recipient, group and display-group popups: the
// rename window asks for the new key and full name, a key in use (or a
// folder of the new name already there) is refused, then every row that
// names the old key moves to the new one in one transaction with the audit
// row; after the commit the web page folder and the mailbox folder move
// (the mailbox only when it is named by the old key: its mailuser moves in
// the transaction and its aliases' alias files are rewritten), the web
// interface's files are rewritten and the node is renamed in place.
#pragma once

namespace zladmin::actions {

void RegisterRenameCommands();

void recipient_rename();
void group_rename();
void display_group_rename();

}  // namespace zladmin::actions
