// The archive carriers import: at an archive start every "carriers*.csv" of
// the archive folder, oldest first, is merged into the archive database's
// carriers (a known key updated, its letter case taken from the file) and
// deleted. A file of another version, or one not read to its end, is named
// in a box and renamed "<name>.bad" (nothing of it kept) so it does not come
// back at every start; a file the database refused stays (rolled back) for
// the next start. Asks nothing else.
#pragma once

#include <QString>

namespace zladmin {

void ImportArchivedCarriers(QString& folder);

}  // namespace zladmin
