// The routing pass: the selection of due, unscheduled rows, the carrier
// probe and hold gate of each row, the plain row's routing result and the
// group row's closing.
#include "scheduler/SchedRoutingRow.h"

#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QElapsedTimer>

#include <cstring>

namespace SchedRoutingDetail {

QVariantList Bind(QVariantList params)
{
    for (QVariant& v : params)
        if (v.typeId() == QMetaType::QString && v.toString().isNull())
            v = QString(QLatin1String(""));
    return params;
}

QVariant DateParam(const QDateTime& dt)
{
    if (!dt.isValid())
        return QVariant();
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QTime WholeSeconds(const QTime& t)
{
    if (!t.isValid())
        return QTime(0, 0);
    return QTime(t.hour(), t.minute(), t.second());
}

void Log(const char* level, const char* destinations, const char* event, const QString& text)
{
    mdlZLErrorLogging::LogEvent(QString::fromLatin1(level), QString::fromLatin1(destinations),
                                QString::fromLatin1(event), text);
}

}  // namespace SchedRoutingDetail

using namespace SchedRoutingDetail;

namespace {

constexpr const char* kProc = "schedule_messages";

// Due, unscheduled rows of recipients that exist and are not mail-only,
// oldest first. The join compares recipient keys without regard to case,
// as the columns do.
const QString kSelection = QStringLiteral(
    "SELECT m.\"message_id\", m.\"user\", m.\"pin\", m.\"message\", m.\"date_time_requested\", m.\"frm\","
    " m.\"ascii_file\", m.\"mail_file\", m.\"last_try\", m.\"repeat_interval\", m.\"repeat_stop\","
    " m.\"carrier\" AS mcarrier, m.\"station\", m.\"transaction\", m.\"creator_name\", m.\"creator_machine\","
    " m.\"original_recipient\","
    " u.\"carrier\" AS ucarrier, u.\"group\", u.\"on_call\", u.\"ad_hoc\", u.\"forward\", u.\"local\", u.\"hold\","
    " u.\"hold_start\", u.\"hold_stop\", u.\"priority\""
    " FROM \"messages\" AS m"
    " INNER JOIN \"users\" AS u ON m.\"user\" = u.\"user\""
    " WHERE m.\"scheduled\" = FALSE AND u.\"email_only\" = FALSE AND m.\"date_time_requested\" <= ?"
    " ORDER BY m.\"message_id\" ASC");

QString text(const RecordSet& rs, const char* name) { return rs.Fields(QLatin1String(name)).toText(); }
bool yes(const RecordSet& rs, const char* name) { return rs.Fields(QLatin1String(name)).toCBool().value_or(false); }
qint32 number(const RecordSet& rs, const char* name, qint32 nullValue = 0)
{
    return rs.Fields(QLatin1String(name)).toCLng().value_or(nullValue);
}
QDateTime date(const RecordSet& rs, const char* name)
{
    return rs.Fields(QLatin1String(name)).toCDate().value_or(QDateTime());
}
// A time-of-day column: Null reads as the zero date's midnight.
QTime timeOfDay(const RecordSet& rs, const char* name)
{
    const auto d = rs.Fields(QLatin1String(name)).toCDate();
    return d ? WholeSeconds(d->time()) : QTime(0, 0);
}

}  // namespace

SchedRouting::Clock SchedRouting::Clock::System()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    Clock c;
    c.LocalNow = [] { return QDateTime::currentDateTime(); };
    c.CorrectedNow = [] { return mdlDatabase::NowCorrected(); };
    c.ElapsedMs = [timer] { return timer->elapsed(); };
    return c;
}

SchedRouting::SchedRouting(DBObject& SchedDb, Clock clock, qint32* rotationOffset, NVPList* recentTransactions)
    : SchedRouting([&SchedDb]() -> DBObject& { return SchedDb; }, std::move(clock), rotationOffset,
                   recentTransactions)
{
}

SchedRouting::SchedRouting(std::function<DBObject&()> SchedDb, Clock clock, qint32* rotationOffset,
                           NVPList* recentTransactions)
    : RecentTransactions(recentTransactions ? *recentTransactions : ownRecent_),
      dbProvider_(std::move(SchedDb)),
      clock_(std::move(clock)),
      rotationOffset_(rotationOffset ? rotationOffset : &ownRotation_)
{
    RecentTransactions.GrowSize = 20;
}

bool SchedRouting::schedule_messages()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    PassState pass;
    pass.forwardThroughRecipient = mdlZLRegistry::GetSetting(QStringLiteral("ForwardThroughRecipient")).toText();
    pass.mailInFolder = ctx().DB_Dir + QStringLiteral("MailIn/");
    pass.mailOutFolder = ctx().DB_Dir + QStringLiteral("MailOut/");
    pass.runAgain = true;

    // The budget runs on the monotonic clock; a new local date (midnight
    // passed) still ends the pass, as the seconds-since-midnight test did.
    const qint64 passStart = clock_.ElapsedMs();
    const QDate passDate = clock_.LocalNow().date();
    const auto timeLeft = [&] {
        return clock_.ElapsedMs() - passStart < 5000 && clock_.LocalNow().date() == passDate;
    };

    bool rowsRemain = false;
    while (timeLeft() && pass.runAgain) {
        pass.runAgain = false;
        auto rs = Guarded(kProc, [&] {
            return db().OpenRecordset(kSelection, 2, true, true, -1, Bind({DateParam(clock_.CorrectedNow())}));
        });
        while (!rs->Eof() && timeLeft()) {
            Row r;
            r.message_id = number(*rs, "message_id");
            r.user = text(*rs, "user");
            r.pin = text(*rs, "pin");
            r.message = text(*rs, "message");
            r.date_time_requested = date(*rs, "date_time_requested");
            r.frm = text(*rs, "frm");
            r.ascii_file = text(*rs, "ascii_file");
            r.mail_file = text(*rs, "mail_file");
            r.last_try = date(*rs, "last_try");
            r.repeat_interval = number(*rs, "repeat_interval");
            r.repeat_stop = rs->Fields(QStringLiteral("repeat_stop"));
            // The carrier probe: a Null carrier skips the row, untouched.
            const VbValue mc = rs->Fields(QStringLiteral("mcarrier"));
            const VbValue uc = rs->Fields(QStringLiteral("ucarrier"));
            r.carriersRead = !mc.isNull() && !uc.isNull();
            r.mcarrier = mc.toText();
            r.ucarrier = uc.toText();
            r.station = number(*rs, "station");
            r.transaction = number(*rs, "transaction");
            r.creator_name = text(*rs, "creator_name");
            r.creator_machine = text(*rs, "creator_machine");
            r.original_recipient = text(*rs, "original_recipient");
            r.group = yes(*rs, "group");
            r.on_call = yes(*rs, "on_call");
            r.ad_hoc = yes(*rs, "ad_hoc");
            r.forward = text(*rs, "forward");
            r.local = yes(*rs, "local");
            r.hold = yes(*rs, "hold");
            r.hold_start = timeOfDay(*rs, "hold_start");
            r.hold_stop = timeOfDay(*rs, "hold_stop");
            r.priority = number(*rs, "priority", 100);
            handleRow(r, pass);
            rs->MoveNext();
        }
        rowsRemain = !rs->Eof();
    }
    return rowsRemain;
}

void SchedRouting::handleRow(const Row& r, PassState& pass)
{
    if (!r.carriersRead)
        return;

    // Hold gate: times of day only, on the corrected clock.
    const QDateTime now = clock_.CorrectedNow();
    QDateTime effectiveRequestTime = r.date_time_requested;
    if (r.hold) {
        const QTime t = WholeSeconds(now.time());
        const QDate today = now.date();
        if (r.hold_stop > r.hold_start) {
            if (t > r.hold_start && t < r.hold_stop)
                effectiveRequestTime = QDateTime(today, r.hold_stop).addSecs(10);
        } else if (t > r.hold_start || t < r.hold_stop) {
            effectiveRequestTime = QDateTime(t > r.hold_start ? today.addDays(1) : today, r.hold_stop).addSecs(10);
        }
    }
    if (effectiveRequestTime > now)
        return;

    if (r.group)
        groupBranch(r, pass);
    else
        plainBranch(r, pass);
}

void SchedRouting::plainBranch(const Row& r, PassState& pass)
{
    const QString recipientName = r.ad_hoc ? r.pin : r.user;
    if (isDuplicate(r, recipientName, pass)) {
        deleteKeptMail(r, pass);
        Guarded(kProc, [&] {
            db().Execute(QStringLiteral("DELETE FROM \"messages\" WHERE \"message_id\" = ?"), -1, Bind({r.message_id}));
        });
        return;
    }

    Log("general", "monitor", "good", QString());
    Log("general", "monitor/disk", "general",
        QStringLiteral("Message scheduled for Recipient: ") + recipientName + QStringLiteral("  Sender: ") + r.frm);
    if (r.station > 9 && GUILogIt) {
        GUILogIt(QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("good"), QString());
        GUILogIt(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                 QStringLiteral("Message accepted. Station: ") + QString::number(r.station) +
                     QStringLiteral(" Recipient: ") + recipientName + QStringLiteral(" Sender: ") + r.frm +
                     QStringLiteral(" Message: ") + mdlZLCommon::StripNonPrintable(r.message));
    }
    if (r.repeat_interval > 0)
        insertRepeat(r, r.mcarrier);

    // A local recipient keeps the sender's carrier behind its own.
    const QString carrier = r.local ? (r.ucarrier + QLatin1Char(' ') + r.mcarrier).trimmed() : r.ucarrier;
    Guarded(kProc, [&] {
        db().Execute(QStringLiteral("UPDATE \"messages\" SET \"scheduled\" = TRUE, \"carrier\" = ?, \"priority\" = ?"
                                   " WHERE \"message_id\" = ?"),
                    -1, Bind({carrier, r.priority, r.message_id}));
    });
    if (!r.forward.trimmed().isEmpty())
        forward(r, pass);
    deleteKeptMail(r, pass);
}

void SchedRouting::closeGroupRow(const Row& r)
{
    // The group row stays; transaction 0 takes it out of its send.
    Guarded(kProc, [&] {
        db().Execute(QStringLiteral("UPDATE \"messages\" SET \"scheduled\" = TRUE, \"sent\" = TRUE,"
                                   " \"date_time_sent\" = ?, \"transaction\" = 0 WHERE \"message_id\" = ?"),
                    -1, Bind({DateParam(clock_.CorrectedNow()), r.message_id}));
    });
}

QString SchedRouting::copyKeptMail(const Row& r, const PassState& pass)
{
    if (r.mail_file.isEmpty() || !IsPlainFileName(r.mail_file))
        return QString();
    const QString copy = mdlZLCommon::UniqueName() + QStringLiteral(".pro");
    // Copied inside MailIn, through the open that judged the kept mail by
    // the rule of the family's own files. A kept mail passed over is not
    // copied, and the member row names no mail (its line says why); any
    // other failure is not looked at: the member row names the copy anyway.
    QString refusal;
    OwnFolder::CopyOwnFileIn(pass.mailInFolder, r.mail_file, copy, &refusal);
    if (!refusal.isEmpty()) {
        Log("general", "monitor/disk", "general", refusal);
        return QString();
    }
    return copy;
}

void SchedRouting::deleteKeptMail(const Row& r, const PassState& pass)
{
    if (r.mail_file.isEmpty() || !IsPlainFileName(r.mail_file))
        return;
    // Removed inside MailIn as the rule opens it, never by the path again.
    // One that stays is said with its cause: no pass looks at it again, and
    // a MailIn moved away or refused keeps it where the folder went.
    QString cause;
    const bool removed = mdlZLCommon::RetryStep(3, 0.5, [&] {
        const OwnFolder folder(pass.mailInFolder);
        if (!folder.IsOpen()) {
            cause = folder.RefusalLine();
            return false;
        }
        if (folder.Remove(r.mail_file))
            return true;
        cause = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    });
    if (!removed)
        Log("general", "monitor/disk", "general",
            QStringLiteral("Unable to delete kept mail (") + cause + QStringLiteral("): ") + pass.mailInFolder + r.mail_file);
}
