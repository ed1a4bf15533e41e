// What every conversion step is made of beside the schema changes: letting
// the progress window paint, a fill or version statement, the text that
// compares a column with a text exactly (the columns compare without regard
// to case), and the old version's template files of the program folder.
// Statements raise the engine's ZlError; a file that cannot be read is empty.
#pragma once

#include <QString>

#include <initializer_list>

class DBObject;

namespace mdlZLAdmin::conversion {

void DoEvents();
void Run(DBObject& db, const QString& sql);

// A text or number column added to a table that already holds rows, with
// the value every row gets (an SQL literal).
struct FilledColumn {
    const char* name;
    int type;  // DbSchema's kinds
    int width;
    const char* value;
};
// Adds the columns and gives each its value in every row. SQLite adds them
// and runs fill, the step's UPDATE. The server adds them in one change with
// the value as their default and drops the default again: rows that hold no
// value of their own read the default, so no row is written anew.
void AddFilledColumns(DBObject& db, const QString& table, std::initializer_list<FilledColumn> columns,
                      const QString& fill);
// "<column> = '<text>'" compared letter for letter; text is the step's own.
QString ExactlyEquals(DBObject& db, const QString& column, const QString& text);
// The engine's function giving the 1-based place of a text in another, 0 for
// none: (haystack, needle).
QString PlaceFunction(DBObject& db);
// A template file of the program folder by its plain name, found without
// regard to case: only a file the family takes as its own, inside the folder
// as its rule opens it (OwnFolder::ReadOwnFile; any other is passed over with
// its line and gives the empty text); valid UTF-8 as such, else Windows-1252; the first 5412 characters.
// A name holding "/", "\" or NUL, or "." or "..", gives the empty text.
QString ReadTemplateFile(const QString& name);

}  // namespace mdlZLAdmin::conversion
