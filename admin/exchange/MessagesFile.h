// The messages file of the settings tree's exchange commands: the queue
// rows (all, or those the scheduler has not routed yet) with their 26
// columns, and their import, which first moves the transaction counter past
// the file's numbers (never below a number drawn meanwhile) and then adds
// or, under overwrite, replaces the rows it matches by message id, request
// time and transaction together. An empty date leaves its column alone; one
// that does not read does too and stops the import after its row, which the
// errors box names by its request time.
#pragma once

#include <QString>

namespace zladmin {

void export_messages(QString& folder);
void import_messages(QString& folder);

}  // namespace zladmin
