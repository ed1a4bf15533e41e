/*
 * Builds reports on finished or scheduled messages, by recipient or by date, and writes them to a
 * ZlReportSink. Each report sets a title and heads, reads its rows through DBObject::ReadForward,
 * has a helper format them and ends with a grand total. The by-recipient reports run one message
 * query for each chosen entry and add up the counts; the by-date reports run a single one and drop
 * rows outside the display group in the callback. Lines go out in two forms, plain fields through
 * TextLine and marked cells through Row, so a layout change may need both.
 */
#include "client/reports/ClientReports.h"

#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/text/mdlZLCommonDates.h"
#include "shared/text/mdlZLCommonNumbers.h"
#include "shared/widgets/ZlReportDocument.h"
#include "shared/widgets/ZlReportSink.h"

#include <cmath>

namespace zlc {

namespace {

QString Text(const StreamRow& rs, const char* column) { return mdlDatabase::NzText(rs.Fields(QLatin1String(column))); }

// A null, or a value that does not convert to a date, gives empty text, so the column stays in
// place with nothing in it.
QString TimeText(const StreamRow& rs, const char* column)
{
    const VbValue v = rs.Fields(QLatin1String(column));
    const std::optional<QDateTime> dt = v.isNull() ? std::nullopt : v.toCDate();
    return dt ? mdlZLCommon::GeneralDateText(*dt) : QString();
}

QString Count(qint64 n) { return mdlZLCommon::NumberText(double(n)); }

QVariant Bind(const QDateTime& dt) { return mdlDatabase::BindValue(VbValue(dt)); }

// The text starts with AND because callers append it inside the still open outer parenthesis of
// their WHERE and close that afterwards. Any other filter value adds nothing, which lets both good
// and failed messages through.
QString StatusFilter(ReportChoice::Filter f)
{
    if (f == ReportChoice::GoodMessages)
        return QStringLiteral(" AND (\"error\" = FALSE)");
    if (f == ReportChoice::BadMessages)
        return QStringLiteral(" AND (\"error\" = TRUE)");
    return QString();
}

QString StatusText(bool error) { return error ? QStringLiteral("Failed") : QStringLiteral("Successful"); }

// Entry texts are listed as they stand, with a (G), (A) or (L) mark still on them; EntryName
// strips it only for the message and total lines.
QString RecipientsLine(const ReportChoice& c)
{
    QStringList names;
    for (const ReportEntry& e : c.entries)
        names << e.text;
    return QStringLiteral("Report for recipients: ") + (c.all ? QStringLiteral("all recipients") : names.join(QStringLiteral(", ")));
}

void SentHeads(const ReportChoice& c, ZlReportSink& out)
{
    // The field order here must match the TextLine calls in SentMessage. Details sets no Heads,
    // because its Row cells carry their own labels.
    if (c.view == ReportChoice::Details) {
        out.TextLine({QStringLiteral("Recipient"), QStringLiteral("Sender"), QStringLiteral("Message"),
                      QStringLiteral("Status"), QStringLiteral("Requested"), QStringLiteral("Sent")});
    } else {
        out.TextLine({QStringLiteral("Recipient"), QStringLiteral("Sender"), QStringLiteral("Message")});
        out.Heads({QStringLiteral("#0#Recipient"), QStringLiteral("#3000#Sender"), QStringLiteral("#6000#Message")});
    }
    out.TextLine({QString()});
}

// The lines of one finished message in the chosen view.
void SentMessage(const ReportChoice& c, const QString& name, const StreamRow& rs, ZlReportSink& out)
{
    const QString who = name + QLatin1Char(' ') + Text(rs, "pin");
    const QString frm = Text(rs, "frm"), message = Text(rs, "message");
    // The Totals view matches neither branch, so a message then shows only in the counts the
    // caller keeps.
    if (c.view == ReportChoice::Summary) {
        out.TextLine({who, frm, message});
        out.Row({QStringLiteral("#0#") + who, QStringLiteral("#3000#") + frm, QStringLiteral("#6000#") + message});
    } else if (c.view == ReportChoice::Details) {
        // An error value that does not convert counts as FALSE and prints as Successful.
        const QString status = StatusText(rs.Fields(QStringLiteral("error")).toCBool().value_or(false));
        const QString requested = TimeText(rs, "date_time_requested"), sent = TimeText(rs, "date_time_sent");
        out.TextLine({who, frm, message, status, requested, sent});
        out.Row({QStringLiteral("#0#Recipient: ") + who, QStringLiteral("#3000#Sender: ") + frm,
                 QStringLiteral("#6000#Message: ") + message});
        out.Row({QStringLiteral("#0#Status: ") + status, QStringLiteral("#2300#Requested:") + requested,
                 QStringLiteral("#6000#Sent: ") + sent});
    }
}

// Under a group's kept row: the member rows routing queued for it.
void MemberLines(DBObject& db, const QString& group, const StreamRow& groupRow, ZlReportSink& out)
{
    // Member lines exist only in the Row form, so for a file the query is skipped altogether.
    if (out.ToFile())
        return;
    // Members are found by the exact request time they share with the group's row. The caller must
    // therefore select transaction and date_time_requested; its date range already rules out a
    // null time, which would match nothing in SQL.
    const QVariant requested = mdlDatabase::BindValue(groupRow.Fields(QStringLiteral("date_time_requested")));
    // The first condition keeps the group's own row out of its member list. Neither sent nor error
    // is tested, so members of any outcome are listed, whatever filter the report uses.
    auto rs = db.OpenRecordset(QStringLiteral("SELECT \"user\", \"pin\", \"sent\", \"error\", \"date_time_sent\" FROM "
                                              "\"messages\" WHERE \"transaction\" <> ? AND \"date_time_requested\" = ? "
                                              "AND \"original_recipient\" = ?"),
                               8, true, true, -1,
                               {groupRow.Fields(QStringLiteral("transaction")).toCLng().value_or(0), requested, group});
    for (; !rs->Eof(); rs->MoveNext()) {
        // error is looked at only once sent is TRUE; until then the member is Pending.
        const bool sent = rs->Fields(QStringLiteral("sent")).toCBool().value_or(false);
        const QString status =
            sent ? StatusText(rs->Fields(QStringLiteral("error")).toCBool().value_or(false)) : QStringLiteral("Pending");
        const VbValue when = rs->Fields(QStringLiteral("date_time_sent"));
        const std::optional<QDateTime> dt = when.isNull() ? std::nullopt : when.toCDate();
        out.Row({QStringLiteral("#200#Recipient: ") + mdlDatabase::NzText(rs->Fields(QStringLiteral("user"))) +
                     QLatin1Char(' ') + mdlDatabase::NzText(rs->Fields(QStringLiteral("pin"))),
                 QStringLiteral("#3000#Status: ") + status,
                 QStringLiteral("#6000#Sent: ") + (dt ? mdlZLCommon::GeneralDateText(*dt) : QString())});
    }
}

bool InDisplayGroup(DBObject& db, const QString& user, const QString& group)
{
    // No display group means no restriction, and returning here saves a query for each message.
    if (group.isEmpty())
        return true;
    return !db.OpenRecordset(QStringLiteral("SELECT 1 FROM \"groups\" WHERE \"user\" = ? AND \"group\" = ? LIMIT 1"), 8,
                             true, true, -1, {user, group})
                ->Eof();
}

// The user key stands in when the user has no row in the table, so a message to a deleted
// recipient still prints under a name.
QString FullNameOf(DBObject& db, const QString& user)
{
    auto rs = db.OpenRecordset(QStringLiteral("SELECT \"full_name\" FROM \"users\" WHERE \"user\" = ? LIMIT 1"), 8, true,
                               true, -1, {user});
    return rs->Eof() ? user : mdlDatabase::NzText(rs->Fields(QStringLiteral("full_name")));
}

// The entry's group flag; false with found false when its key has gone.
bool EntryIsGroup(DBObject& db, const QString& key, bool& found)
{
    auto rs = db.OpenRecordset(QStringLiteral("SELECT \"group\" FROM \"users\" WHERE \"user\" = ? LIMIT 1"), 8, true,
                               true, -1, {key});
    found = !rs->Eof();
    // found is tested first so that no field is read from an empty record set.
    return found && rs->Fields(QStringLiteral("group")).toCBool().value_or(false);
}

// The total goes out through Row alone; the spacer is what adds a blank line in both forms. The
// Totals view passes spacer as false, which keeps its lines together.
void EntryTotal(const QString& name, qint64 count, bool spacer, ZlReportSink& out)
{
    out.Row({QStringLiteral("#0#") + name + QStringLiteral(" Total:") + Count(count)}, true);
    if (spacer) {
        out.Row({QStringLiteral(" ")});
        out.TextLine({QString()});
    }
}

void ScheduledMessage(const QString& name, const StreamRow& rs, ZlReportSink& out)
{
    double days = 0, hours = 0, minutes = 0;
    // A repeat_interval that is null or does not convert becomes 0 and prints as 0 days, 0 hours
    // and 0 minutes.
    RepeatFigures(rs.Fields(QStringLiteral("repeat_interval")).toCLng().value_or(0), days, hours, minutes);
    using mdlZLCommon::NumberText;
    const QString who = name + QLatin1Char(' ') + Text(rs, "pin");
    const QString requested = TimeText(rs, "date_time_requested"), stop = TimeText(rs, "repeat_stop");
    // These eight fields follow the order of ScheduledHeads; add or move one in both places.
    out.TextLine({who, Text(rs, "frm"), Text(rs, "message"), requested, NumberText(days), NumberText(hours),
                  NumberText(minutes), stop});
    out.Row({QStringLiteral("#0#Recipient: ") + who, QStringLiteral("#3100#Sender: ") + Text(rs, "frm"),
             QStringLiteral("#6000#Message: ") + Text(rs, "message")});
    out.Row({QStringLiteral("#0#Requested: ") + requested,
             QStringLiteral("#3100#Repeat Interval - Days:") + NumberText(days) + QStringLiteral("  Hours:") +
                 NumberText(hours) + QStringLiteral("  Minutes:") + NumberText(minutes),
             QStringLiteral("#7900#Repeat Stop: ") + stop});
    out.Row({QStringLiteral(" ")});
}

void ScheduledHeads(ZlReportSink& out)
{
    out.TextLine({QStringLiteral("Recipient"), QStringLiteral("Sender"), QStringLiteral("Message"),
                  QStringLiteral("Requested"), QStringLiteral("Repeat Days"), QStringLiteral("Repeat Hours"),
                  QStringLiteral("Repeat Minutes"), QStringLiteral("Repeat Stop")});
    out.TextLine({QString()});
}

void GrandTotal(qint64 total, ZlReportSink& out)
{
    out.Row({QStringLiteral("#0#Total Messages:") + Count(total)}, true);
}

// Shows the texts the caller supplies, while the queries use c.start and c.end. Nothing here
// checks that they agree, so the caller must set them together.
QString Period(const ReportChoice& c) { return c.startText + QStringLiteral(" to ") + c.endText; }

}  // namespace

// groupLabelAfter tells which end carries the mark: "Sales(G)" gives "Sales" when it is true,
// "(G)Sales" when it is false. At most one mark is removed, a mark at the other end stays, and
// spaces are not trimmed.
QString EntryName(const QString& text, bool groupLabelAfter)
{
    for (const char* mark : {"(G)", "(A)", "(L)"}) {
        if (groupLabelAfter && text.endsWith(QLatin1String(mark)))
            return text.left(text.size() - 3);
        if (!groupLabelAfter && text.startsWith(QLatin1String(mark)))
            return text.mid(3);
    }
    return text;
}

// Splits seconds into whole days, whole hours and minutes to two decimals. 93784 gives 1 day,
// leaving 7384; that gives 2 hours, leaving 184 seconds, or 3.07 minutes. Only the minutes may
// have a fraction, so leftover seconds appear there.
void RepeatFigures(qint32 seconds, double& days, double& hours, double& minutes)
{
    days = std::floor(seconds / 86400.0);
    hours = std::floor((seconds - days * 86400) / 3600.0);
    minutes = std::round((seconds - days * 86400 - hours * 3600) / 60.0 * 100) / 100;
}

void SentByRecipientReport(const ReportChoice& c, DBObject& db, ZlReportSink& out)
{
    out.Title(QStringLiteral("Sent Message Report - By Recipient - ") + Period(c));
    const QString line = RecipientsLine(c);
    out.TextLine({line});
    out.TextLine({QString()});
    // The document is used only when the output is not a file, so the ToFile test must stay in
    // front of Doc().
    if (!out.ToFile())
        out.Doc()->AddHeaderRow({QStringLiteral("#0#") + line});
    SentHeads(c, out);
    qint64 total = 0;
    for (const ReportEntry& e : c.entries) {
        const QString name = EntryName(e.text, c.groupLabelAfter);
        bool found = false;
        // The lookup serves two ends: found decides whether messages are read at all, and group
        // whether member lines may follow.
        const bool group = EntryIsGroup(db, e.key, found);
        qint64 count = 0;
        // An entry whose recipient has gone since the list was filled counts 0.
        if (found)
            db.ReadForward(QStringLiteral("SELECT \"pin\", \"frm\", \"transaction\", \"error\", \"date_time_requested\", "
                                          "\"date_time_sent\", \"message\" FROM \"messages\" WHERE ((\"user\" = ?) AND "
                                          "(\"sent\" = TRUE) AND (\"station\" = ?) AND (\"date_time_requested\" >= ?) AND "
                                          "(\"date_time_requested\" <= ?)") +
                               StatusFilter(c.filter) + QStringLiteral(") ORDER BY \"date_time_sent\""),
                           [&](const StreamRow& rs) {
                               // count takes in the messages kept for this entry only. Member
                               // lines add nothing to it, so a group message counts once however
                               // many members it reached.
                               ++count;
                               SentMessage(c, name, rs, out);
                               // Runs another query on the same db from inside the read callback,
                               // once for each group message, so large groups make the Details
                               // view slower.
                               if (group && c.view == ReportChoice::Details)
                                   MemberLines(db, e.key, rs, out);
                               out.Pump();
                           },
                           {e.key, c.station, Bind(c.start), Bind(c.end)});
        total += count;
        // An entry without messages gets a total line only when c.zero is set; the grand total is
        // the same either way.
        if (count != 0 || c.zero)
            EntryTotal(name, count, c.view != ReportChoice::Totals, out);
    }
    GrandTotal(total, out);
}

void SentByDateReport(const ReportChoice& c, DBObject& db, ZlReportSink& out)
{
    out.Title(QStringLiteral("Sent Message Report - By Date/Time - ") + Period(c));
    SentHeads(c, out);
    qint64 total = 0;
    // The entries are not consulted here: station, period and filter choose the rows, and the
    // display group narrows them afterwards.
    db.ReadForward(QStringLiteral("SELECT \"user\", \"pin\", \"frm\", \"error\", \"date_time_requested\", "
                                  "\"date_time_sent\", \"message\" FROM \"messages\" WHERE ((\"sent\" = TRUE) AND "
                                  "(\"station\" = ?) AND (\"date_time_requested\" >= ?) AND (\"date_time_requested\" <= ?)") +
                       StatusFilter(c.filter) + QStringLiteral(") ORDER BY \"date_time_sent\""),
                   [&](const StreamRow& rs) {
                       const QString user = Text(rs, "user");
                       // The return skips this row only and the read goes on. It stands before
                       // ++total so that the total covers just the messages shown.
                       if (!InDisplayGroup(db, user, c.displayGroup))
                           return;
                       ++total;
                       // The name is looked up for each row, as there is no entry text to take it
                       // from. Group members are not listed in this report.
                       SentMessage(c, FullNameOf(db, user), rs, out);
                       out.Pump();
                   },
                   {c.station, Bind(c.start), Bind(c.end)});
    GrandTotal(total, out);
}

void ScheduledByRecipientReport(const ReportChoice& c, DBObject& db, ZlReportSink& out)
{
    out.Title(QStringLiteral("Scheduled Message Report - By Recipient - ") + mdlZLCommon::GeneralDateText(c.now));
    const QString line = RecipientsLine(c);
    out.TextLine({line});
    out.TextLine({QString()});
    if (!out.ToFile())
        out.Doc()->AddHeaderRow({QStringLiteral("#0#") + line});
    ScheduledHeads(out);
    qint64 total = 0;
    for (const ReportEntry& e : c.entries) {
        const QString name = EntryName(e.text, c.groupLabelAfter);
        qint64 count = 0;
        // No period or filter applies: whatever is still unscheduled for this user and station is
        // listed, and the title carries c.now instead of a date range.
        db.ReadForward(QStringLiteral("SELECT \"pin\", \"frm\", \"repeat_interval\", \"repeat_stop\", "
                                      "\"date_time_requested\", \"message\" FROM \"messages\" WHERE ((\"user\" = ?) AND "
                                      "(\"scheduled\" = FALSE) AND (\"station\" = ?)) ORDER BY \"date_time_sent\""),
                       [&](const StreamRow& rs) {
                           ++count;
                           ScheduledMessage(name, rs, out);
                           out.Pump();
                       },
                       {e.key, c.station});
        total += count;
        // Entries with nothing scheduled leave no line at all; c.zero is not consulted here.
        if (count == 0)
            continue;
        out.Row({QStringLiteral("#0#") + name + QStringLiteral(" Total:") + Count(count)}, true);
        out.Row({QStringLiteral(" ")});
        out.TextLine({QString()});
    }
    GrandTotal(total, out);
}

void ScheduledByDateReport(const ReportChoice& c, DBObject& db, ZlReportSink& out)
{
    out.Title(QStringLiteral("Scheduled Message Report - By Date/Time - ") + mdlZLCommon::GeneralDateText(c.now));
    ScheduledHeads(out);
    qint64 total = 0;
    db.ReadForward(QStringLiteral("SELECT \"user\", \"pin\", \"frm\", \"repeat_interval\", \"repeat_stop\", "
                                  "\"date_time_requested\", \"message\" FROM \"messages\" WHERE ((\"scheduled\" = FALSE) "
                                  "AND (\"station\" = ?)) ORDER BY \"date_time_sent\""),
                   [&](const StreamRow& rs) {
                       const QString user = Text(rs, "user");
                       // As in SentByDateReport, a row outside the display group is neither
                       // printed nor counted.
                       if (!InDisplayGroup(db, user, c.displayGroup))
                           return;
                       ++total;
                       ScheduledMessage(FullNameOf(db, user), rs, out);
                       out.Pump();
                   },
                   {c.station});
    GrandTotal(total, out);
}

}  // namespace zlc
