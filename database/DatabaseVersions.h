// The tables of every older schema version a database can still carry (500 to 800, and 900 in the
// 800 layout), each the next version's with its conversion undone, down from version 1000's
// catalogue; the creation of a seeded database of such a version on either engine (for tests and
// the diagnostics tool); and the scripts that take the 800 layout to 1000. Pure data but for the
// creation, whose failures are raised as the engine's ZlError.
#pragma once

#include "database/DatabaseCatalogue.h"

#include <QList>

class DBObject;

namespace DatabaseVersions {

struct Layout {
    QList<DatabaseCatalogue::Table> tables;
    QList<DatabaseCatalogue::Index> indexes;
    const DatabaseCatalogue::Table* table(const QString& name) const;
};

// Every version with a layout of its own, oldest first, and 900.
const QList<int>& Versions();
// The layout of a version (1000 and above: the catalogue). The special 5.00
// edition lacks carriers.max_pin_length and settings.archive_after.
Layout LayoutOf(int version, bool specialEdition = false);
// Its creation script, as the catalogue writes one.
QString ScriptText(const Layout& layout, DatabaseCatalogue::Engine engine);

// A new database of that version through db (closed, on the SQLite file
// of <DB_Dir> that must not exist yet; or the PostgreSQL database of the
// connection-string file, without tables), with the settings, control and
// counters rows and the sixteen connectors; left open. 3204 when there is
// a database already.
void CreateOldDatabase(DBObject& db, int version, bool specialEdition = false);

// The upgrade script from 800 to 1000 of an engine: the key and indexes no
// conversion step adds and, on the server, every column's default as a new
// database has it. Its file name in the program folder.
QString UpgradeScriptText(DatabaseCatalogue::Engine engine);
QString UpgradeScriptName(DatabaseCatalogue::Engine engine);

}  // namespace DatabaseVersions
