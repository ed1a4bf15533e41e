/*
 * Works out the table layouts of schema versions before 1000 by copying the catalogue's current
 * description and undoing the conversions one by one, newest first. The undo functions edit that
 * copy through small helpers, so the catalogue itself stays as it is. LayoutOf chooses the steps,
 * ScriptText turns the result into SQL, and CreateOldDatabase runs that SQL in a new database and
 * adds the starting rows. UpgradeScriptText compares layout 800 with the catalogue and writes the
 * statements for the difference. A change to the catalogue therefore shows in every older layout
 * too, unless an undo function takes it back.
 */
#include "database/DatabaseVersions.h"

#include "database/DatabaseCreation.h"
#include "shared/db/DBObject.h"
#include "shared/files/FileMaker.h"
#include "shared/process/ProcessContext.h"

#include <QFile>
#include <QSqlQuery>

#include <fcntl.h>
#include <unistd.h>

namespace DatabaseVersions {

using DatabaseCatalogue::Column;
using DatabaseCatalogue::Engine;
using DatabaseCatalogue::Index;
using DatabaseCatalogue::Kind;
using DatabaseCatalogue::Table;

namespace {

// Gives a column without a seed and, except for yes/no, without a default. Yes/no gets false
// because that kind is never NULL.
Column col(const char* name, Kind kind, int width = 0)
{
    Column c{QString::fromLatin1(name), kind, width, false, {}, {}};
    if (kind == Kind::YesNo) {
        c.hasDefault = true;
        c.defaultValue = false;
    }
    return c;
}
Column text(const char* name, int width = 255) { return col(name, Kind::Text, width); }
Column yesNo(const char* name) { return col(name, Kind::YesNo); }
Column number(const char* name) { return col(name, Kind::Number); }

// Matches the exact spelling, unlike Layout::table. The non-const loop detaches the implicitly
// shared list, so a change made through the pointer stays in this layout and does not reach the
// catalogue. The pointer holds until l.tables itself is changed.
Table* find(Layout& l, const char* name)
{
    for (Table& t : l.tables)
        if (t.name == QLatin1String(name))
            return &t;
    return nullptr;
}

// The table must still be in the layout. The order in LayoutOf sees to that: undo504 takes columns
// from security before undo501 drops the table. A name that matches no column is passed over.
void dropColumns(Layout& l, const char* table, std::initializer_list<const char*> names)
{
    Table* t = find(l, table);
    for (const char* n : names)
        t->columns.removeIf([n](const Column& c) { return c.name == QLatin1String(n); });
    // An index goes as a whole as soon as one of its columns goes: one over (a, b) is removed when
    // b is dropped, since its statement would name a column that the table lacks.
    l.indexes.removeIf([&](const Index& ix) {
        if (ix.table != QLatin1String(table))
            return false;
        for (const char* n : names)
            if (ix.columns.contains(QLatin1String(n)))
                return true;
        return false;
    });
}

void addColumns(Layout& l, const char* table, std::initializer_list<Column> columns)
{
    Table* t = find(l, table);
    for (Column c : columns) {
        if (l.table(QString::fromLatin1(table))->oneRow) {
            // The one-row tables' columns carry no default; a new database
            // writes their values.
            c.hasDefault = false;
            c.defaultValue = VbValue();
        }
        t->columns << c;
    }
}

void width(Layout& l, const char* table, const char* column, int w)
{
    for (Column& c : find(l, table)->columns)
        if (c.name == QLatin1String(column))
            c.width = w;
}

// The indexes must go with the table, or the script would index a table it does not create.
void dropTable(Layout& l, const char* table)
{
    l.tables.removeIf([table](const Table& t) { return t.name == QLatin1String(table); });
    l.indexes.removeIf([table](const Index& ix) { return ix.table == QLatin1String(table); });
}

void dropIndexes(Layout& l, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        l.indexes.removeIf([n](const Index& ix) { return ix.name == QLatin1String(n); });
}

// Before 1000 the old engine gave a column no default: a yes/no column read
// false, anything else was empty.
void withoutDefaults(Layout& l)
{
    for (Table& t : l.tables)
        for (Column& c : t.columns) {
            if (c.kind == Kind::YesNo && !t.oneRow)
                continue;
            c.hasDefault = false;
            c.defaultValue = VbValue();
        }
}

// Each undoes one version's conversion.
void undo1000(Layout& l)
{
    // Has to run before the older steps: the yes/no columns they add later bring their own default
    // of false.
    withoutDefaults(l);
    dropColumns(l, "templates", {"record_id"});
    dropIndexes(l, {"messages_queue_index", "messages_transaction_index", "messages_user_index",
                    "messages_schedule_index", "messages_station_index"});
    width(l, "users", "id", 40);
    width(l, "carriers", "username", 80);
    width(l, "carriers", "password", 80);
    width(l, "carriers", "phone_number", 80);
    for (const char* path : {"zovera_path", "zoveracgi_path", "zoveracgi_url", "rizedavi_path", "smtp_relay"})
        width(l, "settings", path, 128);
    width(l, "dialers", "carrier", 80);
    width(l, "security", "preset_msg_file", 80);
    width(l, "messages", "pin", 40);
}

void undo800(Layout& l)
{
    dropColumns(l, "dialers", {"reply_carrier"});
    dropColumns(l, "settings", {"dialers_reply_poll"});
}

void undo700(Layout& l)
{
    dropColumns(l, "carriers", {"priority"});
    dropColumns(l, "users", {"priority"});
    dropColumns(l, "messages", {"priority"});
}

// Besides taking templates away, this puts back columns and an index that the catalogue does not
// describe, so they are spelled out here in full. The columns are appended at the end of their
// tables.
void undo650(Layout& l)
{
    dropTable(l, "templates");
    addColumns(l, "carriers", {yesNo("drop_control")});
    addColumns(l, "users", {yesNo("alpha"), yesNo("notify_only"), text("notify_code"), yesNo("remove_from"),
                            yesNo("remove_domain"), yesNo("ordinix"), yesNo("drop_control"), yesNo("sendsubject")});
    l.indexes << Index{QStringLiteral("notify_code"), QStringLiteral("users"), {QStringLiteral("notify_code")}};
}

void undo600(Layout& l) { dropColumns(l, "carriers", {"relay_mail", "relay_server", "username"}); }

void undo509(Layout& l)
{
    width(l, "lookup", "data_in", 255);
    // Kind and width change together, because a width counts for Text alone.
    for (Column& c : find(l, "lookup")->columns)
        if (c.name == QLatin1String("data_out")) {
            c.kind = Kind::Text;
            c.width = 255;
        }
}

void undo508(Layout& l) { dropColumns(l, "messages", {"last_recipient"}); }

void undo507(Layout& l) { dropColumns(l, "dialers", {"gsm_replies", "reply_recipient"}); }

// Narrows some columns a second time: carriers.password is cut to 80 by undo1000 and to 40 here,
// so versions 506 to 900 have 80 and 505 and older have 40. Run in the other order, the 80 would
// win.
void undo506(Layout& l)
{
    width(l, "carriers", "password", 40);
    width(l, "security", "password", 60);
    width(l, "mailboxes", "password", 40);
    width(l, "settings", "dun_password", 40);
    width(l, "control", "tempdata1", 50);
    width(l, "control", "tempdata2", 50);
}

void undo505(Layout& l)
{
    dropColumns(l, "settings", {"vedezo_sender"});
    dropTable(l, "audit");
}

void undo504(Layout& l)
{
    dropColumns(l, "security", {"alias", "sender", "station", "preset_msg_file"});
    dropColumns(l, "settings", {"import_security", "import_security_type", "export_security"});
}

void undo503(Layout& l) { dropColumns(l, "messages", {"archived"}); }

void undo502(Layout& l) { dropColumns(l, "messages", {"server"}); }

void undo501(Layout& l)
{
    dropTable(l, "security");
    dropColumns(l, "users", {"creator"});
    dropColumns(l, "messages", {"creator_name", "creator_machine", "original_recipient"});
    dropColumns(l, "settings", {"log_level", "admin_security", "client_security", "archive_db"});
    // settings is a one-row table, so addColumns clears the false that yesNo gives native_mail;
    // insertRow writes the value instead.
    addColumns(l, "settings", {number("log_detail"), text("app_password", 40), text("admin_password", 40),
                               text("admin_password2", 40), text("admin_password3", 40), yesNo("native_mail")});
}

void undoSpecialEdition(Layout& l)
{
    dropColumns(l, "carriers", {"max_pin_length"});
    dropColumns(l, "settings", {"archive_after"});
}

// The value a new database of an old version gives a one-row column.
VbValue seedOf(const Column& c)
{
    // Columns made by col have no seed and fall through to their kind: in version 500, log_detail
    // starts as 0, app_password as empty text and native_mail as false.
    if (!c.seed.isNull() && !c.seed.isEmpty())
        return c.seed;
    switch (c.kind) {
    case Kind::YesNo:
        return false;
    case Kind::Number:
    case Kind::SmallNumber:
        return qint32(0);
    case Kind::DateTime:
        return DatabaseCatalogue::ZeroDate();
    default:
        return QString();
    }
}

// Turns a value into what the statement binds. The zero date is text already and passes as such;
// whatever is neither yes/no nor text is bound as a whole number, or 0 if it does not convert.
QVariant bound(const VbValue& v)
{
    if (v.type() == VbValue::vbBoolean)
        return v.toCBool().value_or(false);
    if (v.isText())
        return v.toText();
    return v.toCLng().value_or(0);
}

// Values in given win over seedOf. The names come from the layout, so an entry in given for a
// column this version lacks is ignored, and the key is left to the engine.
void insertRow(DBObject& db, const Table& t, const QHash<QString, VbValue>& given)
{
    QStringList names, marks;
    QVariantList values;
    for (const Column& c : t.columns) {
        if (c.kind == Kind::AutoNumber)
            continue;
        names << QLatin1Char('"') + c.name + QLatin1Char('"');
        marks << QStringLiteral("?");
        values << bound(given.contains(c.name) ? given.value(c.name) : seedOf(c));
    }
    db.ExecuteOnce(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                       .arg(t.name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                   values);
}

}  // namespace

// The result points into this layout and is nullptr when no table has the name.
const Table* Layout::table(const QString& name) const
{
    for (const Table& t : tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// 701 and 900 have no undo function: their layouts equal those of 700 and 800. Version 1000 is
// left out, being the catalogue itself.
const QList<int>& Versions()
{
    static const QList<int> versions = {500, 501, 502, 503, 504, 505, 506, 507, 508, 509, 600, 650, 700, 701, 800, 900};
    return versions;
}

// For 650 this runs undo1000, undo800 and undo700, then no more, since 650 < 650 is false. A
// number between two versions gives the layout of the lower one.
Layout LayoutOf(int version, bool specialEdition)
{
    Layout l{DatabaseCatalogue::Tables(), DatabaseCatalogue::Indexes()};
    if (version >= 1000)
        return l;
    undo1000(l);
    // Must stay sorted from newest to oldest, as each function expects the layout that the one
    // before it leaves.
    const QList<QPair<int, void (*)(Layout&)>> steps = {
        {800, undo800}, {700, undo700}, {650, undo650}, {600, undo600}, {509, undo509}, {508, undo508},
        {507, undo507}, {506, undo506}, {505, undo505}, {504, undo504}, {503, undo503}, {502, undo502},
        {501, undo501}};
    for (const auto& [made, undo] : steps)
        if (version < made)
            undo(l);
    // The flag matters for version 500 alone; from 501 on both editions have the same layout.
    if (version < 501 && specialEdition)
        undoSpecialEdition(l);
    return l;
}

QString ScriptText(const Layout& layout, Engine engine)
{
    return DatabaseCatalogue::ScriptText(layout.tables, layout.indexes, engine);
}

// Unlike CreateNewDatabase, no step is wrapped in Guarded, so an error goes straight to the
// caller.
void CreateOldDatabase(DBObject& db, int version, bool specialEdition)
{
    const bool server = ConnectionFile::ServerDatabase(ctx().DB_Dir);
    const Engine engine = server ? Engine::Postgres : Engine::Sqlite;
    if (!server) {
        // Any spelling of the name is the database every open would take.
        const ConnectionFile::SqliteLook look = ConnectionFile::SqliteFile(ctx().DB_Dir, false);
        if (look.found)
            throw ZlError(3204, QStringLiteral("Database already exists."), look.path);
        const QString file = ctx().DB_Dir + QStringLiteral("zephlink.mdb");
        const int fd = FileMaker::Create(file, O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            throw ZlError(75, QStringLiteral("Path/File access error"), file);
        ::close(fd);
    }
    db.OpenDb(1, false);
    // The tables can be listed only over an open connection, so the server is checked here, while
    // the SQLite file is looked for before it is made.
    if (server && DatabaseStructureExists(db))
        throw ZlError(3204, QStringLiteral("Database already exists."), QStringLiteral("DAO.DBEngine"));
    if (!server) {
        QSqlQuery q(db.GetDb());
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    }
    const Layout l = LayoutOf(version, specialEdition);
    const QString script = ScriptText(l, engine);
    // Relies on each statement ending with ";" and a line break; the split takes both off.
    for (const QString& statement : script.split(QStringLiteral(";\n"), Qt::SkipEmptyParts))
        db.ExecuteOnce(statement);

    // The version is written from the argument, not from the seed. It is all that tells an 800
    // database from a 900 one, whose tables are the same.
    insertRow(db, *l.table(QStringLiteral("settings")), {{QStringLiteral("dbversion"), qint32(version)}});
    insertRow(db, *l.table(QStringLiteral("control")), {});
    insertRow(db, *l.table(QStringLiteral("counters")), {});
    for (qint32 num = 1; num <= 16; ++num)
        insertRow(db, *l.table(QStringLiteral("dialers")),
                  {{QStringLiteral("num"), num}, {QStringLiteral("init_string"), QStringLiteral("(auto)")}});
}

QString UpgradeScriptName(Engine engine)
{
    return engine == Engine::Postgres ? QStringLiteral("update-database-sql-800-1000.sql")
                                      : QStringLiteral("update-database-jet-800-1000.sql");
}

// LayoutOf(800) undoes just the step to 1000, so the script holds what undo1000 removed, such as
// templates.record_id on PostgreSQL and the messages indexes on both engines.
QString UpgradeScriptText(Engine engine)
{
    const bool pg = engine == Engine::Postgres;
    const Layout from = LayoutOf(800);
    QString s;
    s += QStringLiteral("/* Zephlink shared database: from schema version 800 to 1000, %1. */\n")
             .arg(pg ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"));
    s += QStringLiteral("/* Written from database/DatabaseVersions.cpp; the tests hold the two to each other. */\n");
    s += QStringLiteral("/* The widenings and the lower-casing run beside it in the program. */\n");
    // SQLite adds no key to a table that has rows: the program's last step
    // makes every table whose definition still differs anew.
    for (const Table& t : DatabaseCatalogue::Tables()) {
        const Table* old = from.table(t.name);
        // mid(1) cuts the first character of the CREATE TABLE line; the rest must still begin with
        // a blank, because "ADD COLUMN" ends without one.
        for (const Column& c : t.columns)
            if (pg && old && !old->column(c.name))
                s += QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN").arg(t.name) +
                     DatabaseCatalogue::ColumnDefinition(c, engine).mid(1) + QStringLiteral(";\n");
    }
    // Indexes are compared by name alone, so one whose columns change needs a new name to get into
    // the script.
    for (const Index& ix : DatabaseCatalogue::Indexes()) {
        bool had = false;
        for (const Index& o : from.indexes)
            had = had || o.name == ix.name;
        if (!had)
            s += DatabaseCatalogue::IndexStatement(ix);
    }
    if (!pg)
        return s;
    // PostgreSQL gets the catalogue's default for every column but the key, whether it changed or
    // not, as most were taken out by withoutDefaults. SET DEFAULT acts on later inserts; rows
    // already there keep their values.
    for (const Table& t : DatabaseCatalogue::Tables()) {
        QStringList alters;
        for (const Column& c : t.columns) {
            if (c.kind == Kind::AutoNumber)
                continue;
            alters << QStringLiteral("  ALTER COLUMN \"%1\" ").arg(c.name) +
                          (c.hasDefault ? QStringLiteral("SET DEFAULT ") +
                                              DatabaseCatalogue::Literal(c.defaultValue, engine)
                                        : QStringLiteral("DROP DEFAULT"));
        }
        s += QStringLiteral("ALTER TABLE \"%1\"\n").arg(t.name) + alters.join(QStringLiteral(",\n")) +
             QStringLiteral(";\n");
    }
    return s;
}

}  // namespace DatabaseVersions
