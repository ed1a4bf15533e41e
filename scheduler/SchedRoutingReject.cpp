// Rejection of a group row that yielded no member: the row marked failed,
// its drop file moved to bad/ or a bad-message file written, the failure
// logged and notified, its kept mail deleted.
#include "scheduler/SchedRoutingRow.h"

#include "shared/files/BadMessageFile.h"
#include "shared/files/OwnFolder.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/notices/NoticeFile.h"
#include "shared/process/ProcessContext.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/mdlZLErrorLogging.h"

using namespace SchedRoutingDetail;

namespace {

// The interface's subfolder sub, opened once without following a link but
// the operator's own; a refusal is logged. The move and the removal are
// made relative to what was opened: whoever may write the interface's
// folder could otherwise swap process/ or bad/ for a link and have the copy
// land, or a file be removed, where it points.
OwnFolder openDropFolder(const QString& rizedaviPath, const QString& sub)
{
    OwnFolder folder(rizedaviPath + sub, OwnFolder::Rule::Owned);
    if (!folder.IsOpen() && !folder.Missing())
        mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                    folder.RefusalLine());
    return folder;
}

}  // namespace

void SchedRouting::moveDropFileToBad(const QString& name, const QString& from, const QString& to)
{
    const OwnFolder process = openDropFolder(rizedavi_path, QStringLiteral("process/"));
    const OwnFolder bad = openDropFolder(rizedavi_path, QStringLiteral("bad/"));
    // A copy that is not there is not moved (another program took it); a
    // bad/ refused takes nothing, and the copy goes as when the move fails.
    if (process.HasFile(name) && bad.IsOpen() &&
        mdlZLCommon::RetryStep(3, 0.5, [&] { return bad.MoveFrom(process, name, name); })) {
        Log("detail", "monitor/disk", "general", QStringLiteral("Bad message stored in: ") + to);
        return;
    }
    Log("detail", "monitor/disk", "general", QStringLiteral("Unable to move ") + from + QStringLiteral(" to ") + to);
    Log("detail", "monitor/disk", "general", QStringLiteral("Removing ") + from);
    // A process/ that is missing holds nothing to remove; one refused is
    // not reached into.
    const bool removed = process.IsOpen() ? mdlZLCommon::RetryStep(3, 0.5, [&] { return process.Remove(name); })
                                          : process.Missing();
    if (!removed)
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
