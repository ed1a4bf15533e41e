// The group and display-group files of the settings tree's exchange
// commands: a headers file (the 50 columns of a users row) and a members
// file (group, member) for each, exported and imported together. An import
// adds the new groups' tree nodes once their file committed; the groups'
// pages follow (display groups have none), and memberships already there
// are never removed.
#pragma once

#include <QString>

namespace zladmin {

void export_groups(QString& folder);
void import_groups(QString& folder);
void export_display_groups(QString& folder);
void import_display_groups(QString& folder);

}  // namespace zladmin
