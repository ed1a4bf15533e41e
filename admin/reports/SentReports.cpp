/*
 * Writes the sent and pending message reports, by carrier, connector, interface, recipient, sender
 * or station or as a plain list, to the sink's preview or file. Each entry point sets up a
 * SentRun, writes title and heads, then streams message rows through Read, which hands them as Msg
 * values to Emit. Conditions supplies the shared WHERE text and appends its bound values, so
 * callers must bind their own earlier values first. Section reports run entry by entry and add
 * each count to the grand total at the entry's end; sender, station and all-recipient reports cut
 * one sorted query into blocks instead.
 */
#include "admin/reports/SentReports.h"

#include "admin/reports/ReportSink.h"
#include "admin/reports/ReportSql.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/text/mdlZLCommonDates.h"
#include "shared/text/mdlZLCommonNumbers.h"
#include "shared/text/ZlText.h"

#include <QHash>

#include <cmath>
#include <functional>
#include <optional>

namespace zladmin::reports {

using mdlZLCommon::NumberText;
using mdlZLCommon::TrimmedNumberText;

// Maps a station number to the interface name Emit shows. Numbers without a name of their own take
// the default, where NumberText brings the leading space: 3 gives "Station 3" and 12 gives
// "Station 12".
QString InterfaceName(qint64 station)
{
    switch (station) {
    case 0:
        return QStringLiteral("Admin");
    case 1:
        return QStringLiteral("RizEdavi");
    case 2:
        return QStringLiteral("RovErid");
    case 4:
        return QStringLiteral("ZovEra");
    case 5:
        return QStringLiteral("VedEzo");
    case 6:
        return QStringLiteral("DazAzuzaz");
    case 7:
        return QStringLiteral("GSMReply");
    default:
        return QStringLiteral("Station") + NumberText(double(station));
    }
}

namespace {

// One message row as the frame reads it.
struct Msg {
    // These stay VbValue rather than QString so that a Null column can still reach the file line
    // as Null.
    VbValue user, pin, frm, login, computer, original, server, requested, sentAt, stop;
    QString text;
    bool sent = false, error = false;
    qint64 station = 0, transaction = 0;
    // In seconds: RepeatSplit divides it by 86400 and 3600.
    double repeat = 0;
    QString carrier;
};

// The columns of a message query, found once per query.
struct Columns {
    // Positions hold only for rows of the query they were looked up in, which is why Read builds a
    // new set for each query from its first row.
    int user, pin, frm, login, computer, original, server, requested, sentAt, stop, message, sent, error, station,
        transaction, repeat, carrier;
    explicit Columns(const StreamRow& row)
    {
        auto at = [&](const char* n) { return row.IndexOf(QLatin1String(n)); };
        user = at("user");
        pin = at("pin");
        frm = at("frm");
        login = at("creator_name");
        computer = at("creator_machine");
        original = at("original_recipient");
        server = at("server");
        // The three zl_ names are the text copies of the times that Read adds to the select list,
        // so ReadMsg only suits rows of a query that went through Read.
        requested = at("zl_requested");
        sentAt = at("zl_sent");
        stop = at("zl_stop");
        message = at("message");
        sent = at("sent");
        error = at("error");
        station = at("station");
        transaction = at("transaction");
        repeat = at("repeat_interval");
        carrier = at("carrier");
    }
};

// Builds one Msg from a row and the positions found for the same query. A Null message reads as
// empty text and a Null station, transaction or repeat interval as 0, so a message with a Null
// station shows as "Admin".
Msg ReadMsg(const StreamRow& row, const Columns& c)
{
    // The engine's values as they come: texts need no conversion, and the
    // times come as their stored text (no local-time reading).
    Msg m;
    auto text = [&](int i) {
        const QVariant x = row.Value(i);
        return x.isNull() ? VbValue::Null() : VbValue(x.toString());
    };
    // A yes/no column may arrive as a real bool or as a whole number, depending on the engine;
    // both are accepted, any nonzero number is true and Null is false.
    auto flag = [&](int i) {
        const QVariant x = row.Value(i);
        return !x.isNull() && (x.metaType().id() == QMetaType::Bool ? x.toBool() : x.toLongLong() != 0);
    };
    m.user = text(c.user);
    m.pin = text(c.pin);
    m.frm = text(c.frm);
    m.login = text(c.login);
    m.computer = text(c.computer);
    m.original = text(c.original);
    m.server = text(c.server);
    m.requested = WallTime(row.Value(c.requested));
    m.sentAt = WallTime(row.Value(c.sentAt));
    m.stop = WallTime(row.Value(c.stop));
    m.text = row.Value(c.message).toString();
    m.sent = flag(c.sent);
    m.error = flag(c.error);
    m.station = row.Value(c.station).toLongLong();
    m.transaction = row.Value(c.transaction).toLongLong();
    m.repeat = row.Value(c.repeat).toDouble();
    m.carrier = row.Value(c.carrier).toString();
    return m;
}

// The sent flag decides first: an unsent message reads "Pending" even when its error flag is set,
// and the error flag only tells "Failed" from "Successful" once it is sent.
QString StatusText(bool sent, bool error)
{
    if (!sent)
        return QStringLiteral("Pending");
    return error ? QStringLiteral("Failed") : QStringLiteral("Successful");
}

// The file's form of a time. Null and empty both become Null, so the item stays empty rather than
// showing a default date.
VbValue DateItem(const VbValue& v)
{
    if (v.isNull() || v.isEmpty())
        return VbValue::Null();
    // A value that does not read as a date is passed on as its own text instead of being dropped.
    const auto d = v.toCDate();
    return d ? VbValue(mdlZLCommon::GeneralDateText(*d)) : VbValue(v.toText());
}

QString DateCell(const VbValue& v) { return DateItem(v).toText(); }

// A stored time as the schema's text, to bind it back unchanged.
QString SchemaDate(const VbValue& v)
{
    // Whole seconds are the finest part kept. GroupLines compares the result with
    // date_time_requested for equality, so a change of format would stop the group's lines from
    // being found.
    const auto d = v.isNull() ? std::nullopt : v.toCDate();
    return d ? d->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// Fixed text joined with a column: Null as a whole when the column is.
VbValue Joined(const QString& head, const VbValue& v)
{
    // For example "Ann " with pin "160" gives "Ann 160"; with a Null pin the name goes too and the
    // whole item is Null.
    return v.isNull() ? VbValue::Null() : VbValue(head + v.toText());
}

struct Split {
    double days, hours, minutes;
};

// Splits a repeat interval in seconds into whole days, whole hours and the remaining minutes.
// 93790 gives 1 day (7390 left), 2 hours (190 left) and 190 / 60 = 3.17 minutes.
Split RepeatSplit(double interval)
{
    Split s;
    s.days = std::floor(interval / 86400);
    s.hours = std::floor((interval - s.days * 86400) / 3600);
    const double minutes = (interval - s.days * 86400 - s.hours * 3600) / 60;
    // Minutes carry the leftover seconds as a fraction, rounded to two decimals; 100 seconds show
    // as 1.67.
    s.minutes = std::round(minutes * 100) / 100;
    return s;
}

// The pending rule beyond "not sent": the repeating box as asked; without
// it also not routed (the sender and station reports over all); or only
// routed (the recipient report over all with Full Names).
enum class Pending { AsAsked, UnroutedOnly, RoutedOnly };

// Where a member puts its own first item of a file line.
enum class Layout { Plain, First, InterfaceFirst, SenderFirst, StationFirst };

// The order must match the items Emit puts on a detail line. Heads also depends on positions here:
// the first three are the summary columns and index 9 is "Interface".
const QStringList kDetailHeads = {
    QStringLiteral("Recipient"),     QStringLiteral("Sender"),       QStringLiteral("Message"),
    QStringLiteral("Login"),         QStringLiteral("Computer"),     QStringLiteral("Original Recipient"),
    QStringLiteral("Status"),        QStringLiteral("Requested"),    QStringLiteral("Sent"),
    QStringLiteral("Interface"),     QStringLiteral("Repeat Days"),  QStringLiteral("Repeat Hours"),
    QStringLiteral("Repeat Minutes"), QStringLiteral("Repeat Stop"), QStringLiteral("Server")};

// The state and shared steps of one report run. An entry point creates one, calls Title and Heads
// before any rows, and ends with GrandTotal; count and grand are public because the entry points
// and the block helpers step them directly.
class SentRun {
public:
    SentRun(const ReportRequest& r, DBObject& db, ReportSink& out) : r_(r), db_(db), out_(out) {}

    // Held by reference, so request, database and sink must outlive the run.
    const ReportRequest& r_;
    DBObject& db_;
    ReportSink& out_;
    // Messages in the current entry or block. EntryTotal does not clear it, BlockTotal does, so
    // callers of EntryTotal reset it before the next entry.
    qint32 count = 0;
    // Grown by EntryTotal for section reports but row by row for the sender, station and list
    // reports; doing both would count messages twice.
    qint32 grand = 0;

    // Report codes below 10 are the sent reports and all others the pending ones; title,
    // conditions and the pending rule follow from this.
    bool Sent() const { return r_.code < 10; }
    // Totals Only wins over the summary flag, so exactly one of Summary, Details and Totals holds
    // for a request.
    bool Summary() const { return r_.summary && !r_.totalsOnly; }
    bool Details() const { return !r_.summary && !r_.totalsOnly; }
    bool Totals() const { return r_.totalsOnly; }

    void Title(const QString& by)
    {
        // With "Carrier" a sent report's head reads "Sent Message Report - By Carrier - "; an
        // empty word, as the list report passes, leaves the "By" part out.
        const QString head = (Sent() ? QStringLiteral("Sent Message Report - ") : QStringLiteral("Pending Message Report - ")) +
                             (by.isEmpty() ? QString() : QStringLiteral("By ") + by + QStringLiteral(" - "));
        // A sent report names the period it covers, while a pending one has no period and names
        // the moment of the run.
        if (Sent())
            out_.Title(head + r_.startDate + QLatin1Char(' ') + r_.startTime + QStringLiteral(" to ") + r_.endDate +
                       QLatin1Char(' ') + r_.endTime);
        else
            out_.Title(TitleWithTime(head, r_.now));
    }

    void ScopeLine(const QString& line)
    {
        // Goes out twice, as file text and as a preview row, each followed by a blank line; the
        // sink receives both forms whatever the target.
        out_.TextLine({line});
        out_.TextLine({QString()});
        out_.Row({QStringLiteral("#0#") + line});
        out_.Row({QStringLiteral("#0# ")});
    }

    // The heads; firstHead is the member's own first column ("" none).
    void Heads(const QString& firstHead, Layout layout)
    {
        // Summary and Totals Only both use just the first three file heads.
        QStringList file = Details() ? kDetailHeads : kDetailHeads.mid(0, 3);
        // The interface moves to the front as firstHead, so its usual column goes. This must
        // happen before the prepend below, which would shift it to index 10; summary lines have no
        // such column to remove.
        if (layout == Layout::InterfaceFirst && Details())
            file.removeAt(9);
        // Only the file swaps sender and recipient; the preview heads below and Emit's preview
        // rows keep the recipient first.
        if (layout == Layout::SenderFirst)
            file.swapItemsAt(0, 1);
        if (!firstHead.isEmpty())
            file.prepend(firstHead);
        out_.TextLine(file);
        out_.TextLine({QString()});
        // Detail blocks name each value in its own cell, so the preview needs no column heads.
        if (Details())
            return;
        // The "#...#" prefixes must be the ones Emit puts on its summary cells, or heads and
        // values no longer line up.
        if (layout == Layout::StationFirst)
            out_.Heads({QStringLiteral("#0#Stn"), QStringLiteral("#500#Recipient"), QStringLiteral("#3500#Sender"),
                        QStringLiteral("#6000#Message")});
        else
            out_.Heads({QStringLiteral("#0#Recipient"), QStringLiteral("#3000#Sender"), QStringLiteral("#6000#Message")});
    }

    // The WHERE pieces after a member's own condition: sent and the period,
    // or not sent (with the repeating rule), the result filter, the server.
    QString Conditions(QVariantList& params, Pending pending = Pending::AsAsked) const
    {
        // The returned text starts with a space and has no leading AND, so a caller ends its own
        // condition with "AND" or "WHERE" directly before it. Values are appended in the order of
        // their marks: start, end, then server.
        QString sql;
        if (Sent()) {
            // Both ends of the period are included, and it is tested on the time of request, not
            // the time of sending.
            sql = QStringLiteral(" \"sent\" =") + mdlDatabase::SqlTrue() +
                  QStringLiteral("AND \"date_time_requested\" >= ? AND \"date_time_requested\" <= ?");
            params << r_.start << r_.end;
        } else {
            sql = QStringLiteral(" \"sent\" =") + mdlDatabase::SqlFalse();
            // The cases exclude each other in this order: RoutedOnly ignores the repeating box,
            // and the box in turn replaces UnroutedOnly. With the box off and AsAsked, every
            // unsent message stays in, routed or not.
            if (pending == Pending::RoutedOnly)
                sql += QStringLiteral("AND \"scheduled\" =") + mdlDatabase::SqlTrue();
            else if (r_.repeating)
                sql += QStringLiteral("AND (\"scheduled\" =") + mdlDatabase::SqlFalse() +
                       QStringLiteral("OR \"repeat_interval\" > 0)");
            else if (pending == Pending::UnroutedOnly)
                sql += QStringLiteral("AND \"scheduled\" =") + mdlDatabase::SqlFalse();
        }
        // 1 keeps messages without an error and 2 those with one; any other status adds no filter.
        // It applies to pending reports as well, although their rows still read "Pending".
        if (r_.status == 1)
            sql += QStringLiteral(" AND \"error\" =") + mdlDatabase::SqlFalse();
        else if (r_.status == 2)
            sql += QStringLiteral(" AND \"error\" =") + mdlDatabase::SqlTrue();
        if (!r_.server.isEmpty() && r_.server != QLatin1String("(ALL)")) {
            // The exact server text: "B" is not "b".
            sql += QStringLiteral(" AND ") + ExactText(db_, QStringLiteral("\"server\"")) + QStringLiteral(" = ?");
            // Bound last because its mark stands last in the text.
            params << r_.server;
        }
        return sql;
    }

    QString OrderBy(const QString& first = QString()) const
    {
        // message_id settles ties, so messages with equal times come in the same order on each
        // run. A block report passes its block column as first, which keeps the rows of one block
        // together.
        return QStringLiteral(" ORDER BY ") + (first.isEmpty() ? QString() : first + QStringLiteral(", ")) +
               QStringLiteral("\"date_time_sent\", \"date_time_requested\", \"message_id\"");
    }

    // The shown name of a message's user: its full name with Full Names
    // (the key when it has no users row), else the key.
    QString ShownName(const QString& user)
    {
        // Without Full Names the key is shown as it is and no lookup is made.
        if (!r_.fullNames)
            return user;
        // Each user is looked up at most once per run, as the same user may own many of the
        // streamed rows.
        auto it = names_.constFind(user);
        if (it != names_.constEnd())
            return *it;
        auto rs = db_.OpenRecordset(QStringLiteral("SELECT \"full_name\" FROM \"users\" WHERE \"user\" = ? LIMIT 1"), 8,
                                    true, true, -1, {user});
        // A missing users row falls back to the key, but an existing row with a Null full name
        // shows as empty text. Both results are remembered.
        const QString name = rs->Eof() ? user : Text(*rs, "full_name");
        names_.insert(user, name);
        return name;
    }

    void Head(const QString& cell) { out_.Row({cell}, true); }

    // One message: its summary row, its detail block, or nothing.
    void Emit(const Msg& m, const QString& label, const VbValue& first, Layout layout, const QString& cont,
              const std::function<void()>& additions = {})
    {
        // Leaves before anything is built, so callers can pass each row here without asking for
        // the mode first; counting is their task.
        if (Totals())
            return;
        const QString iface = InterfaceName(m.station);
        const VbValue labelPin = Joined(label + QLatin1Char(' '), m.pin);
        // Recipient, sender and message open each file line, as in the first three heads.
        QList<VbValue> core{labelPin, m.frm, VbValue(m.text)};
        if (layout == Layout::SenderFirst)
            core.swapItemsAt(0, 1);
        // The preview gets placed cells and the file a plain line, never both for one message.
        // These cells use the Msg directly, so the SenderFirst swap above has no effect here.
        if (Summary() && out_.Doc()) {
            if (layout == Layout::StationFirst)
                out_.Row({QStringLiteral("#0#") + NumberText(double(m.station)), QStringLiteral("#500#") + labelPin.toText(),
                          QStringLiteral("#3500#") + m.frm.toText(), QStringLiteral("#6000#") + m.text});
            else
                out_.Row({QStringLiteral("#0#") + labelPin.toText(), QStringLiteral("#3000#") + m.frm.toText(),
                          QStringLiteral("#6000#") + m.text});
            return;
        }
        if (Summary()) {
            // The file's line; the preview's cells are not built for it.
            QList<VbValue> line = core;
            // StationFirst and First take the caller's value, InterfaceFirst the name worked out
            // here; the other layouts ignore first.
            if (layout == Layout::First || layout == Layout::StationFirst)
                line.prepend(first);
            else if (layout == Layout::InterfaceFirst)
                line.prepend(VbValue(iface));
            out_.Line(line);
            return;
        }
        const QString status = StatusText(m.sent, m.error);
        const Split split = RepeatSplit(m.repeat);
        if (out_.Doc()) {
            out_.Row({QStringLiteral("#0#Recipient: ") + labelPin.toText(), QStringLiteral("#3000#Sender: ") + m.frm.toText(),
                      QStringLiteral("#6000#Status: ") + status});
            // The first line's 80 characters end on a whole character; the
            // rest carries on the next line.
            const qsizetype first = ZlText::CharsLength(m.text, 80);
            // This first hides the parameter of the same name and is a length within the text. The
            // second row is written only when text is left over, so a short message takes one row.
            out_.Row({QStringLiteral("#0#Message: ") + m.text.left(first)});
            if (first < m.text.size())
                out_.Row({cont + m.text.mid(first)});
            out_.Row({QStringLiteral("#0#Requested: ") + DateCell(m.requested), QStringLiteral("#6000#Sent: ") + DateCell(m.sentAt)});
            out_.Row({QStringLiteral("#0#Login: ") + m.login.toText(), QStringLiteral("#3000#Computer: ") + m.computer.toText(),
                      QStringLiteral("#6000#Original Recipient: ") + m.original.toText()});
            out_.Row({QStringLiteral("#0#Interface: ") + iface, QStringLiteral("#6000#Server: ") + m.server.toText()});
            out_.Row({QStringLiteral("#0#Repeat Interval - Days:") + NumberText(split.days) + QStringLiteral("  Hours:") +
                          NumberText(split.hours) + QStringLiteral("  Minutes:") + NumberText(split.minutes),
                      QStringLiteral("#6000#Repeat Stop: ") + DateCell(m.stop)});
            // Placed before the blank row so that a group's member lines stay inside the message's
            // block.
            if (additions)
                additions();
            out_.Row({QStringLiteral(" ")});
            return;
        }
        QList<VbValue> line = core;
        // From here on the order must follow kDetailHeads item by item.
        line << m.login << m.computer << m.original << VbValue(status) << DateItem(m.requested) << DateItem(m.sentAt);
        // Left out where the interface leads the line, matching the head that Heads removes.
        if (layout != Layout::InterfaceFirst)
            line << VbValue(iface);
        line << VbValue(NumberText(split.days)) << VbValue(NumberText(split.hours)) << VbValue(NumberText(split.minutes))
             << DateItem(m.stop) << m.server;
        if (layout == Layout::First || layout == Layout::StationFirst)
            line.prepend(first);
        else if (layout == Layout::InterfaceFirst)
            line.prepend(VbValue(iface));
        out_.Line(line);
        // In the file the member lines come after the message's own line.
        if (additions)
            additions();
    }

    // The frame's end of a scope entry.
    void EntryTotal(const QString& label)
    {
        // Must run once per entry, after its rows are counted, as this is the only place where
        // section counts reach the grand total.
        grand += count;
        // An entry without messages prints a total only when zero values are asked for; it then
        // has no head above it, since heads wait for the first row.
        if (count == 0 && !r_.zeroValues)
            return;
        out_.Row({QStringLiteral("#0#") + label + QStringLiteral(" Total:") + NumberText(count)}, true);
        // Totals Only writes label and number as a file line; the other modes put a blank line
        // there and show the total in the preview row alone.
        if (Totals())
            out_.TextLine({label, TrimmedNumberText(count)});
        else {
            out_.Row({QStringLiteral(" ")});
            out_.TextLine({QString()});
        }
    }

    // The end of a block of the one-query members (sender, station): the
    // grand count grew row by row.
    void BlockTotal(const QString& label, const QString& fileLabel, bool fileLine)
    {
        // No test for zero is needed: a block is opened by a row, so its count is at least 1 here.
        out_.Row({QStringLiteral("#0#") + label + QStringLiteral(" Total:") + NumberText(count)}, true);
        if (fileLine)
            out_.TextLine({fileLabel, TrimmedNumberText(count)});
        if (!Totals()) {
            out_.Row({QStringLiteral(" ")});
            out_.TextLine({QString()});
        }
        // Cleared here so that the next block starts from zero; the grand total already holds
        // these rows.
        count = 0;
    }

    void GrandTotal(bool blankFirst)
    {
        if (blankFirst) {
            out_.Row({QStringLiteral(" ")});
            out_.TextLine({QString()});
        }
        // The grand total goes out as a preview row only; no file line is written for it.
        out_.Row({QStringLiteral("#0#Total Messages:") + NumberText(grand)}, true);
    }

    // Totals Only needs the count alone: the engine counts (the text is the
    // same as counting the rows one by one).
    qint32 Count(const QString& where, const QVariantList& params)
    {
        // The condition follows "WHERE " directly, and params must hold its values in the order of
        // their marks.
        auto rs = db_.OpenRecordset(QStringLiteral("SELECT count(*) AS \"n\" FROM \"messages\" WHERE ") + where, 8, true,
                                    true, -1, params);
        out_.Pump();
        return rs->Eof() ? 0 : rs->Fields(0).toCLng().value_or(0);
    }

    // Totals Only over many sections: one count per value of a column, keyed
    // by the value's lower-case text (the column compares without regard to
    // case, as the sections' own conditions do).
    QHash<QString, qint32> CountsBy(const QString& column, const QString& conditions, const QVariantList& params)
    {
        // Conditions brings its own leading space, so none stands after WHERE here.
        auto rs = db_.OpenRecordset(QStringLiteral("SELECT ") + column + QStringLiteral(" AS \"k\", count(*) AS \"n\" FROM "
                                                                                         "\"messages\" WHERE") +
                                        conditions + QStringLiteral(" GROUP BY ") + column,
                                    8, true, true, -1, params);
        QHash<QString, qint32> counts;
        // Added up rather than set, since an engine that groups by exact text can return "ABC"
        // with 2 and "abc" with 3; both land under "abc" as 5.
        for (; !rs->Eof(); rs->MoveNext())
            counts[rs->Fields(0).toText().toLower()] += rs->Fields(1).toCLng().value_or(0);
        out_.Pump();
        return counts;
    }

    // Reads the rows of a query, one by one, on the stream connection.
    void Read(const QString& select, const QVariantList& params, const std::function<void(const Msg&)>& each)
    {
        // Every member selects "SELECT * FROM ..."; the times come once more
        // as text.
        QString sql = select;
        // Cuts exactly the 8 characters of "SELECT *", so the select must begin with just that
        // text. The stored columns still come through the star; the text copies are added behind
        // it under the names Columns looks up.
        sql.replace(0, 8, QStringLiteral("SELECT *, ") + TimeAsText(QStringLiteral("\"date_time_requested\""), QStringLiteral("\"zl_requested\"")) +
                              QStringLiteral(", ") + TimeAsText(QStringLiteral("\"date_time_sent\""), QStringLiteral("\"zl_sent\"")) +
                              QStringLiteral(", ") + TimeAsText(QStringLiteral("\"repeat_stop\""), QStringLiteral("\"zl_stop\"")));
        // Filled on the first row and reused after that, which saves a lookup by name for each
        // field of each row; a query without rows never fills it.
        std::optional<Columns> columns;
        db_.ReadForward(sql, [&](const StreamRow& row) {
            if (!columns)
                columns.emplace(row);
            // The Msg is a temporary that lives only for this call, so a callback must copy what
            // it wants to keep.
            each(ReadMsg(row, *columns));
            out_.Pump();
        }, params);
        // Runs once more after the last row, so the sink is pumped even when the query returned
        // nothing.
        out_.Pump();
    }

private:
    QHash<QString, QString> names_;
};

// The prefix of a message's second preview row; the recipient report uses its own.
const QString kCont = QStringLiteral("#0#         ");

// The section members: one query per chosen entry, a bold head before the
// entry's first row, the frame's total.
void Sections(SentRun& run, const QString& headWord, const QList<QPair<QString, QString>>& entries,
              const std::function<QString(const QString&, QVariantList&)>& whereOf, Layout layout,
              const std::function<VbValue(const QString& entryLabel, const Msg&)>& firstOf,
              const QString& groupColumn = QString())
{
    // Totals Only with one column per section: one grouped count for all.
    std::optional<QHash<QString, qint32>> counts;
    // One grouped query replaces a count per entry. It works only where an entry is one value of
    // one column, so the interface report, whose entries include a range, passes no column and
    // counts each entry singly.
    if (run.Totals() && !groupColumn.isEmpty()) {
        QVariantList params;
        const QString conditions = run.Conditions(params);
        counts = run.CountsBy(groupColumn, conditions, params);
    }
    for (const auto& entry : entries) {
        const QString& label = entry.first;
        const QString& key = entry.second;
        // The values bind in the order the pieces stand.
        QVariantList params;
        // The scope must bind before Conditions does, because its mark stands first in the
        // statement.
        const QString scope = whereOf(key, params);
        const QString conditions = run.Conditions(params);
        const QString where = scope + QStringLiteral(" AND") + conditions;
        run.count = 0;
        if (run.Totals()) {
            // An entry missing from the grouped result reads as 0. The key is lowered to match how
            // CountsBy stores it.
            run.count = counts ? counts->value(key.toLower()) : run.Count(where, params);
            if (run.count > 0)
                run.Head(headWord + label);
        } else {
            run.Read(QStringLiteral("SELECT * FROM \"messages\" WHERE ") + where + run.OrderBy(), params, [&](const Msg& m) {
                // The head waits for the first row, so an entry without messages leaves no empty
                // section behind.
                if (run.count == 0)
                    run.Head(headWord + label);
                ++run.count;
                run.Emit(m, run.ShownName(m.user.toText()), firstOf(label, m), layout, kCont);
            });
        }
        run.EntryTotal(label);
    }
    run.GrandTotal(false);
}

}  // namespace

// One section per taken carrier. Choosing all changes only the wording of the scope line; the
// sections still come from Taken(), so a message whose carrier is not among them is not reported.
void CarrierSentMessagesReport(const ReportRequest& request, DBObject& db, ReportSink& out)
{
    SentRun run(request, db, out);
    run.Title(QStringLiteral("Carrier"));
    const QStringList taken = request.Taken();
    run.ScopeLine(QStringLiteral("Report for carriers: ") +
                  (request.all ? QStringLiteral("all carriers") : taken.join(QStringLiteral(", "))));
    run.Heads(QStringLiteral("Carrier"), Layout::First);
    QList<QPair<QString, QString>> entries;
    for (const QString& c : taken)
        entries << qMakePair(c, c);
    Sections(run, QStringLiteral("#0#Carrier: "), entries,
             [](const QString& key, QVariantList& p) {
                 p << key;
                 // The first item is the carrier text stored in the message, not the chosen
                 // entry's, so its letter case is that of the row.
                 return QStringLiteral("\"carrier\" = ?");
             },
             Layout::First, [](const QString&, const Msg& m) { return VbValue(m.carrier); }, QStringLiteral("\"carrier\""));
}

// Follows the same course as Sections but keeps its own loop, because its head differs from the
// label used for totals and file items.
void ConnectorSentMessagesReport(const ReportRequest& request, DBObject& db, ReportSink& out)
{
    SentRun run(request, db, out);
    run.Title(QStringLiteral("Connector"));
    QStringList labels;
    QList<QPair<QString, QString>> entries;
    for (int box : request.boxes) {
        // Boxes count from 0 and connectors from 1, so box 2 becomes "Connector3" and selects
        // dialer 3.
        const QString n = TrimmedNumberText(box + 1);
        labels << QStringLiteral("Connector") + n;
        entries << qMakePair(QStringLiteral("Connector") + n, n);
    }
    run.ScopeLine(QStringLiteral("Report for connectors: ") + labels.join(QStringLiteral(", ")));
    run.Heads(QStringLiteral("Connector"), Layout::First);
    // The section head names the number alone ("Connector: 3"); the totals
    // and the file's first item the label ("Connector3").
    std::optional<QHash<QString, qint32>> counts;
    if (run.Totals()) {
        QVariantList params;
        const QString conditions = run.Conditions(params);
        counts = run.CountsBy(QStringLiteral("\"dialer\""), conditions, params);
    }
    for (const auto& [label, number] : entries) {
        QVariantList params;
        // The number is made from the box index above, so it can stand in the text; the other
        // values are bound by Conditions.
        const QString where = QStringLiteral("\"dialer\" = ") + number + QStringLiteral(" AND") + run.Conditions(params);
        const QString head = QStringLiteral("#0#Connector:") + NumberText(number.toDouble());
        run.count = 0;
        if (run.Totals()) {
            // Connectors with no counted message are missing from the grouped result and read as
            // 0, which also suppresses their head.
            run.count = counts->value(number);
            if (run.count > 0)
                run.Head(head);
        } else {
            run.Read(QStringLiteral("SELECT * FROM \"messages\" WHERE ") + where + run.OrderBy(), params,
                     [&, label = label](const Msg& m) {
                         if (run.count == 0)
                             run.Head(head);
                         ++run.count;
                         run.Emit(m, run.ShownName(m.user.toText()), VbValue(label), Layout::First, kCont);
                     });
        }
        run.EntryTotal(label);
    }
    run.GrandTotal(false);
}

void InterfaceSentMessagesReport(const ReportRequest& request, DBObject& db, ReportSink& out)
{
    // A box number is the index into this table, so the order must stay that of the boxes, and a
    // new entry also needs the bound in the loop below raised.
    struct Iface {
        const char* name;
        const char* where;
    };
    static const Iface kIfaces[] = {{"Admin", "\"station\" = 0"},    {"Client", "\"station\" > 9"},
                                    {"RizEdavi", "\"station\" = 1"}, {"RovErid", "\"station\" = 2"},
                                    {"DazAzuzaz", "\"station\" = 6"}, {"VedEzo", "\"station\" = 5"},
                                    {"ZovEra", "\"station\" = 4"}};
    SentRun run(request, db, out);
    run.Title(QStringLiteral("Interface"));
    QStringList names;
    QList<QPair<QString, QString>> entries;
    // A box outside 0 to 6 has no table entry and is skipped before the array is read.
    for (int box : request.boxes)
        if (box >= 0 && box < 7) {
            names << QLatin1String(kIfaces[box].name);
            entries << qMakePair(QString::fromLatin1(kIfaces[box].name), QString::fromLatin1(kIfaces[box].where));
        }
    run.ScopeLine(QStringLiteral("Report for interfaces: ") + names.join(QStringLiteral(", ")));
    run.Heads(QStringLiteral("Interface"), Layout::InterfaceFirst);
    // Here the entry's key is the whole condition from the table, so nothing is bound for it. Emit
    // takes the first item from the message's station, so a "Client" line for station 12 begins
    // with "Station 12"; the empty value is never used.
    Sections(run, QStringLiteral("#0#Interface: "), entries, [](const QString& where, QVariantList&) { return where; },
             Layout::InterfaceFirst, [](const QString&, const Msg&) { return VbValue(); });
}

namespace {

// The lines of a group message's members: the messages of the same request
// time sent on for the group under other transactions.
void GroupLines(SentRun& run, const Msg& m, const QString& group)
{
    // Values bind in the order transaction, request time, group. Excluding the message's own
    // transaction keeps it from being listed under itself.
    auto rs = run.db_.OpenRecordset(
        QStringLiteral("SELECT \"sent\", \"error\", \"user\", \"pin\", \"date_time_sent\", \"server\" FROM \"messages\" "
                       "WHERE \"transaction\" <> ? AND \"date_time_requested\" = ? AND \"original_recipient\" = ? "
                       "ORDER BY \"message_id\""),
        8, true, true, -1, {m.transaction, SchemaDate(m.requested), group});
    for (; !rs->Eof(); rs->MoveNext()) {
        const QString status = StatusText(Flag(*rs, "sent"), Flag(*rs, "error"));
        const VbValue userPin = Joined(Text(*rs, "user") + QLatin1Char(' '), rs->Fields(QStringLiteral("pin")));
        run.out_.Row({QStringLiteral("#200#Recipient: ") + userPin.toText(), QStringLiteral("#3000#Status: ") + status,
                      QStringLiteral("#6000#Sent: ") + DateCell(rs->Fields(QStringLiteral("date_time_sent"))),
                      QStringLiteral("#9000#Server: ") + Text(*rs, "server")});
        run.out_.Line({userPin, VbValue(status), DateItem(rs->Fields(QStringLiteral("date_time_sent"))),
                       rs->Fields(QStringLiteral("server"))});
    }
}

// Tells whether the users row matching value is a group, and hands back its user key when asked.
// Without a match it returns false and leaves key untouched, which the recipient report relies on
// to spot an unknown full name.
bool IsGroup(DBObject& db, const QString& column, const QString& value, QString* key = nullptr)
{
    // A full name may belong to several users; the fixed order with LIMIT 1 makes the choice the
    // same each time.
    auto rs = db.OpenRecordset(QStringLiteral("SELECT \"user\", \"group\" FROM \"users\" WHERE ") + column +
                                   QStringLiteral(" = ? ORDER BY ") + OrderText(db, QStringLiteral("\"user\"")) +
                                   QStringLiteral(" LIMIT 1"),
                               8, true, true, -1, {value});
    if (rs->Eof())
        return false;
    if (key)
        *key = Text(*rs, "user");
    return Flag(*rs, "group");
}

}  // namespace

// Chosen recipients get one query each, while all recipients come from a single sorted query cut
// where the user changes. In both ways a group's messages carry its members' lines when details
// are shown.
void RecipientSentMessageReport(const ReportRequest& request, DBObject& db, ReportSink& out)
{
    SentRun run(request, db, out);
    run.Title(QStringLiteral("Recipient"));
    QStringList chosen;
    for (const ReportItem& i : request.items)
        if (i.selected)
            chosen << i.text;
    run.ScopeLine(QStringLiteral("Report for recipients: ") +
                  (request.all ? QStringLiteral("all recipients") : chosen.join(QStringLiteral(", "))));
    run.Heads(QString(), Layout::Plain);
    const QString cont = QStringLiteral("#2#");
    if (!request.all) {
        for (const QString& text : chosen) {
            // An item starting with "(" loses its first three characters, so "(x)Ann" is searched
            // and labelled as "Ann".
            const QString name = text.startsWith(QLatin1Char('(')) ? text.mid(3) : text;
            // With Full Names the key stays empty until IsGroup finds the user; otherwise the
            // item's name already is the key.
            QString key = request.fullNames ? QString() : name;
            const bool group = IsGroup(db, request.fullNames ? QStringLiteral("\"full_name\"") : QStringLiteral("\"user\""),
                                       name, request.fullNames ? &key : nullptr);
            run.count = 0;
            // A full name that matches no users row names no messages.
            if (!key.isEmpty() && run.Totals()) {
                // The key goes in first, ahead of the values Conditions appends, as its mark leads
                // the statement.
                QVariantList params{key};
                const QString where = QStringLiteral("\"user\" = ? AND") + run.Conditions(params);
                run.count = run.Count(where, params);
            } else if (!key.isEmpty()) {
                QVariantList params{key};
                const QString sql = QStringLiteral("SELECT * FROM \"messages\" WHERE \"user\" = ? AND") +
                                    run.Conditions(params) + run.OrderBy();
                run.Read(sql, params, [&](const Msg& m) {
                    ++run.count;
                    // The lambda refers to m and key by reference, which holds because Emit calls
                    // it before returning. It is passed only for groups in detail mode.
                    run.Emit(m, name, VbValue(), Layout::Plain, cont,
                             group && run.Details() ? std::function<void()>([&] { GroupLines(run, m, key); })
                                                    : std::function<void()>());
                });
            }
            // Runs for an unknown full name too, with a count of 0, so such an entry can still
            // appear when zero values are asked for.
            run.EntryTotal(name);
        }
        run.GrandTotal(false);
        return;
    }
    QVariantList params;
    // Pending over every recipient with Full Names: the routed messages not
    // yet sent, whatever the repeating box says.
    const QString where = run.Conditions(params, !run.Sent() && request.fullNames ? Pending::RoutedOnly : Pending::AsAsked);
    const QString sql = QStringLiteral("SELECT * FROM \"messages\" WHERE") + where +
                        run.OrderBy(OrderText(db, QStringLiteral("\"user\"")));
    QString current;
    bool open = false, group = false;
    run.Read(sql, params, [&](const Msg& m) {
        const QString user = m.user.toText();
        // The open flag is needed beside the comparison: a first row whose user reads as empty
        // text would equal the initial current and never start a block.
        if (!open || user != current) {
            if (open)
                run.EntryTotal(current);
            // EntryTotal has just added the old count to the grand total but not cleared it.
            run.count = 0;
            // Looked up once per block while the message stream is still being read, not once per
            // row.
            group = IsGroup(db, QStringLiteral("\"user\""), user);
            current = user;
            open = true;
        }
        ++run.count;
        // Over all recipients the label is the user key, even with Full Names.
        run.Emit(m, user, VbValue(), Layout::Plain, cont,
                 group && run.Details() ? std::function<void()>([&] { GroupLines(run, m, user); })
                                        : std::function<void()>());
    });
    // The last block has no following row to close it; without any rows nothing was opened and
    // only the grand total is written.
    if (open)
        run.EntryTotal(current);
    run.GrandTotal(false);
}

namespace {

// The one-query members: rows cut into blocks of one exact scope value.
void Blocks(SentRun& run, const QString& sql, const QVariantList& params, Layout layout, bool station)
{
    // Works only on rows sorted by the block value, since a value that came back later would open
    // a second block. Stations 1, 1, 4 give a block of 2, a block of 1 and a grand total of 3.
    QString current, fileLabel;
    bool open = false;
    run.Read(sql, params, [&](const Msg& m) {
        const QString value = station ? NumberText(double(m.station)) : m.frm.toText();
        // Compared by exact text, so "Bob" and "bob" form separate blocks; ordering case-blind and
        // then by bytes keeps each of them together.
        if (!open || value != current) {
            // Station blocks write a total line to the file only with Totals Only, whereas sender
            // blocks always write one.
            if (open)
                run.BlockTotal(current, fileLabel, !station || run.Totals());
            current = value;
            fileLabel = station ? TrimmedNumberText(double(m.station)) : value;
            open = true;
            run.Head((station ? QStringLiteral("#0#Station: ") : QStringLiteral("#0#Sender: ")) + value);
        }
        ++run.count;
        // Both counters step here because BlockTotal, unlike EntryTotal, adds nothing to the grand
        // total.
        ++run.grand;
        run.Emit(m, run.ShownName(m.user.toText()), VbValue(TrimmedNumberText(double(m.station))), layout, kCont);
    });
    // Closes the last block, which no later row does.
    if (open)
        run.BlockTotal(current, fileLabel, !station || run.Totals());
    run.GrandTotal(true);
}

}  // namespace

void SenderSentMessagesReport(const ReportRequest& request, DBObject& db, ReportSink& out)
{
    SentRun run(request, db, out);
    run.Title(QStringLiteral("Sender"));
    // The text "(All)" stands for every sender; any other scope is matched as a sender.
    const bool all = request.scope == QLatin1String("(All)");
    run.ScopeLine(QStringLiteral("Report for sender: ") + (all ? QStringLiteral("all senders") : request.scope));
    run.Heads(QString(), Layout::SenderFirst);
    QVariantList params;
    QString sql = QStringLiteral("SELECT * FROM \"messages\" WHERE");
    if (!all) {
        sql += QStringLiteral(" \"frm\" = ? AND");
        params << request.scope;
    }
    // For pending messages with the repeating box off, one sender shows every unsent message, but
    // all senders together only those not yet routed.
    sql += run.Conditions(params, all ? Pending::UnroutedOnly : Pending::AsAsked) + run.OrderBy(OrderText(db, QStringLiteral("\"frm\"")));
    Blocks(run, sql, params, Layout::SenderFirst, false);
}

void StationSentMessagesReport(const ReportRequest& request, DBObject& db, ReportSink& out)
{
    SentRun run(request, db, out);
    run.Title(QStringLiteral("Station"));
    const bool all = request.scope == QLatin1String("(All)");
    run.ScopeLine(QStringLiteral("Report for stations: ") + (all ? QStringLiteral("all stations") : request.scope));
    run.Heads(QStringLiteral("Station"), Layout::StationFirst);
    QVariantList params;
    QString sql = QStringLiteral("SELECT * FROM \"messages\" WHERE");
    // toLongLong gives 0 for text that is no number, which would select station 0, so the caller
    // must have checked the scope. Spaces around the number are trimmed: " 12 " selects 12.
    if (!all) {
        // Only the number reaches the statement; the dialog refused any
        // other text before the run.
        sql += QStringLiteral(" \"station\" = ") + QString::number(request.scope.trimmed().toLongLong()) +
               QStringLiteral(" AND");
    }
    // Blocks needs equal stations next to each other, hence the station leads the order; the
    // pending rule is that of the sender report.
    sql += run.Conditions(params, all ? Pending::UnroutedOnly : Pending::AsAsked) + run.OrderBy(QStringLiteral("\"station\""));
    Blocks(run, sql, params, Layout::StationFirst, true);
}

// One run of messages without scope line, sections or block totals, sorted by sender. Totals Only
// still reads every row, as the grand total is counted here and Emit just writes nothing.
void ListSentMessagesReport(const ReportRequest& request, DBObject& db, ReportSink& out)
{
    SentRun run(request, db, out);
    run.Title(QString());
    run.Heads(QString(), Layout::SenderFirst);
    QVariantList params;
    const QString sql = QStringLiteral("SELECT * FROM \"messages\" WHERE") + run.Conditions(params) +
                        run.OrderBy(OrderText(db, QStringLiteral("\"frm\"")));
    run.Read(sql, params, [&](const Msg& m) {
        // Counted straight into the grand total, as no entry or block total follows to add it.
        ++run.grand;
        run.Emit(m, run.ShownName(m.user.toText()), VbValue(), Layout::SenderFirst, kCont);
    });
    run.GrandTotal(true);
}

}  // namespace zladmin::reports
