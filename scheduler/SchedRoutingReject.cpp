// Rejection of a group row that yielded no member: the row marked failed,
// its drop file moved to bad/ or a bad-message file written, the failure
// logged and notified, its kept mail deleted.
#include "scheduler/SchedRoutingRow.h"

#include "shared/files/BadMessageFile.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/notices/NoticeFile.h"
#include "shared/process/ProcessContext.h"
#include "shared/log/mdlZLErrorLogging.h"

using namespace SchedRoutingDetail;

void SchedRouting::moveDropFileToBad(const QString& name, const QString& from, const QString& to)
{
    // The move every program makes of a drop file: never over an earlier
    // drop's file of the same name in bad/ (it goes beside it), relative to
    // the folders as opened, and a copy it cannot move is removed from
    // process/, each failure with its line.
    const DialFileMoves::Placed placed = DialFileMoves::MoveToBad(rizedavi_path, name);
    if (!placed.path.isEmpty()) {
        Log("detail", "monitor/disk", "general", QStringLiteral("Bad message stored in: ") + placed.path);
        return;
    }
    if (placed.fromSource)
        return;
    // A copy that is not there is not moved (another program took it); a
    // process/ refused is not reached into.
    Log("detail", "monitor/disk", "general", QStringLiteral("Unable to move ") + from + QStringLiteral(" to ") + to);
    Log("detail", "monitor/disk", "general", QStringLiteral("Removing ") + from);
    if (!placed.sourceReached)
        Log("detail", "monitor/disk", "general", QStringLiteral("Unable to remove ") + from);
}

void SchedRouting::rejectRow(const Row& r, const PassState& pass, const QString& rejectionText)
{
    Guarded("schedule_messages", [&] {
        db().Execute(QStringLiteral("UPDATE \"messages\" SET \"error\" = TRUE, \"sent\" = TRUE, \"scheduled\" = TRUE,"
                                   " \"date_time_sent\" = ? WHERE \"message_id\" = ?"),
                    -1, Bind({DateParam(clock_.CorrectedNow()), r.message_id}));
    });
    Log("general", "monitor", "bad", QString());
    Log("detail", "monitor/disk", "general", rejectionText);
    Log("general", "monitor/disk/message", "general",
        QStringLiteral("Message rejected for Recipient: ") + r.user + QStringLiteral("  Sender: ") + r.frm +
            QStringLiteral(" - ") + rejectionText);

    if (!r.ascii_file.isEmpty()) {
        const QString from = rizedavi_path + QStringLiteral("process/") + r.ascii_file;
        const QString to = rizedavi_path + QStringLiteral("bad/") + r.ascii_file;
        // A name with a path in it would move or delete a file elsewhere.
        if (!IsPlainFileName(r.ascii_file))
            Log("detail", "monitor/disk", "general", QStringLiteral("Unable to move ") + from + QStringLiteral(" to ") + to);
        else
            moveDropFileToBad(r.ascii_file, from, to);
    } else {
        const QString written = BadMessageFile::Write(QStringLiteral(".shd"), r.user, r.frm, r.message,
                                                      "schedule_messages");
        if (!written.isEmpty())
            Log("detail", "monitor/disk", "general", QStringLiteral("Bad message stored in: ") + written);
    }
    SendNotifications(mdlZLErrorLogging::MaskMessage(r.message), r.frm, r.user, true, rejectionText);
    deleteKeptMail(r, pass);
}

void SchedRouting::SendNotifications(const QString& messageText, const QString& sender, const QString& recipient,
                                     bool failed, const QString& errorText)
{
    NoticeFile::SchedulerNoticeSettings s;
    s.roverid_enabled = roverid_enabled;
    s.Postmaster = Postmaster;
    s.Domain = Domain;
    NoticeFile::WriteSchedulerNotices(db(), s, messageText, sender, recipient, failed, errorText,
                                      clock_.CorrectedNow());
}
