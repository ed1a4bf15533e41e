// The one description of the shared database of schema version 1000: its
// tables, their columns with kind, width and default, the indexes, the seed
// values of the settings row and the seed rows a new database gets. The
// creation scripts of both engines are written from it and the tests hold
// the scripts, and every created database, to it. Pure data: never fails.
#pragma once

#include "shared/text/VbValue.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace DatabaseCatalogue {

constexpr int SchemaVersion = 1000;

enum class Kind {
    Text,        // at most `width` characters
    LongText,    // any length
    Number,      // 32-bit whole number
    SmallNumber, // 16-bit whole number
    YesNo,       // never NULL
    DateTime,    // whole seconds; the zero date is 1899-12-30 00:00:00
    AutoNumber,  // the key, given by the engine
};

struct Column {
    QString name;  // lower case, as both scripts spell it
    Kind kind = Kind::Text;
    int width = 0;           // Text only
    bool hasDefault = true;  // false in the one-row tables and for keys
    VbValue defaultValue;    // text, qint32 or bool; the zero date as text
    VbValue seed;            // settings only: the value of a new database
};

struct Table {
    QString name;
    QList<Column> columns;
    bool oneRow = false;  // settings, control, counters: no defaults
    const Column* column(const QString& name) const;
};

struct Index {
    QString name;  // unique over the schema
    QString table;
    QStringList columns;
};

// Tables in creation order.
const QList<Table>& Tables();
const Table* FindTable(const QString& name);
const QList<Index>& Indexes();

// The zero date in the stored form.
QString ZeroDate();

// One seed row: the table and its column values in insert order. A value
// marked isNow is the database's current time, written as an expression.
struct SeedValue {
    QString column;
    VbValue value;
    bool isNow = false;
};
struct SeedRow {
    QString table;
    QList<SeedValue> values;
};
// The seed rows of a new database: control (with the two scrambled texts
// given), counters, the sixteen dialers, the global template, settings.
QList<SeedRow> SeedRows(const QString& tempdata1, const QString& tempdata2);

// The three lines of the global template's settings, each ending CR LF.
QString GlobalTemplateSettings();
constexpr const char* PlaceholderDomain = "example.com";

enum class Engine { Sqlite, Postgres };
// The creation script written from this description: one statement per
// entry, each ending its line with ";".
QString ScriptText(Engine engine);
// The same for other tables (an older version's): the statements alone.
QString ScriptText(const QList<Table>& tables, const QList<Index>& indexes, Engine engine);
// One index's statement, ending ";" and a line break.
QString IndexStatement(const Index& ix);
// A default's or seed's SQL literal on an engine.
QString Literal(const VbValue& value, Engine engine);
// One column's line of a CREATE TABLE as the script writes it, and the old
// engine's type number of a kind.
QString ColumnDefinition(const Column& c, Engine engine);
int DaoType(Kind kind);
// The script's file name in the program folder.
QString ScriptName(Engine engine);

}  // namespace DatabaseCatalogue
