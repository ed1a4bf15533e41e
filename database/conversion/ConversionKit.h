// What every conversion step is made of beside the schema changes: letting
// the progress window paint, a fill or version statement, the text that
// compares a column with a text exactly (the columns compare without regard
// to case), and the old version's template files of the program folder.
// Statements raise the engine's ZlError; a file that cannot be read is empty.
#pragma once

#include <QString>

class DBObject;

namespace mdlZLAdmin::conversion {

void DoEvents();
void Run(DBObject& db, const QString& sql);
// "<column> = '<text>'" compared letter for letter; text is the step's own.
QString ExactlyEquals(DBObject& db, const QString& column, const QString& text);
// The engine's function giving the 1-based place of a text in another, 0 for
// none: (haystack, needle).
QString PlaceFunction(DBObject& db);
// A template file of the program folder by its plain name, found without
// regard to case: only a regular file directly in the folder, never through
// a link; valid UTF-8 as such, else Windows-1252; the first 5412 characters.
// A name holding "/", "\" or NUL, or "." or "..", gives the empty text.
QString ReadTemplateFile(const QString& name);

}  // namespace mdlZLAdmin::conversion
