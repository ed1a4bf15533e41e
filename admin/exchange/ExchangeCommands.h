// The whole-set commands export_all and import_all over the fixed order of
// the exchange files, and the one call that makes every exchange command of
// this folder known to the tree. A command of the order not built into this
// program is passed over without a box.
#pragma once

#include <QString>
#include <QStringList>

namespace zladmin {

// The order of the whole set: the command names without their "export_" or
// "import_" (settings, security, connectors, carriers, users, ...).
const QStringList& ExchangeOrder();

// An empty folder asks for the folder and for the messages to take (the
// run then ends with the summary box); a folder given runs unattended with
// messageMode (-1 all messages).
void export_all(QString& folder, int messageMode);
void import_all();

// Registers export_/import_ + all and each file kind of this folder, and
// ImportArchivedCarriers, once.
void RegisterExchangeCommands();

}  // namespace zladmin
