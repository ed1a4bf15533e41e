// NULL repair of the shared tables on both engines: the replacement values
// that differ from their kind's rule, one log line per repaired list, no
// work on a table without NULLs, a missing column skipping only its list,
// and every list matching the created schema. The clock stamp is here too.
#include "SchedDbTest.h"

#include "scheduler/ClockHeartbeat.h"
#include "scheduler/NullRepair.h"

namespace {

// Fixture for both suites below, since ClockHeartbeatTest is an alias of it. It adds one log
// filter to what SchedDbTest provides.
class NullRepairTest : public SchedDbTest {
protected:
    // Keeps the repair lines in log order and keeps duplicates, so comparing the result with a
    // list checks how often and in which order the tables were repaired.
    QStringList nullLines()
    {
        QStringList out;
        for (const QString& l : ownLines())
            if (l.startsWith(QLatin1String("Null values found in ")))
                out << l;
        return out;
    }
};

TEST_P(NullRepairTest, CreatedSchemaHasEveryListedColumn)
{
    // A list naming a column the schema lacks fails and leaves the layer's
    // warnings and its statement: on the created schema none does.
    zlsched::remove_nulls(*db);
    // The repair is judged by its log here: a list that failed would show up as one of these two
    // prefixes, and the failing line is printed with the assertion.
    for (const QString& l : ownLines()) {
        EXPECT_FALSE(l.startsWith(QLatin1String("Warning - "))) << l.toStdString();
        EXPECT_FALSE(l.startsWith(QLatin1String("SQL: "))) << l.toStdString();
    }
}

TEST_P(NullRepairTest, ReplacementValuesTable)
{
    // Both settings lists run on the created schema.
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_length\" = NULL, \"dbversion\" = NULL, "
                           "\"dazazuzaz_record_end_pattern\" = NULL, "
                           "\"rizedavi_record_end_pattern\" = NULL, \"rizedavi_ascii_delimiter\" = NULL"));
    // Two NULL columns in one list still give a single control line in the log expected below.
    rawExec(QStringLiteral("UPDATE \"control\" SET \"zephlink_time\" = NULL, \"tempdata1\" = NULL"));
    // Clearing the number of row 16 lets the later count of rows numbered 17 prove that the
    // replacement is 17 and not the old value.
    rawExec(QStringLiteral("UPDATE \"dialers\" SET \"num\" = NULL WHERE \"num\" = 16"));
    rawExec(QStringLiteral("INSERT INTO \"messages\" (\"message\", \"priority\", \"last_try\") VALUES ('m', NULL, "
                           "NULL)"));
    // emailto is filled on purpose: the repair must replace the NULLs beside it and leave this
    // value alone.
    rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"maxchars\", \"priority\", \"emailto\") VALUES ('u', "
                           "NULL, NULL, 'keep@example.com')"));
    // maxchars is NULL here and in users, but the expected values differ, 160 for a carrier and 0
    // for a user, so the replacement belongs to the table's list and not to the column name.
    rawExec(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"maxchars\", \"dial_type\", \"priority\") VALUES "
                           "('c', NULL, NULL, NULL)"));
    rawExec(QStringLiteral("INSERT INTO \"security\" (\"username\", \"station\") VALUES ('s', NULL)"));
    // Must be read before the repair, as it is the lower bound for the stamp the repair writes
    // into zephlink_time.
    const QString before = dt(mdlDatabase::NowCorrected());

    zlsched::remove_nulls(*db);

    // Each query yields one value to compare as text. The expected "\\013" is four characters, a
    // backslash and three digits, not a control character.
    struct Row {
        QString query;
        QString expected;
    } rows[] = {
        {QStringLiteral("SELECT \"log_length\" FROM \"settings\""), QStringLiteral("100000")},
        {QStringLiteral("SELECT \"dbversion\" FROM \"settings\""), QStringLiteral("1000")},
        {QStringLiteral("SELECT \"dazazuzaz_record_end_pattern\" FROM \"settings\""), QStringLiteral("\\013")},
        {QStringLiteral("SELECT \"rizedavi_record_end_pattern\" FROM \"settings\""), QStringLiteral("~")},
        {QStringLiteral("SELECT \"rizedavi_ascii_delimiter\" FROM \"settings\""), QStringLiteral("\\")},
        {QStringLiteral("SELECT \"tempdata1\" FROM \"control\""), QString()},
        {QStringLiteral("SELECT COUNT(*) FROM \"dialers\" WHERE \"num\" = 17"), QStringLiteral("1")},
        {QStringLiteral("SELECT \"priority\" FROM \"messages\" WHERE \"message\" = 'm'"), QStringLiteral("0")},
        {QStringLiteral("SELECT \"maxchars\" FROM \"users\" WHERE \"user\" = 'u'"), QStringLiteral("0")},
        {QStringLiteral("SELECT \"priority\" FROM \"users\" WHERE \"user\" = 'u'"), QStringLiteral("0")},
        {QStringLiteral("SELECT \"emailto\" FROM \"users\" WHERE \"user\" = 'u'"), QStringLiteral("keep@example.com")},
        {QStringLiteral("SELECT \"maxchars\" FROM \"carriers\" WHERE \"carrier\" = 'c'"), QStringLiteral("160")},
        {QStringLiteral("SELECT \"dial_type\" FROM \"carriers\" WHERE \"carrier\" = 'c'"), QStringLiteral("eml")},
        {QStringLiteral("SELECT \"priority\" FROM \"carriers\" WHERE \"carrier\" = 'c'"), QStringLiteral("0")},
        {QStringLiteral("SELECT \"station\" FROM \"security\" WHERE \"username\" = 's'"), QStringLiteral("10")},
    };
    for (const Row& r : rows)
        EXPECT_EQ(rawValue(r.query), r.expected) << r.query.toStdString();
    // A clock value can't be matched exactly, so the column is first shown to be filled and then
    // compared with the time taken before the repair.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"control\" WHERE \"zephlink_time\" IS NULL")),
              QStringLiteral("0"));
    EXPECT_GE(value(QStringLiteral("SELECT \"zephlink_time\" FROM \"control\"")), before);
    // The clock is read again after the repair, so a stamp written during it can't be later than
    // this bound.
    EXPECT_LE(value(QStringLiteral("SELECT \"last_try\" FROM \"messages\" WHERE \"message\" = 'm'")),
              dt(mdlDatabase::NowCorrected()));

    // Both settings lists had a NULL: the settings line twice, in table order.
    EXPECT_EQ(nullLines(),
              (QStringList{QStringLiteral("Null values found in settings table, fixing..."),
                           QStringLiteral("Null values found in settings table, fixing..."),
                           QStringLiteral("Null values found in control table, fixing..."),
                           QStringLiteral("Null values found in messages table, fixing..."),
                           QStringLiteral("Null values found in users table, fixing..."),
                           QStringLiteral("Null values found in carriers table, fixing..."),
                           QStringLiteral("Null values found in dialers table, fixing..."),
                           QStringLiteral("Null values found in security table, fixing...")}));

    // Nothing left: a second run logs and writes nothing.
    mdlZLErrorLogging::OwnLogQueue().clear();
    zlsched::remove_nulls(*db);
    // Checks the whole log, not just the repair lines, so a warning from the second run would fail
    // as well.
    EXPECT_TRUE(ownLines().isEmpty());
}

// Messages is repaired before users and carriers, as the log order in the test above shows, so
// breaking its list proves that the run carries on past a failure.
TEST_P(NullRepairTest, MissingColumnSkipsOnlyItsList)
{
    rawExec(QStringLiteral("ALTER TABLE \"messages\" DROP COLUMN \"frm\""));
    rawExec(QStringLiteral("INSERT INTO \"messages\" (\"message\", \"priority\") VALUES ('m', NULL)"));
    rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"priority\") VALUES ('u', NULL)"));
    rawExec(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"priority\") VALUES ('c', NULL)"));
    zlsched::remove_nulls(*db);
    // The priority column still exists, yet its NULL stays: one missing column makes the repair
    // skip the whole list, not just that column.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"priority\" IS NULL")),
              QStringLiteral("1"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"priority\" FROM \"users\" WHERE \"user\" = 'u'")), QStringLiteral("0"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"priority\" FROM \"carriers\" WHERE \"carrier\" = 'c'")),
              QStringLiteral("0"));
    // The skipped list leaves no repair line, although its table does hold a NULL.
    EXPECT_EQ(nullLines(), (QStringList{QStringLiteral("Null values found in users table, fixing..."),
                                        QStringLiteral("Null values found in carriers table, fixing...")}));
}

// Entries are numbered from 1 in the order they were added, and Add returns 1 for the first.
// GetValue gives text in SQL form: the number 17 stays bare, while the string eml comes back in
// single quotes.
TEST_P(NullRepairTest, NullCheckListValues)
{
    NullCheckList l;
    l.TableName = QStringLiteral("t");
    EXPECT_EQ(l.Add(QStringLiteral("n"), VbValue(qint32(17))), 1);
    l.Add(QStringLiteral("s"), VbValue(QStringLiteral("eml")));
    l.Add(QStringLiteral("d"), VbValue(QDateTime(QDate(2024, 5, 17), QTime(8, 0, 0))));
    l.Add(QStringLiteral("b"), VbValue(true));
    EXPECT_EQ(l.Count(), 4);
    EXPECT_EQ(l.GetValue(1), QStringLiteral("17"));
    EXPECT_EQ(l.GetValue(2), QStringLiteral("'eml'"));
    // Only the timestamp text is checked, not the delimiters around it.
    EXPECT_TRUE(l.GetValue(3).contains(QStringLiteral("2024-05-17 08:00:00"))) << l.GetValue(3).toStdString();
    EXPECT_EQ(l.GetValue(4), QStringLiteral("True"));
    EXPECT_EQ(l.GetType(2), 8);
    EXPECT_EQ(l.GetType(3), 7);
    EXPECT_EQ(l.GetName(4), QStringLiteral("b"));
    // Clear drops the table name along with the entries, so a reused list needs TableName set
    // again.
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_TRUE(l.TableName.isEmpty());
}

using ClockHeartbeatTest = NullRepairTest;

TEST_P(ClockHeartbeatTest, StampOnlyWhileEnabled)
{
    // An old, fixed stamp makes any write by the disabled call visible.
    rawExec(QStringLiteral("UPDATE \"control\" SET \"zephlink_time\" = '2001-02-03 04:05:06'"));
    // Starts from a nonzero count to show that the call resets ErrorCount even when it is disabled
    // and writes no stamp.
    ctx().ErrorCount = 7;
    EXPECT_FALSE(zlsched::ClockHeartbeat(false, *db));
    EXPECT_EQ(ctx().ErrorCount, 0);
    EXPECT_EQ(value(QStringLiteral("SELECT \"zephlink_time\" FROM \"control\"")), QStringLiteral("2001-02-03 04:05:06"));

    // The corrected clock, here a server two minutes ahead.
    ctx().ServerTimeOffset = 120.0 / 86400.0;
    // The offset is a fraction of a day, 120 / 86400 for two minutes, and has to be set before
    // this reading so that both sides of the comparison include it.
    const QString expectedFrom = dt(mdlDatabase::NowCorrected());
    EXPECT_TRUE(zlsched::ClockHeartbeat(true, *db));
    const QString stamp = value(QStringLiteral("SELECT \"zephlink_time\" FROM \"control\""));
    EXPECT_GE(stamp, expectedFrom);
    // The stamp should lie about 120 seconds ahead of the local clock. Asking for more than 100
    // leaves some 20 seconds of slack, while an uncorrected stamp would still fail.
    EXPECT_GT(stamp, dt(QDateTime::currentDateTime().addSecs(100)));

    // A failing write is skipped: no error reaches the handler.
    rawExec(QStringLiteral("ALTER TABLE \"control\" RENAME TO \"control_away\""));
    // With the table renamed the update has no target, and the call reports this by returning
    // false even though it is enabled.
    EXPECT_FALSE(zlsched::ClockHeartbeat(true, *db));
    rawExec(QStringLiteral("ALTER TABLE \"control_away\" RENAME TO \"control\""));
}

// Each suite name needs its own instantiation, the alias included, because a TEST_P body runs only
// for the parameters given to its suite.
ZL_DB_ENGINES(NullRepairTest);
ZL_DB_ENGINES(ClockHeartbeatTest);

}  // namespace
