// Group and name clean-up on both engines: orphaned members, one surplus
// copy per run of a duplicated pair, quotes and NULL keys, empty full names.
#include "SchedDbTest.h"

#include "scheduler/GroupCleanup.h"

using zlsched::check_full_names;
using zlsched::cleanup_groups;

namespace {

// Each case seeds rows as raw SQL, runs the routine on db, then counts or reads the rows left
// behind. The routines' return values are not used, so the table contents and the log queue are
// the whole evidence.
class GroupCleanupTest : public SchedDbTest {
protected:
    // The count comes back as text, which is why callers compare it with QString::number. A null
    // QString stands for a NULL group and needs IS NULL, because "= NULL" is true for no row in
    // SQL. Quotes are doubled on a copy, as replace changes its string in place: O'Hara becomes
    // 'O''Hara'.
    QString copies(const QString& group, const QString& user)
    {
        const QString g = group.isNull() ? QStringLiteral("\"group\" IS NULL")
                                         : QStringLiteral("\"group\" = '%1'").arg(QString(group).replace("'", "''"));
        return rawValue(QStringLiteral("SELECT COUNT(*) FROM \"groups\" WHERE %1 AND \"user\" = '%2'")
                            .arg(g, QString(user).replace("'", "''")));
    }
};

TEST_P(GroupCleanupTest, GroupRowsOverTwoRuns)
{
    // ghost and ghostgroup are left out on purpose: one is then an unknown member, the other an
    // unknown group.
    for (const char* u : {"g1", "bob", "carol", "dave", "o'neil", "O'Hara"})
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\") VALUES ('%1', 'x')")
                    .arg(QString::fromLatin1(u).replace("'", "''")));
    // The counts are the copies of the pair before any run, after the first and after the second.
    // Three copies go 3, 2, 1, since a run takes one surplus copy of a pair; two copies go 2, 1,
    // 1, since the last one must stay.
    struct Row {
        QString group;
        QString user;
        int stored;
        int afterOne;
        int afterTwo;
    } rows[] = {
        {QStringLiteral("g1"), QStringLiteral("ghost"), 1, 0, 0},          // member gone
        {QStringLiteral("ghostgroup"), QStringLiteral("bob"), 1, 1, 1},    // only the member side counts
        {QStringLiteral("g1"), QStringLiteral("bob"), 3, 2, 1},
        {QStringLiteral("g1"), QStringLiteral("carol"), 2, 1, 1},
        {QStringLiteral("g1"), QStringLiteral("dave"), 1, 1, 1},
        {QStringLiteral("O'Hara"), QStringLiteral("o'neil"), 2, 1, 1},     // quotes matched
        {QString(), QStringLiteral("carol"), 2, 2, 2},                     // a NULL group matches nothing
    };
    for (const Row& r : rows)
        for (int i = 0; i < r.stored; ++i)
            rawExec(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES (%1, '%2')")
                        .arg(r.group.isNull() ? QStringLiteral("NULL")
                                              : QStringLiteral("'%1'").arg(QString(r.group).replace("'", "''")),
                             QString(r.user).replace("'", "''")));

    // All pairs are stored before this call, so one run has to treat them side by side without
    // touching a neighbour's copies.
    cleanup_groups(*db);
    for (const Row& r : rows)
        EXPECT_EQ(copies(r.group, r.user), QString::number(r.afterOne))
            << "run 1: " << r.group.toStdString() << "/" << r.user.toStdString();
    cleanup_groups(*db);
    for (const Row& r : rows)
        EXPECT_EQ(copies(r.group, r.user), QString::number(r.afterTwo))
            << "run 2: " << r.group.toStdString() << "/" << r.user.toStdString();
    EXPECT_TRUE(ownLinesWithoutWarnings().isEmpty());
}

TEST_P(GroupCleanupTest, EmptyFullNamesTakeTheirKey)
{
    // Four kinds of name: empty, two spaces, filled and NULL. Only the empty one may change.
    rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\") VALUES ('empty', ''), ('blank', '  '), "
                           "('named', 'Named One'), ('nulled', NULL)"));
    check_full_names(*db);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"full_name\" FROM \"users\" WHERE \"user\" = 'empty'")),
              QStringLiteral("empty"));
    // Spaces are not trimmed before the test for empty, so the two blanks survive.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"full_name\" FROM \"users\" WHERE \"user\" = 'blank'")),
              QStringLiteral("  "));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"full_name\" FROM \"users\" WHERE \"user\" = 'named'")),
              QStringLiteral("Named One"));
    // Counting with IS NULL in SQL keeps a NULL apart from an empty text.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"users\" WHERE \"user\" = 'nulled' AND \"full_name\" "
                                      "IS NULL")),
              QStringLiteral("1"));
}

TEST_P(GroupCleanupTest, FailuresAreTrappedAndReportNothing)
{
    // Without the groups table every statement fails: the routine returns
    // normally, no error reaches the handler (the fixture's reporter throws).
    rawExec(QStringLiteral("DROP TABLE \"groups\""));
    cleanup_groups(*db);
    // Dropped only now, so that cleanup_groups above met a missing groups table while users was
    // still there.
    rawExec(QStringLiteral("DROP TABLE \"users\""));
    check_full_names(*db);
    SUCCEED();
}

ZL_DB_ENGINES(GroupCleanupTest);

}  // namespace
