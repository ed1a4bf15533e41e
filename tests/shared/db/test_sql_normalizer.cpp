// The Jet-form normaliser: each form on both engines, literals untouched,
// idempotent, TOP in nested SELECTs.
#include <gtest/gtest.h>

#include "shared/db/SqlNormalizer.h"

namespace {

struct Case {
    const char* jet;
    const char* sqlite;
    const char* postgres;  // nullptr: as SQLite
};

const Case kCases[] = {
    // Names.
    {"SELECT [User], [messages].[Carrier] FROM [messages]", "SELECT \"user\", \"messages\".\"carrier\" FROM \"messages\"", nullptr},
    {"SELECT \"EmailTo\" FROM \"users\"", "SELECT \"emailto\" FROM \"users\"", nullptr},
    // TOP, with DISTINCT, nested, before a trailing ";".
    {"SELECT TOP 5 * FROM [t] ORDER BY [a]", "SELECT * FROM \"t\" ORDER BY \"a\" LIMIT 5", nullptr},
    {"SELECT DISTINCT TOP 1 [a] FROM [t];", "SELECT DISTINCT \"a\" FROM \"t\" LIMIT 1;", nullptr},
    {"SELECT TOP 1 [a] FROM [t] WHERE [b] IN (SELECT TOP 10 [b] FROM [u] ORDER BY [b]) ORDER BY [a]",
     "SELECT \"a\" FROM \"t\" WHERE \"b\" IN (SELECT \"b\" FROM \"u\" ORDER BY \"b\" LIMIT 10) ORDER BY \"a\" LIMIT 1", nullptr},
    // Two TOPs are no Jet form and stay for the engine to refuse; a TOP of
    // one SELECT of a compound limits that SELECT alone.
    {"SELECT TOP 2 TOP 3 a FROM t", "SELECT TOP 2 TOP 3 a FROM t", nullptr},
    {"SELECT TOP 2 [a] FROM [t] UNION SELECT TOP 3 [b] FROM [u]",
     "SELECT * FROM (SELECT \"a\" FROM \"t\" LIMIT 2) AS \"zl_top\" UNION SELECT * FROM (SELECT \"b\" FROM \"u\" LIMIT 3) AS \"zl_top\"",
     nullptr},
    {"SELECT TOP 1 a FROM t ORDER BY a UNION ALL SELECT b FROM u; SELECT TOP 4 c FROM v",
     "SELECT * FROM (SELECT a FROM t ORDER BY a LIMIT 1) AS \"zl_top\" UNION ALL SELECT b FROM u; SELECT c FROM v LIMIT 4",
     nullptr},
    {"SELECT a FROM t EXCEPT SELECT TOP 5 b FROM u ", "SELECT a FROM t EXCEPT SELECT * FROM (SELECT b FROM u LIMIT 5) AS \"zl_top\" ",
     nullptr},
    // A call left as written keeps its commas where they were: the subquery
    // of a TOP stays inside its own argument.
    {"Nz(UNION SELECT TOP 3,,)", "Nz(UNION SELECT * FROM (SELECT LIMIT 3) AS \"zl_top\",,)", nullptr},
    {"Nz(SELECT TOP 1 a FROM t, x UNION SELECT b, y)",
     "Nz(SELECT a FROM t LIMIT 1, x UNION SELECT b, y)", nullptr},
    // A SELECT that an unclosed "(" runs into keeps its LIMIT at the end.
    {"SELECT a FROM t UNION SELECT TOP 3 b FROM u(Nz(x", "SELECT a FROM t UNION SELECT b FROM u(Nz(x LIMIT 3", nullptr},
    // Dates, yes/no.
    {"WHERE [d] < #03/05/2024 14:07:09# AND [e] > #1/2/2024#",
     "WHERE \"d\" < '2024-03-05 14:07:09' AND \"e\" > '2024-01-02 00:00:00'", nullptr},
    {"SET [sent] = True, [lock] = false", "SET \"sent\" = TRUE, \"lock\" = FALSE", nullptr},
    // The clock.
    {"SELECT GetDate() AS server_time", "SELECT datetime('now','localtime') AS server_time",
     "SELECT LOCALTIMESTAMP(0) AS server_time"},
    {"WHERE [d] <= Now()", "WHERE \"d\" <= datetime('now','localtime')", "WHERE \"d\" <= LOCALTIMESTAMP(0)"},
    // DateAdd, each unit, with a nested call.
    {"DateAdd(\"s\", 30, [d])", "datetime(\"d\", (30) || ' seconds')", "(CAST(\"d\" AS TIMESTAMP) + (30) * INTERVAL '1 second')"},
    {"DateAdd(\"n\", -5, Now())", "datetime(datetime('now','localtime'), (-5) || ' minutes')",
     "(CAST(LOCALTIMESTAMP(0) AS TIMESTAMP) + (-5) * INTERVAL '1 minute')"},
    {"DATEADD('h', [x] + 1, [d])", "datetime(\"d\", (\"x\" + 1) || ' hours')",
     "(CAST(\"d\" AS TIMESTAMP) + (\"x\" + 1) * INTERVAL '1 hour')"},
    {"DateAdd(\"d\", 1, #12/31/2023#)", "datetime('2023-12-31 00:00:00', (1) || ' days')",
     "(CAST('2023-12-31 00:00:00' AS TIMESTAMP) + (1) * INTERVAL '1 day')"},
    // IIf, Nz, IsNull, ISNULL, LCase, UCase, &.
    {"IIf([a] > 1, 'x', 'y')", "CASE WHEN \"a\" > 1 THEN 'x' ELSE 'y' END", nullptr},
    {"Nz([a]) & Nz([b], 'n/a')", "COALESCE(\"a\", '') || COALESCE(\"b\", 'n/a')", nullptr},
    {"WHERE IsNull([a]) OR ISNULL([b], 0) = 0", "WHERE (\"a\" IS NULL) OR COALESCE(\"b\", 0) = 0", nullptr},
    {"LCase([a]) = UCASE ([b])", "LOWER(\"a\") = UPPER (\"b\")", nullptr},
    // LIKE: Jet's wildcards, plain % _ \, an ESCAPE already there is left alone.
    {"WHERE [a] LIKE 'ab*c?d'", "WHERE \"a\" LIKE 'ab%c_d' ESCAPE '\\'", nullptr},
    {"WHERE [a] NOT LIKE '50%_off\\*'", "WHERE \"a\" NOT LIKE '50\\%\\_off\\\\%' ESCAPE '\\'", nullptr},
    {"WHERE [a] LIKE 'x%' ESCAPE '!'", "WHERE \"a\" LIKE 'x%' ESCAPE '!'", nullptr},
    // Literals and portable SQL pass untouched.
    {"INSERT INTO t VALUES ('[Name] TOP 5 #01/01/2024# True & Now() it''s', \"x\")",
     "INSERT INTO t VALUES ('[Name] TOP 5 #01/01/2024# True & Now() it''s', \"x\")", nullptr},
    {"SELECT \"user\" FROM \"users\" WHERE \"lock\" = FALSE AND \"n\" = ? LIMIT 3",
     "SELECT \"user\" FROM \"users\" WHERE \"lock\" = FALSE AND \"n\" = ? LIMIT 3", nullptr},
    {"SELECT 'a' || 'b' -- it's a comment\n FROM t", "SELECT 'a' || 'b' -- it's a comment\n FROM t", nullptr},
};

class Normalizer : public ::testing::TestWithParam<Case> {};

TEST_P(Normalizer, GivesEachEngineItsForm)
{
    const Case& c = GetParam();
    const QString jet = QString::fromUtf8(c.jet);
    const QString lite = QString::fromUtf8(c.sqlite);
    const QString pg = QString::fromUtf8(c.postgres ? c.postgres : c.sqlite);
    EXPECT_EQ(SqlNormalizer::Normalize(jet, SqlEngine::Sqlite), lite);
    EXPECT_EQ(SqlNormalizer::Normalize(jet, SqlEngine::Postgres), pg);
    // A second pass changes nothing.
    EXPECT_EQ(SqlNormalizer::Normalize(lite, SqlEngine::Sqlite), lite);
    EXPECT_EQ(SqlNormalizer::Normalize(pg, SqlEngine::Postgres), pg);
}

INSTANTIATE_TEST_SUITE_P(Forms, Normalizer, ::testing::ValuesIn(kCases));

TEST(NormalizerNesting, CallsItCannotTranslatePassOnceEach)
{
    // Each level a call with the wrong arguments around the next: passed on
    // as written, each parenthesised piece normalised once (this took time
    // doubling with every level).
    for (const char* head : {"iif(", "DateAdd(\"d\", 1, 2, ", "IIf(x, y, z) + IIf("}) {
        QString sql = QStringLiteral("SELECT ");
        for (int i = 0; i < 60; ++i)
            sql += QString::fromLatin1(head);
        sql += QStringLiteral("x") + QString(60, QLatin1Char(')'));
        const QString once = SqlNormalizer::Normalize(sql, SqlEngine::Postgres);
        EXPECT_EQ(SqlNormalizer::Normalize(once, SqlEngine::Postgres), once) << head;
        if (QByteArray(head).startsWith("iif") || QByteArray(head).startsWith("DateAdd"))
            EXPECT_EQ(once, sql) << head;
        else
            EXPECT_TRUE(once.startsWith(QStringLiteral("SELECT CASE WHEN x THEN y ELSE z END + IIf(CASE WHEN x"))) << once.toStdString();
    }
}

TEST(NormalizerStatements, CountsOnlyStatementsOutsideLiterals)
{
    EXPECT_EQ(SqlNormalizer::StatementCount(QStringLiteral("SELECT 1")), 1);
    EXPECT_EQ(SqlNormalizer::StatementCount(QStringLiteral("SELECT 1;  ")), 1);
    EXPECT_EQ(SqlNormalizer::StatementCount(QStringLiteral("SELECT 'a;b'; SELECT 2")), 2);
    EXPECT_EQ(SqlNormalizer::StatementCount(QStringLiteral("  ")), 0);
}

TEST(NormalizerMask, HidesSecretsOnly)
{
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"UPDATE [control] SET [tempdata1] = 'svc', [tempdata2] = 'pw', [x] = 'keep'",
         "UPDATE [control] SET [tempdata1] = '***', [tempdata2] = '***', [x] = 'keep'"},
        {"INSERT INTO [carriers] ([carrier], [dun_password], [n]) VALUES ('c1', 's3cret', 5)",
         "INSERT INTO [carriers] ([carrier], [dun_password], [n]) VALUES ('c1', '***', 5)"},
        {"WHERE \"password\" = 'pw' AND [user] = 'bob'", "WHERE \"password\" = '***' AND [user] = 'bob'"},
        {"VALUES ('SMTPHelloHost = a\r\nAuthToken = abc=\r\nAuthClientSecret = zz\r\n')",
         "VALUES ('SMTPHelloHost = a\r\nAuthToken =***\r\nAuthClientSecret =***\r\n')"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SqlNormalizer::MaskSecrets(QString::fromUtf8(r.in)), QString::fromUtf8(r.out)) << r.in;
}

}  // namespace
