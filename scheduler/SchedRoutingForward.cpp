// Mail forwarding: a recipient's forward address gets a copy of the message,
// as a queue row for the registry's forward-through recipient, or as a mail
// file in MailOut while the mail interface is in use.
#include "scheduler/SchedRoutingRow.h"

#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/notices/ForwardFile.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/mdlZLErrorLogging.h"

using namespace SchedRoutingDetail;

void SchedRouting::forward(const Row& r, const PassState& pass)
{
    if (r.forward.trimmed().isEmpty())
        return;
    if (!pass.forwardThroughRecipient.isEmpty()) {
        // The copy leaves through that recipient's carrier, addressed to the
        // forward address. It names no kept mail: a file of another row
        // would be resent and deleted with it.
        Guarded("schedule_messages", [&] {
            db().Execute(
                QStringLiteral(
                    "INSERT INTO \"messages\" (\"user\", \"pin\", \"message\", \"carrier\", \"date_time_requested\","
                    " \"date_time_sent\", \"frm\", \"sent\", \"error\", \"ascii_file\", \"mail_file\", \"lock\","
                    " \"scheduled\", \"ordinix_index\", \"repeat_interval\", \"repeat_stop\", \"station\", \"retries\","
                    " \"last_try\", \"transaction\", \"creator_name\", \"creator_machine\", \"original_recipient\","
                    " \"last_recipient\", \"server\", \"archived\", \"priority\", \"dialer\")"
                    " VALUES (?, ?, ?, '', ?, ?, ?, FALSE, FALSE, ?, '', FALSE, FALSE, 0, 0, ?, ?, 0, ?, ?, ?, ?, ?, ?,"
                    " '', FALSE, ?, 0)"),
                -1,
                Bind({pass.forwardThroughRecipient, r.forward, r.message, DateParam(r.date_time_requested),
                 DateParam(r.date_time_requested), r.frm, r.ascii_file,
                 DateParam(r.repeat_stop.toCDate().value_or(QDateTime())), r.station, DateParam(r.last_try),
                 r.transaction, r.creator_name, r.creator_machine, r.original_recipient, pass.forwardThroughRecipient,
                 r.priority}));
        });
        return;
    }
    if (!roverid_enabled)
        return;
    Guarded("schedule_messages", [&] {
        // Whatever stands at the kept mail's name is judged by the read
        // itself, so that one passed over says so.
        if (IsPlainFileName(r.mail_file)) {
            const QString out = pass.mailOutFolder + r.mail_file.left(r.mail_file.size() - 4) + QStringLiteral(".msg");
            // A kept mail passed over is not resent: a new mail of the
            // row's own text goes instead, and the line says why.
            QString refusal;
            const bool resent =
                ForwardFile::WriteResentCopy(pass.mailInFolder + r.mail_file, out, r.forward, Postmaster, &refusal);
            if (!refusal.isEmpty())
                mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"),
                                            QStringLiteral("general"), refusal);
            if (resent)
                return;
        }
        ForwardFile::WriteNewMail(pass.mailOutFolder, r.forward, r.frm, Postmaster, Domain, r.message);
    });
}
