// The archive imports of recipients, groups and messages: at an /archive or
// /archiveimport start, every such file the service's archive run left in
// the archive folder is merged into the archive database, oldest first,
// each file in one transaction and deleted once it committed. A file of
// another version, or one not read to its end, is renamed "<name>.bad" after
// its box with nothing of it kept; a file the database refused stays for the
// next start. Only regular files that have stood still are read. Nothing is
// asked or audited.
#pragma once

#include <QString>

namespace zladmin {

void ImportArchivedRecipients(QString& folder);
void ImportArchivedGroups(QString& folder);
void ImportArchivedMessages(QString& folder);

}  // namespace zladmin
