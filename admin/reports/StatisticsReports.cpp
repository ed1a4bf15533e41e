/*
 * Turns the finished messages of a period into one set of delivery figures and prints them. Each
 * report function builds a StatRun on the stack, writes the title and the scope line, calls Member
 * for the chosen members and ends with Sections. Member lets the database do the adding and folds
 * its one result row into the figures the run holds, so several calls pool into one result.
 * Sections has to come last, because it prints what has been gathered by then. A scope without
 * members skips Member and still prints a full report of zeros.
 */
#include "admin/reports/StatisticsReports.h"

#include "admin/reports/ReportSink.h"
#include "admin/reports/ReportSql.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/text/mdlZLCommonNumbers.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <functional>

namespace zladmin::reports {

using mdlZLCommon::NumberText;
using mdlZLCommon::TwoDecimalText;

namespace {

// A wall-clock text as a moment without a zone: differences count every
// hour, DST or not.
QDateTime Wall(const QString& text) { return WallText(text); }


// The delay of a row in whole seconds on the wall clock, 0 when either
// time is missing or the zero date.
QString DelaySql(const DBObject& db)
{
    // The conditions are joined by OR and stand alone between WHEN and THEN, so they need no
    // brackets. A NULL time must be caught here: the subtraction would give NULL, and max, min and
    // sum would pass over the row while count(*) still counted it.
    const QString none = QStringLiteral("\"date_time_sent\" IS NULL OR \"date_time_requested\" IS NULL OR "
                                        "\"date_time_sent\" = '1899-12-30 00:00:00' OR "
                                        "\"date_time_requested\" = '1899-12-30 00:00:00'");
    // Both forms give whole seconds, so the figures can be read alike from either engine. A
    // message requested at 10:00:00 and sent at 10:02:05 gives 125.
    const QString diff = db.Engine() == SqlEngine::Postgres
                             // date_part gives a double; EXTRACT a numeric, much slower per row.
                             ? QStringLiteral("CAST(date_part('epoch', \"date_time_sent\" - \"date_time_requested\") AS BIGINT)")
                             : QStringLiteral("(unixepoch(\"date_time_sent\") - unixepoch(\"date_time_requested\"))");
    return QStringLiteral("CASE WHEN ") + none + QStringLiteral(" THEN 0 ELSE ") + diff + QStringLiteral(" END");
}

// Running totals of one report. shortest starts at a high mark so that the first real delay
// replaces it through std::min; Sections turns an untouched mark into 0.
struct Figures {
    double total = 0, longest = 0, shortest = 99999999, delaySum = 0, successful = 0;
};

}  // namespace

// Counts the boundaries crossed, not the full units elapsed. From 23:59:00 to 00:01:00 on the next
// day gives 1 day, 1 * 24 + 0 - 23 = 1 hour, 1 * 60 + 1 - 59 = 2 minutes and 2 * 60 + 0 - 0 = 120
// seconds.
qint64 UnitSpan(const QString& start, const QString& end, int unit)
{
    const QDateTime s = Wall(start), e = Wall(end);
    // An unreadable bound counts as one unit, so the caller can divide by the result without a
    // check.
    if (!s.isValid() || !e.isValid())
        return 1;
    const qint64 days = s.date().daysTo(e.date());
    qint64 span = days;
    // Each finer unit builds on the span of the coarser one, so these steps must stay in this
    // order and a unit of 3 passes through all of them.
    if (unit >= 1)
        span = span * 24 + e.time().hour() - s.time().hour();
    if (unit >= 2)
        span = span * 60 + e.time().minute() - s.time().minute();
    if (unit >= 3)
        span = span * 60 + e.time().second() - s.time().second();
    // Equal bounds, reversed bounds and a period inside one unit all give 1. A report from 08:00
    // to 17:00 of one day thus shows its whole total as the rate per day.
    return span < 1 ? 1 : span;
}

// Splits a delay into minutes and the seconds left over: 125 gives 2 and 125 - 60 * 2 = 5. A
// message sent before its requested time has a negative delay, and then both parts carry the sign:
// -90 gives -1 and -30.
QString ClockText(double t)
{
    // Whole minutes: t rounded half to even, the quotient cut towards zero.
    const double whole = std::nearbyint(t);
    const double m = std::trunc(whole / 60);
    return NumberText(m) + QStringLiteral("(min) ") + NumberText(t - 60 * m) + QStringLiteral("(sec)");
}

namespace {

// One report from title to last figure. It keeps references only, so the request, the connection
// and the sink must outlive it, and a new report needs a new StatRun because the figures are never
// reset.
class StatRun {
public:
    StatRun(const ReportRequest& r, DBObject& db, ReportSink& out) : r_(r), db_(db), out_(out) {}

    void Title(const QString& words)
    {
        // The title shows the date and time texts of the request, while the query and the rates
        // work with r_.start and r_.end.
        out_.Title(words + r_.startDate + QLatin1Char(' ') + r_.startTime + QStringLiteral(" to ") + r_.endDate +
                   QLatin1Char(' ') + r_.endTime);
    }

    void ScopeLine(const QString& line)
    {
        // Each line of these reports goes out twice, once through TextLine and once through Row. A
        // change of wording has to be made in both calls.
        out_.TextLine({line});
        out_.TextLine({QString()});
        out_.Row({QStringLiteral("#0#") + line});
        out_.Row({QStringLiteral("#0# ")});
    }

    // Counts the completed rows of one member in the period. The engine sums
    // them: the five figures are the same whether the rows are counted here
    // or there, and no row crosses the connection.
    void Member(const QString& scope, const QVariantList& scopeParams)
    {
        // The values are bound by position, so they are added in the order in which their marks
        // appear in the statement: scope first, then the two bounds, then the server.
        QVariantList params = scopeParams;
        QString where;
        // An empty scope means every message. Any other scope is followed by AND, which binds
        // tighter than OR, so a caller that joins conditions with OR must put brackets around the
        // whole.
        if (!scope.isEmpty())
            where += scope + QStringLiteral(" AND ");
        where += QStringLiteral("\"sent\" =") + mdlDatabase::SqlTrue() +
                 QStringLiteral("AND \"date_time_requested\" >= ? AND \"date_time_requested\" <= ?");
        // Both bounds are inclusive and test the requested time, so a message requested inside the
        // period counts even when it was sent after the end. A row without a requested time fails
        // the comparison and is left out.
        params << r_.start << r_.end;
        // 1 keeps the messages without an error and 2 those with one; any other value keeps both.
        if (r_.status == 1)
            where += QStringLiteral(" AND \"error\" =") + mdlDatabase::SqlFalse();
        else if (r_.status == 2)
            where += QStringLiteral(" AND \"error\" =") + mdlDatabase::SqlTrue();
        // An empty server and "(ALL)" both leave the server out of the condition.
        if (!r_.server.isEmpty() && r_.server != QLatin1String("(ALL)")) {
            where += QStringLiteral(" AND ") + ExactText(db_, QStringLiteral("\"server\"")) + QStringLiteral(" = ?");
            params << r_.server;
        }
        // The inner query gives each row its delay and a 1 or 0 for success, the outer one adds
        // them up. The fields are read by position below, so the order of the five outer columns
        // must not change.
        auto rs = db_.OpenRecordset(QStringLiteral("SELECT count(*) AS \"n\", max(\"d\") AS \"hi\", min(\"d\") AS \"lo\", "
                                                   "sum(\"d\") AS \"sum\", sum(\"ok\") AS \"ok\" FROM (SELECT ") +
                                        DelaySql(db_) + QStringLiteral(" AS \"d\", CASE WHEN \"error\" =") +
                                        mdlDatabase::SqlFalse() +
                                        QStringLiteral("THEN 1 ELSE 0 END AS \"ok\" FROM \"messages\" WHERE ") + where +
                                        QStringLiteral(") AS \"x\""),
                                    8, true, true, -1, params);
        out_.Pump();
        if (rs->Eof())
            return;
        const double n = rs->Fields(0).toCDbl().value_or(0);
        // Without matching rows the query still returns a row, with a count of 0 and NULL for the
        // rest. Going on would read the NULL minimum as 0 and pull the shortest delay of the other
        // members down to 0.
        if (n <= 0)
            return;
        // Sums are pooled rather than averages, so each message weighs the same. Two messages with
        // 10 seconds together and one with 50 give 60 / 3 = 20, not the mean of 5 and 50.
        f_.total += n;
        f_.longest = std::max(f_.longest, rs->Fields(1).toCDbl().value_or(0));
        f_.shortest = std::min(f_.shortest, rs->Fields(2).toCDbl().value_or(0));
        f_.delaySum += rs->Fields(3).toCDbl().value_or(0);
        f_.successful += rs->Fields(4).toCDbl().value_or(0);
    }

    void Sections(const QString& totalLabel)
    {
        // The starting mark is still there when no Member call found a row; it must not be printed
        // as a delay.
        if (f_.shortest == 99999999)
            f_.shortest = 0;
        const bool file = out_.ToFile();
        auto heading = [&](const QString& text) {
            out_.TextLine({text});
            out_.Row({QStringLiteral("#0#") + text}, true);
        };
        // The value comes in two forms because TextLine takes label and value as separate columns,
        // while Row gets them joined in one cell. Some figures are written with different
        // precision in the two.
        auto figure = [&](const QString& label, const QString& fileValue, const QString& cell) {
            out_.TextLine({label, fileValue});
            out_.Row({QStringLiteral("#500#") + label + cell});
        };
        auto blank = [&] {
            out_.TextLine({QString()});
            out_.Row({QStringLiteral(" ")});
        };
        heading(QStringLiteral("Throughput"));
        const char* units[] = {"Messages per day:", "Messages per hour:", "Messages per minute:", "Messages per second:"};
        for (int unit = 0; unit < 4; ++unit) {
            // The divisor is the length of the requested period, not the time between the first
            // and last message. For 48 messages from midnight to midnight two days later this
            // gives 48 / 2 = 24 per day and 48 / 48 = 1 per hour.
            const QString rate = TwoDecimalText(f_.total / double(UnitSpan(r_.start, r_.end, unit)));
            figure(QLatin1String(units[unit]), rate, QLatin1Char(' ') + rate);
        }
        blank();
        heading(QStringLiteral("Timing"));
        figure(QStringLiteral("Longest Delivery Time:"), ClockText(f_.longest), ClockText(f_.longest));
        figure(QStringLiteral("Shortest Delivery Time:"), ClockText(f_.shortest), ClockText(f_.shortest));
        // Guards the division: a run without messages prints fixed zeros instead.
        if (f_.total > 0) {
            const double a = f_.delaySum / f_.total;
            const double m = std::floor(a / 60);
            const QString head = NumberText(m) + QStringLiteral("(min) ");
            // The two forms differ in the seconds: an average of 125.5 has 2 minutes, and the
            // first form cuts the remaining 5.5 to 5 while the second keeps the fraction.
            figure(QStringLiteral("Average Delivery Time:"), head + NumberText(std::floor(a - 60 * m)) + QStringLiteral("(sec)"),
                   head + TwoDecimalText(a - 60 * m) + QStringLiteral("(sec)"));
        } else {
            out_.TextLine({QStringLiteral("Average Delliver Time: 0(min) 0(sec)")});
            out_.Row({QStringLiteral("#500#Average Delliver Time: 0(min) 0(sec)")});
        }
        blank();
        heading(QStringLiteral("Delivery Results"));
        figure(totalLabel, NumberText(f_.total), NumberText(f_.total));
        // With a status filter the total already holds only one kind of message, so the split into
        // successful and failed and the failure rate are left out.
        if (r_.status != 0)
            return;
        figure(QStringLiteral("Successful:"), NumberText(f_.successful), NumberText(f_.successful));
        figure(QStringLiteral("Failed:"), NumberText(f_.total - f_.successful), NumberText(f_.total - f_.successful));
        if (f_.total > 0) {
            // With 8 messages, 6 of them successful, this is 2 / 8 * 100 = 25. The counts are
            // whole, so the floor changes nothing.
            const double rate = std::floor(f_.total - f_.successful) / f_.total * 100;
            figure(QStringLiteral("Failure Rate:"), NumberText(rate) + QLatin1Char('%'), TwoDecimalText(rate) + QLatin1Char('%'));
        } else {
            out_.TextLine({QStringLiteral("Failure Rate:"), QStringLiteral("0")});
            out_.Row({QStringLiteral("#500#failure Rate: 0")});
        }
        (void)file;
    }

    const ReportRequest& r_;
    DBObject& db_;
    ReportSink& out_;

private:
    Figures f_;
};

// A list scope: "(ALL)" or the selected texts; the member keys.
QString ListScope(const ReportRequest& r, const QString& allWords)
{
    QStringList chosen;
    for (const ReportItem& i : r.items)
        if (i.selected)
            chosen << i.text;
    // With "(ALL)" taken, the fixed words stand in for the list of names, whatever else is
    // selected.
    return r.all ? allWords : chosen.join(QStringLiteral(", "));
}

// The two arrays run in parallel and are indexed by the box number, so an entry must be added or
// moved in both. The conditions do not overlap, so no message counts twice; stations 3, 7, 8 and 9
// belong to none of them.
const char* const kInterfaceNames[] = {"Admin", "Client", "RizEdavi", "RovErid", "DazAzuzaz", "VedEzo", "ZovEra"};
const char* const kInterfaceScopes[] = {"\"station\" = 0", "\"station\" > 9", "\"station\" = 1", "\"station\" = 2",
                                        "\"station\" = 6", "\"station\" = 5", "\"station\" = 4"};

}  // namespace

// The members of a scope in one condition: every row belongs to one member
// at most, so one query over all of them gives the pooled figures.
QString AnyOf(const QString& column, int count)
{
    // A count of 3 gives column IN (?, ?, ?). A count of 0 would leave the brackets empty, which
    // PostgreSQL rejects, so the caller checks for an empty choice first.
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return column + QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

void CarrierStatisticsReport(const ReportRequest& request, DBObject& db, ReportSink& out)
{
    StatRun run(request, db, out);
    run.Title(QStringLiteral("Carrier Statistics Report - "));
    run.ScopeLine(QStringLiteral("Report for carriers: ") + ListScope(request, QStringLiteral("all carriers")));
    const QStringList keys = request.Taken();
    QVariantList params;
    for (const QString& k : keys)
        params << k;
    if (!keys.isEmpty())
        run.Member(AnyOf(QStringLiteral("\"carrier\""), keys.size()), params);
    run.Sections(QStringLiteral("Total messages"));
}

void ConnectorStatisticsReport(const ReportRequest& request, DBObject& db, ReportSink& out)
{
    StatRun run(request, db, out);
    run.Title(QStringLiteral("Connector Statistics Report - "));
    QStringList names, numbers;
    // Boxes count from 0 and connectors from 1: box 0 is Connector1 and dialer 1. The numbers come
    // from integers, so they are written into the statement without marks.
    for (int box : request.boxes) {
        names << QStringLiteral("Connector%1").arg(box + 1);
        numbers << QString::number(box + 1);
    }
    run.ScopeLine(QStringLiteral("Report for connectors: ") + names.join(QStringLiteral(", ")));
    if (!numbers.isEmpty())
        run.Member(QStringLiteral("\"dialer\" IN (") + numbers.join(QStringLiteral(", ")) + QLatin1Char(')'), {});
    run.Sections(QStringLiteral("Total messages:"));
}

void InterfaceStatisticsReport(const ReportRequest& request, DBObject& db, ReportSink& out)
{
    StatRun run(request, db, out);
    run.Title(QStringLiteral("Interface Statistics Report - "));
    QStringList names, scopes;
    // The range check keeps a box number from reading past the seven entries of the arrays.
    for (int box : request.boxes)
        if (box >= 0 && box < 7) {
            names << QLatin1String(kInterfaceNames[box]);
            scopes << QLatin1Char('(') + QLatin1String(kInterfaceScopes[box]) + QLatin1Char(')');
        }
    run.ScopeLine(QStringLiteral("Report for interfaces: ") + names.join(QStringLiteral(", ")));
    // The outer brackets hold the OR chain together; without them the period and status conditions
    // in Member would bind to the last interface alone.
    if (!scopes.isEmpty())
        run.Member(QLatin1Char('(') + scopes.join(QStringLiteral(" OR ")) + QLatin1Char(')'), {});
    run.Sections(QStringLiteral("Total messages:"));
}

void RecipientStatisticsReport(const ReportRequest& request, DBObject& db, ReportSink& out)
{
    StatRun run(request, db, out);
    run.Title(QStringLiteral("Recipient Statistics Report - "));
    run.ScopeLine(QStringLiteral("Report for recipients: ") + ListScope(request, QStringLiteral("all recipients")));
    for (const QString& text : request.Taken()) {
        // An entry that begins with a bracket loses its first three characters, so "(x)Night" is
        // looked up as "Night".
        const QString name = text.startsWith(QLatin1Char('(')) ? text.mid(3) : text;
        QString key = name;
        // The entry is a full name here and must be turned into the key that the messages carry.
        // The fixed order with LIMIT 1 makes a name shared by several users resolve to the same
        // key on each run.
        if (request.fullNames) {
            auto rs = db.OpenRecordset(QStringLiteral("SELECT \"user\" FROM \"users\" WHERE \"full_name\" = ? ORDER BY ") +
                                           OrderText(db, QStringLiteral("\"user\"")) + QStringLiteral(" LIMIT 1"),
                                       8, true, true, -1, {name});
            // A full name that matches no users row counts nothing.
            if (rs->Eof())
                continue;
            key = Text(*rs, "user");
        }
        run.Member(QStringLiteral("\"user\" = ?"), {key});
    }
    run.Sections(QStringLiteral("Total messages:"));
}

namespace {

// The sender and station reports: the one text box, "(All)" for every one.
void TextScopeStatistics(const ReportRequest& request, DBObject& db, ReportSink& out, const QString& words,
                         const QString& lead, const QString& allWords,
                         const std::function<void(StatRun&)>& oneMember)
{
    StatRun run(request, db, out);
    run.Title(words);
    // The comparison is exact, and the spelling differs from the "(ALL)" of the server filter.
    const bool all = request.scope == QLatin1String("(All)");
    run.ScopeLine(lead + (all ? allWords : request.scope));
    // One call with an empty scope covers every message; oneMember is not called then.
    if (all)
        run.Member(QString(), {});
    else
        oneMember(run);
    run.Sections(QStringLiteral("Total messages"));
}

}  // namespace

void SenderStatisticsReport(const ReportRequest& request, DBObject& db, ReportSink& out)
{
    // The sender is free text and is bound as a value. The lambda may hold the request by
    // reference because it runs before this call returns.
    TextScopeStatistics(request, db, out, QStringLiteral("Sender Statistics Report - "), QStringLiteral("Report for sender: "),
                        QStringLiteral("all senders"),
                        [&](StatRun& run) { run.Member(QStringLiteral("\"frm\" = ?"), {request.scope}); });
}

void StationStatisticsReport(const ReportRequest& request, DBObject& db, ReportSink& out)
{
    // Only the number reaches the statement; the dialog refused other text.
    TextScopeStatistics(request, db, out, QStringLiteral("Station Statistics Report - "),
                        QStringLiteral("Report for station: "), QStringLiteral("all stations"), [&](StatRun& run) {
                            // Blanks around the number are dropped, so " 12 " selects station 12.
                            // Text that is no number would become 0 and select station 0.
                            run.Member(QStringLiteral("\"station\" = %1").arg(request.scope.trimmed().toLongLong()), {});
                        });
}

}  // namespace zladmin::reports
