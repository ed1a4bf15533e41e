// The delete items of the carrier, recipient, group and display-group popups and
// of the template nodes. Each asks first, then closes or drops every row that
// names the object in one transaction with its audit row, then removes the
// object's mailbox and web page folders (a carrier has none), rewrites the web
// interface's files and takes the node out. A carrier still used by a recipient or
// group is refused; the template delete also empties the template panel on show.
#pragma once

#include <QString>

namespace zladmin::actions {

void RegisterDeleteCommands();

void carrier_delete();
void recipient_delete();
void group_delete();
void display_group_delete();
void template_delete();

// The template a template node's path names: type 0 global, 10 interface,
// 20 connector, 30 carrier, 40 recipient; branch B and object O of the path.
struct TemplateTarget {
    int type = 0;
    QString name;
    QString branch;
    QString object;
};
TemplateTarget TemplateOfPath(const QString& nodePath);

}  // namespace zladmin::actions
