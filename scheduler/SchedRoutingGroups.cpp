// Group and on-call expansion: a group row becomes one member row per
// member (per entry on call now, for an on-call group), the members of a
// plain group tested for the entry that created the message; the group row
// is then closed, or rejected when nobody could be given a row.
#include "scheduler/SchedRoutingRow.h"

#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/db/RecordSet.h"
#include "shared/log/mdlZLErrorLogging.h"

using namespace SchedRoutingDetail;

namespace {

constexpr const char* kProc = "schedule_messages";

using RecordFields::flag;

QTime timeOf(const VbValue& v)
{
    const auto d = v.toCDate();
    return d ? WholeSeconds(d->time()) : QTime(0, 0);
}

}  // namespace

bool SchedRouting::OnCallNow(int sd, const QTime& st, int ed, const QTime& et, int d, const QTime& t)
{
    const auto afterStart = [&] { return d > sd || (d == sd && t > st); };
    const auto beforeStop = [&] { return d < ed || (d == ed && t < et); };
    if (sd == ed) {
        if (st < et)
            return afterStart() && beforeStop();
        // Start not before stop on one day: every day, across midnight.
        return t <= et || t >= st;
    }
    if (sd < ed)
        return afterStart() && beforeStop();
    // Across the end of the week.
    bool onCall = !(d > ed && d < sd);
    if (d == sd && onCall)
        onCall = t > st;
    if (d == ed && onCall)
        onCall = t < et;
    return onCall;
}

bool SchedRouting::StationPermitted(qint32 station, const ServiceFlags& f)
{
    switch (station) {
    case 0:
    case 7:
        return true;
    case 1:
        return f.ascii;
    case 2:
        return f.mail;
    case 4:
        return f.web;
    case 5:
        return f.tap;
    case 6:
        return f.serial;
    default:
        // 3, 8 and 9 are no entry; 10 and above are desktop clients.
        return station > 9 && f.gui;
    }
}

void SchedRouting::groupBranch(const Row& r, PassState& pass)
{
    const QString& g = r.user;
    Log("detail", "monitor/disk", "general", QStringLiteral("Processing messages for the group: ") + g);
    if (r.repeat_interval > 0)
        insertRepeat(r, r.ucarrier);

    bool noMemberRouted = true;
    QString rejectionText;
    auto members = Guarded(kProc, [&] {
        return db().OpenRecordset(
            QStringLiteral("SELECT u.\"user\", u.\"ascii_service\", u.\"mail_service\", u.\"web_service\","
                           " u.\"tap_service\", u.\"serial_service\", u.\"gui_service\""
                           " FROM \"groups\" AS g INNER JOIN \"users\" AS u ON g.\"user\" = u.\"user\""
                           " WHERE g.\"group\" = ? ORDER BY u.\"user\" ASC"),
            8, true, true, -1, Bind({g}));
    });
    if (members->Eof()) {
        // Also for an on-call group: no forward, no members.
        rejectionText = QStringLiteral("'") + g + QStringLiteral("' is an empty group");
    } else {
        if (r.on_call)
            onCallExpansion(r, pass, noMemberRouted);
        else
            plainExpansion(r, pass, *members, noMemberRouted);
        if (!r.forward.trimmed().isEmpty())
            forward(r, pass);
        // Each member row has its own copy.
        deleteKeptMail(r, pass);
        if (noMemberRouted)
            rejectionText = r.on_call ? QStringLiteral("No recipients currently on-call in group '") + g +
                                            QStringLiteral("'")
                                      : QStringLiteral("No valid users in group '") + g + QStringLiteral("'");
    }
    members.reset();
    if (!rejectionText.isEmpty())
        rejectRow(r, pass, rejectionText);
    closeGroupRow(r);
}

void SchedRouting::onCallExpansion(const Row& r, PassState& pass, bool& noMemberRouted)
{
    // The weekday of the corrected clock (1 = Sunday) with the local time
    // of day, as the on-call table has always been read.
    const int day = clock_.CorrectedNow().date().dayOfWeek() % 7 + 1;
    const QTime now = WholeSeconds(clock_.LocalNow().time());
    auto entries = Guarded(kProc, [&] {
        return db().OpenRecordset(QStringLiteral("SELECT * FROM \"oncalltable\" WHERE \"group\" = ?"), 8, true, true,
                                 -1, Bind({r.user}));
    });
    for (; !entries->Eof(); entries->MoveNext()) {
        const bool onCall = OnCallNow(entries->Fields(QStringLiteral("start_day")).toCLng().value_or(0),
                                      timeOf(entries->Fields(QStringLiteral("start_time"))),
                                      entries->Fields(QStringLiteral("stop_day")).toCLng().value_or(0),
                                      timeOf(entries->Fields(QStringLiteral("stop_time"))), day, now);
        if (!onCall)
            continue;
        const QString member = entries->Fields(QStringLiteral("user")).toText();
        noMemberRouted = false;
        // Probe before copying the kept mail, so an entry without a users
        // row leaves no orphan copy behind.
        const bool exists = Guarded(kProc, [&] {
            auto probe = db().OpenRecordset(QStringLiteral("SELECT 1 FROM \"users\" WHERE \"user\" = ? LIMIT 1"), 8,
                                           true, true, -1, Bind({member}));
            return !probe->Eof();
        });
        if (!exists)
            continue;
        insertMemberRow(r, member, copyKeptMail(r, pass));
    }
}

void SchedRouting::plainExpansion(const Row& r, PassState& pass, RecordSet& members, bool& noMemberRouted)
{
    for (; !members.Eof(); members.MoveNext()) {
        pass.runAgain = true;
        const QString member = members.Fields(QStringLiteral("user")).toText();
        ServiceFlags f;
        f.ascii = flag(members, "ascii_service");
        f.mail = flag(members, "mail_service");
        f.web = flag(members, "web_service");
        f.tap = flag(members, "tap_service");
        f.serial = flag(members, "serial_service");
        f.gui = flag(members, "gui_service");
        if (StationPermitted(r.station, f)) {
            const QString memberMailFile = copyKeptMail(r, pass);
            noMemberRouted = false;
            insertMemberRow(r, member, memberMailFile);
            Log("detail", "monitor/disk", "general",
                QStringLiteral("Message created for group Recipient: ") + member + QStringLiteral("  Sender: ") +
                    r.frm);
        } else {
            Log("detail", "monitor/disk", "general",
                QStringLiteral("Message rejected for recipient: ") + member + QStringLiteral("  in group: ") + r.user +
                    QStringLiteral(". Interface not enabled for this recipient"));
            SendNotifications(mdlZLErrorLogging::MaskMessage(r.message), r.frm, member, true,
                              QStringLiteral("Interface is not enabled for ") + member + QStringLiteral(" in group ") +
                                  r.user);
        }
    }
}

void SchedRouting::insertMemberRow(const Row& r, const QString& member, const QString& memberMailFile)
{
    // Member rows keep the sender's carrier and transaction and are due at
    // once; they are routed as plain rows by a later reading.
    Guarded(kProc, [&] {
        db().Execute(
            QStringLiteral(
                "INSERT INTO \"messages\" (\"user\", \"pin\", \"message\", \"carrier\", \"date_time_requested\","
                " \"date_time_sent\", \"frm\", \"sent\", \"error\", \"ascii_file\", \"mail_file\", \"lock\","
                " \"scheduled\", \"ordinix_index\", \"repeat_interval\", \"repeat_stop\", \"station\", \"retries\","
                " \"last_try\", \"transaction\", \"creator_name\", \"creator_machine\", \"original_recipient\","
                " \"last_recipient\", \"server\", \"archived\", \"priority\", \"dialer\")"
                " VALUES (?, ?, ?, ?, ?, ?, ?, FALSE, FALSE, ?, ?, FALSE, FALSE, 0, 0, ?, ?, 0, ?, ?, ?, ?, ?, ?, '',"
                " FALSE, ?, 0)"),
            -1,
            Bind({member, r.pin, r.message, r.mcarrier, DateParam(r.date_time_requested),
             DateParam(r.date_time_requested), r.frm, r.ascii_file, memberMailFile,
             DateParam(r.repeat_stop.toCDate().value_or(QDateTime())), r.station, DateParam(r.last_try),
             r.transaction, r.creator_name, r.creator_machine, r.original_recipient, member, r.priority}));
    });
}
