// Database creation on both engines: every table and column of the
// catalogue with its kind, default, width limit and index, the seed rows,
// creation refused over an existing database; the script splitter.
#include "SchemaTest.h"

#include "database/DatabaseCatalogue.h"
#include "shared/text/mdlZLCommonScramble.h"

#include <QSet>

#include <sys/stat.h>

using namespace DatabaseCatalogue;

namespace {

// The suite is parameterised by engine, so each TEST_P here runs against whichever engine the
// parameter gives, and pg() picks the branch where the two differ.
class CreationTest : public SchemaTest {};

// toCDate gives an optional. A value that is no date becomes a marker text, so the comparison
// fails readably instead of dereferencing an empty optional.
QString dateText(const VbValue& v)
{
    auto d = v.toCDate();
    return d ? d->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("<no date>");
}

// Creation runs the engine's SQL script, while the expectations come from the catalogue in code. A
// column changed in one place but not in the other fails here.
TEST_P(CreationTest, EveryTableMatchesTheCatalogue)
{
    auto db = created();
    QSet<QString> tables;
    // An engine may put the schema before the name: "public.users" is cut to "users", and a name
    // without a dot stays whole.
    for (const QString& t : db->Tables())
        tables.insert(t.section(QLatin1Char('.'), -1).toLower());
    for (const Table& t : Tables()) {
        SCOPED_TRACE(t.name.toStdString());
        ASSERT_TRUE(tables.contains(t.name));
        const auto columns = db->Columns(t.name);
        QStringList names;
        for (const auto& c : columns)
            names << c.name;
        QStringList want;
        for (const Column& c : t.columns)
            want << c.name;
        // Lists compare in order, so an extra, missing or moved column fails as well as a renamed
        // one.
        EXPECT_EQ(names, want);
        for (const auto& info : columns) {
            const Column* c = t.column(info.name);
            ASSERT_TRUE(c);
            SCOPED_TRACE(c->name.toStdString());
            // Either flag counts, because SQLite reports an integer primary key without the
            // not-null mark. For the kinds other than YesNo and AutoNumber the equality demands
            // that the column accepts NULL.
            EXPECT_EQ(info.notNull || info.primaryKey, c->kind == Kind::YesNo || c->kind == Kind::AutoNumber);
            // Only the presence of a default is compared, since the engines spell the expression
            // differently. The value itself is checked by inserting a row in the next test.
            EXPECT_EQ(!info.defaultValue.isEmpty(), c->hasDefault);
            const QString type = info.type.toLower();
            switch (c->kind) {
            case Kind::Text:
            case Kind::LongText:
                // On PostgreSQL the type itself carries the caseless comparison. On SQLite the
                // type is plain text, and caselessness shows only in behaviour, which a later test
                // queries.
                EXPECT_TRUE(pg() ? type.contains(QLatin1String("citext")) : type == QLatin1String("text"));
                break;
            case Kind::Number:
                EXPECT_TRUE(type.contains(QLatin1String("int")));
                break;
            case Kind::SmallNumber:
                EXPECT_TRUE(pg() ? type.contains(QLatin1String("smallint")) : type == QLatin1String("integer"));
                break;
            case Kind::YesNo:
                EXPECT_TRUE(type.contains(QLatin1String("bool")));
                break;
            case Kind::DateTime:
                // SQLite has no date type. A declared type containing "text" gets text affinity,
                // so the stored date stays the string that was written.
                EXPECT_TRUE(pg() ? type.contains(QLatin1String("timestamp")) : type == QLatin1String("datetime text"));
                break;
            case Kind::AutoNumber:
                EXPECT_TRUE(info.primaryKey);
                break;
            }
        }
    }
    QSet<QString> indexes;
    for (const auto& ix : db->Indexes())
        indexes.insert(ix.name.toLower());
    // Checked in one direction only: indexes the engine makes by itself, such as those behind
    // primary keys, do not fail the test.
    for (const Index& ix : Indexes())
        EXPECT_TRUE(indexes.contains(ix.name)) << ix.name.toStdString();
}

// What a row gets for the columns an insert leaves out, and which texts a
// column refuses as too long.
TEST_P(CreationTest, DefaultsAndWidthsHoldOnEveryColumn)
{
    auto db = created();
    for (const Table& t : Tables()) {
        // The loop empties a table and fills it anew, so tables catalogued as oneRow are passed
        // over and keep their row.
        if (t.oneRow)
            continue;
        SCOPED_TRACE(t.name.toStdString());
        db->ExecuteOnce(QStringLiteral("DELETE FROM \"%1\"").arg(t.name));  // the seed rows
        // No column is named, so the row read back holds nothing but what the schema supplies.
        // With the table emptied first, it is also the only row, which the update count of 1 below
        // depends on.
        db->ExecuteOnce(QStringLiteral("INSERT INTO \"%1\" DEFAULT VALUES").arg(t.name));
        auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM \"%1\"").arg(t.name));
        ASSERT_FALSE(rs->Eof());
        for (const Column& c : t.columns) {
            SCOPED_TRACE(c.name.toStdString());
            const VbValue v = rs->Fields(c.name);
            switch (c.kind) {
            case Kind::Text:
            case Kind::LongText:
                EXPECT_TRUE(v.isText());
                EXPECT_EQ(v.toText(), QString());
                break;
            case Kind::Number:
            case Kind::SmallNumber:
                EXPECT_EQ(v.toCLng(), c.defaultValue.toCLng());
                break;
            case Kind::YesNo:
                // SQLite has no boolean storage class, so the type is checked besides the value: a
                // plain integer 0 must not pass for False.
                EXPECT_EQ(v.type(), int(VbValue::vbBoolean));
                EXPECT_EQ(v.toCBool(), std::optional<bool>(false));
                break;
            case Kind::DateTime:
                EXPECT_EQ(dateText(v), ZeroDate());
                break;
            case Kind::AutoNumber:
                // A value that does not convert counts as 0 and fails like a number that was never
                // generated.
                EXPECT_GT(v.toCLng().value_or(0), 0);
                break;
            }
        }
        for (const Column& c : t.columns) {
            // Only Kind::Text has its width tested; LongText gets no length check.
            if (c.kind != Kind::Text)
                continue;
            SCOPED_TRACE(c.name.toStdString());
            const QString sql = QStringLiteral("UPDATE \"%1\" SET \"%2\" = ?").arg(t.name, c.name);
            // The limit is inclusive. With a width of 50, a text of 50 characters updates the one
            // row and a text of 51 is refused.
            EXPECT_EQ(db->ExecuteOnce(sql, {QString(c.width, QLatin1Char('x'))}), 1);
            // Caught by hand rather than with EXPECT_THROW because the number matters: both
            // engines must report a too long text as 3163.
            try {
                db->ExecuteOnce(sql, {QString(c.width + 1, QLatin1Char('x'))});
                ADD_FAILURE() << "a text of " << c.width + 1 << " characters was taken";
            } catch (const ZlError& e) {
                EXPECT_EQ(e.number, 3163);
            }
        }
    }
    // A yes/no column takes no NULL, a date column only the stored form.
    EXPECT_THROW(db->ExecuteOnce(QStringLiteral("UPDATE \"messages\" SET \"sent\" = NULL")), ZlError);
    // PostgreSQL's timestamp type parses the form with the T by itself, so the refusal is expected
    // of SQLite alone. An UPDATE that meets no row breaks no constraint, so these checks need a
    // row in messages.
    if (!pg()) {
        EXPECT_THROW(db->ExecuteOnce(QStringLiteral("UPDATE \"messages\" SET \"last_try\" = '2024-01-02T03:04:05'")),
                     ZlError);
    }
}

TEST_P(CreationTest, SeedRowsOfANewDatabase)
{
    // Set before created(), because creation itself writes the tempdata columns; set later, they
    // would stay empty as in the next test.
    ctx().ServiceAccount = QStringLiteral("svc");
    ctx().ServicePassword = QStringLiteral("pw");
    auto db = created();
    DBObject& d = *db;
    EXPECT_EQ(one(d, "SELECT COUNT(*) FROM [dialers]"), "16");
    EXPECT_EQ(one(d, "SELECT COUNT(*) FROM [dialers] WHERE [init_string] = '(auto)' AND [num] BETWEEN 1 AND 16 "
                     "AND [Run] = False AND [port] = 0"),
              "16");
    // Together with the two counts above this proves the numbering: 16 rows, all between 1 and 16,
    // with 16 different values, so each number occurs exactly once.
    EXPECT_EQ(one(d, "SELECT COUNT(DISTINCT [num]) FROM [dialers]"), "16");
    EXPECT_EQ(one(d, "SELECT COUNT(*) FROM [settings]"), "1");
    EXPECT_EQ(one(d, "SELECT COUNT(*) FROM [control]"), "1");
    EXPECT_EQ(one(d, "SELECT COUNT(*) FROM [counters]"), "1");
    EXPECT_EQ(one(d, "SELECT [unique_id] FROM [counters]"), "0");
    EXPECT_EQ(one(d, "SELECT COUNT(*) FROM [templates]"), "1");
    // The name is asked for in capitals on purpose, as texts match in any case. %InternetDomain%
    // is stored as written and not replaced when seeding.
    EXPECT_EQ(one(d, "SELECT [settings] FROM [templates] WHERE [type] = 0 AND [name] = 'GLOBAL'"),
              "StripNonPrintable = False\r\nInternetDomain = example.com\r\nSMTPHelloHost = %InternetDomain%\r\n");
    EXPECT_EQ(one(d, "SELECT [tempdata1] FROM [control]"), "198110206");
    EXPECT_EQ(one(d, "SELECT [tempdata2] FROM [control]"), mdlZLCommon::Scramble("pw"));
    EXPECT_EQ(one(d, "SELECT [sched_state] FROM [control]"), "False");

    // Every settings column holds its seed.
    auto rs = d.OpenRecordset(QStringLiteral("SELECT * FROM [settings]"));
    // The seed is compared here, not the column default: the settings row is written with values
    // of its own. Kinds other than YesNo and Text are compared as whole numbers, so a settings
    // column of a further kind needs its own branch.
    for (const Column& c : FindTable("settings")->columns) {
        SCOPED_TRACE(c.name.toStdString());
        const VbValue v = rs->Fields(c.name);
        if (c.kind == Kind::YesNo)
            EXPECT_EQ(v.toCBool(), c.seed.toCBool());
        else if (c.kind == Kind::Text)
            EXPECT_EQ(v.toText(), c.seed.toText());
        else
            EXPECT_EQ(v.toCLng(), c.seed.toCLng());
    }
    // The loop takes its expectation from the catalogue and would follow a change there. These
    // literals pin a few values independently; the delimiter is a single backslash.
    EXPECT_EQ(rs->Fields("rizedavi_ascii_delimiter").toText(), "\\");
    EXPECT_EQ(rs->Fields("dazazuzaz_ascii_delimiter").toText(), "\\");
    EXPECT_EQ(rs->Fields("DNS1").toText(), "0.0.0.0");
    EXPECT_EQ(rs->Fields("zoveracgi_url").toText(), "http://www.example.com/scripts/formdock");
}

TEST_P(CreationTest, WithoutAServiceAccountTheTempdataAreEmpty)
{
    auto db = created();
    EXPECT_EQ(one(*db, "SELECT [tempdata1] & '|' & [tempdata2] FROM [control]"), "|");
}

TEST_P(CreationTest, TextsCompareWithoutCaseAndNamesInAnyCaseReachTheirColumns)
{
    auto db = created();
    // "user" is quoted because it is a reserved word in PostgreSQL. EmailTo is not, and must still
    // reach the lower-case column.
    db->Execute(QStringLiteral("INSERT INTO users(\"user\", EmailTo) VALUES('Bob', 'b@x')"));
    // The row stored as Bob is found as bob, and the two columns the insert left out show their
    // defaults, 160 and 100.
    EXPECT_EQ(one(*db, "SELECT [maxchars] & ',' & [priority] & ',' & [emailto] FROM [users] WHERE [user] = 'bob'"),
              "160,100,b@x");
    db->Execute(QStringLiteral("INSERT INTO \"carriers\"(\"carrier\") VALUES('ACME')"));
    EXPECT_EQ(one(*db, "SELECT [maxchars] & ',' & [priority] FROM [carriers] WHERE [carrier] LIKE 'acme'"), "0,100");
    db->Execute(QStringLiteral("UPDATE [dialers] SET [Run] = True WHERE [num] = 3"));
    EXPECT_EQ(one(*db, "SELECT [num] FROM [dialers] WHERE [run] = True"), "3");
}

TEST_P(CreationTest, ASecondCreationIsRefusedAndChangesNothing)
{
    {
        auto db = created();
        // Seeding writes 0 here, so 77 serves as a mark: if the second creation seeded again, the
        // value read at the end would differ.
        db->Execute(QStringLiteral("UPDATE [counters] SET [unique_id] = 77"));
        db->CloseDb();
    }
    DBObject again;
    try {
        CreateNewDatabase(again);
        FAIL() << "created over an existing database";
    } catch (const Reported& r) {
        EXPECT_EQ(r.error.number, 3204);
        EXPECT_EQ(r.procedure, "Procedure: CreateNewDatabase");
    }
    DBObject db;
    db.OpenDb(1, false);
    EXPECT_EQ(one(db, "SELECT [unique_id] FROM [counters]"), "77");
    EXPECT_EQ(one(db, "SELECT COUNT(*) FROM [dialers]"), "16");
    EXPECT_EQ(one(db, "SELECT COUNT(*) FROM [settings]"), "1");
}

TEST_P(CreationTest, AMissingScriptIsAFileError)
{
    // Creation looks for its script in Prog_Dir, so a folder that does not exist is enough to make
    // the script missing.
    ctx().Prog_Dir = path("nowhere/");
    DBObject db;
    try {
        CreateNewDatabase(db);
        FAIL();
    } catch (const Reported& r) {
        EXPECT_EQ(r.error.number, 53);
    }
}

// The new file and the engine's journal files beside it are the owner's and
// the family group's, whatever umask the creating program runs under (a
// desktop user's 002): the engine gives its journals the file's mode.
TEST_P(CreationTest, ANewDatabaseFileIsOwnerAndGroupOnlyUnderALooseUmask)
{
    if (pg())
        GTEST_SKIP() << "the server keeps its own files";
    // The umask belongs to the whole process, so it is put back before the first assertion that
    // could leave the test. It must be loose during both the creation and the update, which is
    // when the journal files come into being.
    const mode_t saved = ::umask(002);
    auto db = created();
    db->Execute(QStringLiteral("UPDATE [counters] SET [unique_id] = 78"));
    ::umask(saved);
    // db is still open here, and has to be: SQLite removes the -wal and -shm files when the last
    // connection closes.
    for (const char* f : {"zephlink.mdb", "zephlink.mdb-wal", "zephlink.mdb-shm"}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dbDir() + QLatin1String(f)).constData(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 07777, 0640u) << f;
    }
}

ZL_DB_ENGINES(CreationTest);

// Splitting needs no database, so these tests run once and not per engine.
class SplitterTest : public ZlTest {};

TEST_F(SplitterTest, Cases)
{
    // A statement ends only where a line ends in a semicolon, and lines are joined by one space.
    // So a line break plus two spaces of indentation gives three spaces, a blank after the
    // semicolon lets the next line join on, and an unfinished last statement is dropped.
    struct Case {
        const char* script;
        QStringList statements;
    } cases[] = {
        {"CREATE TABLE a (x INTEGER);\nCREATE TABLE b (y INTEGER);\n", {"CREATE TABLE a (x INTEGER);", "CREATE TABLE b (y INTEGER);"}},
        {"CREATE TABLE a (\n  x INTEGER,\n  y INTEGER\n);\n", {"CREATE TABLE a (   x INTEGER,   y INTEGER );"}},
        {"/* a comment */\nSELECT 1;\n", {"SELECT 1;"}},
        // SQL sharing a line with a comment mark is lost with it.
        {"SELECT 1; /* one */\nSELECT 2;\n", {"SELECT 2;"}},
        {"SELECT 1; \nSELECT 2;\n", {"SELECT 1;  SELECT 2;"}},
        {"SELECT 1;\nSELECT 2", {"SELECT 1;"}},
        {"SELECT 1; SELECT 2;\n", {"SELECT 1; SELECT 2;"}},
        {"SELECT 1;\r\nSELECT 2;\r\n", {"SELECT 1;", "SELECT 2;"}},
        {"\n\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        writeFile(path("s.sql"), c.script);
        EXPECT_EQ(SplitCreationScript(path("s.sql")), c.statements);
    }
    try {
        SplitCreationScript(path("missing.sql"));
        FAIL();
    } catch (const ZlError& e) {
        EXPECT_EQ(e.number, 53);
    }
}

TEST_F(SplitterTest, TheShippedScriptsSplitIntoOneStatementEach)
{
    for (Engine e : {Engine::Sqlite, Engine::Postgres}) {
        const QStringList list = SplitCreationScript(binDir() + QLatin1Char('/') + ScriptName(e));
        // One statement for each table and index, and one more on PostgreSQL. A new table or index
        // must therefore enter the catalogue and both scripts together.
        EXPECT_EQ(list.size(), Tables().size() + Indexes().size() + (e == Engine::Postgres ? 1 : 0));
        // Two statements sharing a line would come back as one text with two semicolons.
        for (const QString& s : list)
            EXPECT_EQ(s.count(QLatin1Char(';')), 1) << s.toStdString();
    }
}

}  // namespace
