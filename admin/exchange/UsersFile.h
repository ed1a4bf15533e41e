// The recipients file of the settings tree's exchange commands (every users
// row that is no group, its 50 columns) with its import, which adds a new
// recipient's tree nodes, its local mailbox row when run alone, and its web
// page once the file committed; and the PIN list the SNPP and TAP-over-TCP
// servers read (one line per key with the ASCII service).
#pragma once

#include "shared/text/VbValue.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace zladmin {

void export_users(QString& folder);
void import_users(QString& folder);
void export_pininfo(QString& folder);
// The four-field recipients file (key, full name, pager id, carrier) chosen
// in a file dialog: new keys get the fixed values of a simple recipient,
// known ones under overwrite their name, id and carrier.
void import_users_simple();

// A recipient key the add page would refuse (RecipientKeys::KeyRefusal): the
// program's log says why and the row is passed over (true). The simplified
// file is typed by hand like the page and asks it for every new key; the
// recipients file, the archive and the sync carry keys an installation
// already holds, and take them all.
bool ImportKeyRefused(const QString& key);

// The 50 values of a users statement after their treatment, the key left
// to the caller; failover lower-cased when asked. An empty hold time leaves
// its column out; one that does not read too, and sets unreadable (the row's
// own error).
QList<QPair<QString, VbValue>> UserValues(const QStringList& fields, bool lowerFailover, bool& unreadable);

struct PageSettings {
    bool zovera_enabled = false;
    QString zovera_path, zoveracgi_url;
};
PageSettings ReadPageSettings();
// The page of an imported recipient or group (row fields of the users
// layout, after their treatment): written from its template when the web
// interface serves it, or its folder cleared when an overwritten one is no
// longer served. Runs after the file's commit. A key that is no plain name or
// a page folder that cannot be made gives no page; a page past the size
// bound (7) or one that cannot be written (75) raises for the errors box.
void ImportedPageStep(const PageSettings& web, const QStringList& fields, bool inserted, bool listGroup);

}  // namespace zladmin
