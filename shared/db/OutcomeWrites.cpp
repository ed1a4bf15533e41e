#include "shared/db/OutcomeWrites.h"

#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/BadMessageFile.h"
#include "shared/files/FlockWithin.h"
#include "shared/files/KeptFile.h"
#include "shared/files/MessageFileMoves.h"
#include "shared/files/OwnFolder.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/ZlError.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/notices/Notifications.h"
#include "shared/process/ProcessIdentity.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QSet>

#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OutcomeWrites {

namespace {

QVariant when(const QDateTime& t) { return mdlDatabase::BindValue(VbValue(t)); }

void line(const char* level, const QString& text)
{
    mdlZLErrorLogging::LogEvent(QLatin1String(level), QStringLiteral("monitor/disk"), QStringLiteral("general"), text);
}

// The first statement changed no row: the transaction is rolled back.
struct NoRowMatched {};

// "UPDATE messages SET <set>" for the row of the outcome. Written at once,
// by its key: the row is the connector's from its claim. Kept, the row it
// was reached on and no other: a kept file that outlived its rows (a
// database made anew or put back, a file under another connector's number)
// finds no row here rather than marking whatever row has that id now.
Statement rowUpdate(const Outcome& o, Match match, const QString& set, QVariantList params)
{
    // The row as this outcome leaves it: each assignment of set (a column
    // and a placeholder or a constant) is a condition, one that a value
    // written as NULL (no server) meets too.
    QString written = QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"message_id\" = ? AND ") +
                      QString(set)
                          .replace(QStringLiteral(", "), QStringLiteral(" AND "))
                          .replace(QStringLiteral(" = "), QStringLiteral(" IS NOT DISTINCT FROM "));
    QVariantList writtenParams = QVariantList{o.messageId} + params;
    QString sql = QStringLiteral("UPDATE \"messages\" SET ") + set + QStringLiteral(" WHERE \"message_id\" = ?");
    params << o.messageId;
    const bool ownRow = match == Match::OwnRow;
    if (ownRow) {
        sql += QStringLiteral(" AND \"sent\" = FALSE AND \"lock\" = TRUE AND \"dialer\" = ?");
        params << o.dialer;
    }
    // A file of the release before holds the id alone. Written at once, the
    // row goes by its key; whether it was already written is asked of the
    // row it was reached on all the same.
    if (o.requested.isValid()) {
        if (ownRow) {
            sql += QStringLiteral(" AND \"date_time_requested\" = ?");
            params << when(o.requested);
        }
        written += QStringLiteral(" AND \"date_time_requested\" = ?");
        writtenParams << when(o.requested);
    }
    if (o.transaction >= 0) {
        if (ownRow) {
            sql += QStringLiteral(" AND COALESCE(\"transaction\", 0) = ?");
            params << o.transaction;
        }
        written += QStringLiteral(" AND COALESCE(\"transaction\", 0) = ?");
        writtenParams << o.transaction;
    }
    return {sql, params, written, writtenParams};
}

// The row already holds what the outcome's own statement writes.
bool alreadyWritten(DBObject& db, const Statement& own)
{
    if (own.writtenSql.isEmpty())
        return false;
    const std::unique_ptr<RecordSet> rs = db.OpenRecordset(own.writtenSql, 8, true, true, -1, own.writtenParams);
    return !rs->Eof() && rs->Fields(0).toCLng().value_or(0) == 1;
}

QString kindName(Outcome::Kind kind)
{
    switch (kind) {
    case Outcome::Kind::Delivered:
        return QStringLiteral("Delivered");
    case Outcome::Kind::Aborted:
        return QStringLiteral("Aborted");
    case Outcome::Kind::Retry:
        return QStringLiteral("Retry");
    case Outcome::Kind::CarrierFailover:
        return QStringLiteral("Carrier failover");
    case Outcome::Kind::RecipientFailover:
        return QStringLiteral("Recipient failover");
    case Outcome::Kind::Failed:
        return QStringLiteral("Failed");
    case Outcome::Kind::NoRecipient:
        return QStringLiteral("No recipient");
    case Outcome::Kind::Command:
        return QStringLiteral("Command");
    }
    return QString();
}

void processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// The delivery procedure of the carrier's dial_type, for an outcome of a
// file that did not carry its own.
QString carrierProcedure(DBObject& db, const QString& carrier)
{
    QString dialType;
    Guarded("Complete", [&] {
        const auto rs = db.OpenRecordset(
            QStringLiteral("SELECT \"dial_type\" FROM \"carriers\" WHERE \"carrier\" = ? LIMIT 1"), 8, true, true, -1,
            {carrier});
        dialType = rs->Eof() ? QString() : rs->Fields(0).toText();
    });
    return DeliveryProcedure(carrier, dialType);
}

}  // namespace

QString DeliveryProcedure(const QString& carrierKey, const QString& dialType)
{
    if (carrierKey == QLatin1String("data247"))
        return QStringLiteral("SendData247");
    // The connector's dispatch codes (DialDispatch::Table), each with the name
    // its procedure's errors carry; the mail procedure's is "SendSMTP".
    static const QList<QPair<QString, QString>> names = {
        {QStringLiteral("gsm"), QStringLiteral("SendGSM")},     {QStringLiteral("ucp"), QStringLiteral("SendUCP")},
        {QStringLiteral("tap"), QStringLiteral("SendTAP")},     {QStringLiteral("tip"), QStringLiteral("SendTAPIP")},
        {QStringLiteral("ton"), QStringLiteral("SendTone")},    {QStringLiteral("eml"), QStringLiteral("SendSMTP")},
        {QStringLiteral("snp"), QStringLiteral("SendSNPP")},    {QStringLiteral("wct"), QStringLiteral("SendWCTP")},
        {QStringLiteral("fax"), QStringLiteral("SendFax")},     {QStringLiteral("fxs"), QStringLiteral("SendFaxSrv")},
        {QStringLiteral("tcp"), QStringLiteral("SendTCP")},     {QStringLiteral("ser"), QStringLiteral("SendSerial")},
        {QStringLiteral("fil"), QStringLiteral("SendFile")},    {QStringLiteral("pst"), QStringLiteral("SendPost")},
        {QStringLiteral("get"), QStringLiteral("SendGet")},     {QStringLiteral("gip"), QStringLiteral("SendGSMIP")},
        {QStringLiteral("sns"), QStringLiteral("SendAwsSns")},  {QStringLiteral("xmp"), QStringLiteral("SendXMPP")},
    };
    const QString code = dialType.left(3);
    for (const auto& n : names)
        if (n.first == code)
            return n.second;
    return QStringLiteral("Send");
}

QList<Statement> Statements(const Outcome& o, Match match)
{
    using Kind = Outcome::Kind;
    switch (o.kind) {
    case Kind::Delivered:
        // One transaction: the row, its recipient's message number and the
        // carrier's count, the last two only where they change.
        return {rowUpdate(o, match,
                          QStringLiteral("\"sent\" = TRUE, \"error\" = FALSE, \"lock\" = FALSE, \"dialer\" = ?, "
                                         "\"date_time_sent\" = ?, \"ordinix_index\" = ?, \"server\" = ?"),
                          {o.dialer, when(o.time), o.ordinix, o.server}),
                {QStringLiteral("UPDATE \"users\" SET \"ordinix_index\" = ? WHERE \"user\" = ? AND "
                                "\"ordinix_index\" <> ?"),
                 {o.ordinix, o.recipient, o.ordinix}},
                {QStringLiteral("UPDATE \"carriers\" SET \"retries\" = 0 WHERE \"carrier\" = ? AND \"retries\" <> 0"),
                 {o.carrier}}};
    case Kind::Aborted:
        return {rowUpdate(o, match,
                          QStringLiteral("\"message\" = ?, \"sent\" = TRUE, \"error\" = FALSE, \"lock\" = FALSE, "
                                         "\"dialer\" = ?, \"date_time_sent\" = ?, \"ordinix_index\" = ?, \"server\" = ?"),
                          {o.text, o.dialer, when(o.time), o.ordinix, o.server})};
    case Kind::Retry:
        return {rowUpdate(o, match, QStringLiteral("\"retries\" = ?, \"last_try\" = ?, \"lock\" = FALSE, \"dialer\" = 0"),
                          {o.retries, when(o.time)})};
    case Kind::CarrierFailover:
        return {rowUpdate(o, match,
                          QStringLiteral("\"carrier\" = ?, \"lock\" = FALSE, \"dialer\" = 0, \"retries\" = 0, "
                                         "\"last_try\" = ?"),
                          {o.carrier, when(o.time)})};
    case Kind::RecipientFailover:
        return {rowUpdate(o, match,
                          QStringLiteral("\"user\" = ?, \"scheduled\" = FALSE, \"lock\" = FALSE, \"dialer\" = 0, "
                                         "\"retries\" = 0, \"last_recipient\" = ?"),
                          {o.recipient, o.text})};
    case Kind::Failed:
        if (o.zeroRetries)
            return {rowUpdate(o, match,
                              QStringLiteral("\"sent\" = TRUE, \"error\" = TRUE, \"lock\" = FALSE, \"retries\" = 0, "
                                             "\"date_time_sent\" = ?, \"server\" = ?"),
                              {when(o.time), o.server})};
        return {rowUpdate(o, match,
                          QStringLiteral("\"sent\" = TRUE, \"error\" = TRUE, \"lock\" = FALSE, \"dialer\" = ?, "
                                         "\"date_time_sent\" = ?, \"server\" = ?"),
                          {o.dialer, when(o.time), o.server})};
    case Kind::NoRecipient:
        return {rowUpdate(o, match,
                          QStringLiteral("\"sent\" = TRUE, \"error\" = TRUE, \"lock\" = FALSE, ") +
                              (o.zeroRetries ? QStringLiteral("\"retries\" = 0, ") : QString()) +
                              QStringLiteral("\"dialer\" = ?, \"date_time_sent\" = ?, \"server\" = ?"),
                          {o.dialer, when(o.time), o.server})};
    case Kind::Command:
        return {rowUpdate(o, match,
                          QStringLiteral("\"sent\" = TRUE, \"error\" = FALSE, \"lock\" = FALSE, \"date_time_sent\" = ?, "
                                         "\"ordinix_index\" = ?, \"retries\" = 0, \"server\" = ?"),
                          {when(o.time), o.ordinix, o.server}),
                {QStringLiteral("UPDATE \"carriers\" SET \"retries\" = 0 WHERE \"carrier\" = ?"), {o.carrier}}};
    }
    return {};
}

Result Write(DBObject& db, const Outcome& outcome, const QDeadlineTimer& deadline, const std::function<bool()>& giveUp,
             const std::function<void()>& committed, Match match)
{
    const QList<Statement> statements = Statements(outcome, match);
    try {
        const bool written = db.TransactionUntil(
            [&] {
                for (qsizetype i = 0; i < statements.size(); ++i) {
                    const Statement& st = statements[i];
                    // By key, a row gone is updated nowhere and the rest
                    // of the outcome goes on.
                    if (i > 0 || match == Match::Key)
                        db.Execute(st.sql, -1, st.params);
                    else if (db.ExecuteRA(st.sql, -1, st.params) != 1)
                        throw NoRowMatched{};
                }
            },
            deadline, giveUp, committed);
        return written ? Result::Written : Result::Held;
    } catch (const NoRowMatched&) {
        // The connection lost with a COMMIT's answer, the body ran again on a
        // fresh one: the first commit landed, and the row holds this outcome.
        if (!statements.isEmpty() && alreadyWritten(db, statements.first())) {
            if (committed)
                committed();
            return Result::Written;
        }
        return Result::NoRow;
    }
}

void Complete(DBObject& db, const Outcome& o)
{
    for (const KeptOutcomes::Line& l : o.lines)
        mdlZLErrorLogging::LogEvent(l.level, l.destinations, l.event, l.text);
    if (!o.goodFile.isEmpty())
        DialFileMoves::MoveToGood(o.asciiPath, o.goodFile);
    if (!o.messageFile.isEmpty())
        DialFileMoves::MoveMessageFileToGood(o.asciiPath, o.messageFile);
    if (o.badRecord) {
        // Its file errors are the delivery's, as they were before the
        // outcome was kept.
        const QByteArray procedure = (o.procedure.isEmpty() ? carrierProcedure(db, o.carrier) : o.procedure).toLatin1();
        // The file is closed, then pending events run, as every writer of
        // one does.
        if (!BadMessageFile::RecordFailed(o.asciiPath, o.badFile, o.badUser, o.badFrm, o.badText, procedure.constData())
                 .isEmpty())
            processEvents();
    }
    if (!o.badMessageFile.isEmpty())
        DialFileMoves::MoveMessageFileToBad(o.asciiPath, o.badMessageFile);
    if (o.notice.type != 0)
        SendNotice(db, o.notice);
}

void SendNotice(DBObject& db, const KeptOutcomes::Notice& n)
{
    DialNotices::NoticeState s;
    s.RovEridEnabled = n.rovEridEnabled;
    s.MailDomain = n.mailDomain;
    s.PostmasterAddress = n.postmaster;
    s.MailOutDir = n.mailOutDir;
    s.PagerId = n.pagerId;
    s.Row.frm = n.frm;
    s.Row.original_recipient = n.originalRecipient;
    s.Row.last_recipient = n.lastRecipient;
    s.Row.carrier = n.carrier;
    s.Row.user = n.user;
    s.Row.date_time_requested = n.requested;
    s.LookupRecipient = [&db](const QString& user) { return DialNotices::LookupRecipientOn(db, user); };
    DialNotices::SendNotifications(s, n.message, n.type, n.errorMessage);
}

QString Describe(const Outcome& o)
{
    QString text = kindName(o.kind) + QStringLiteral(" outcome of message ") + QString::number(o.messageId) +
                   QStringLiteral(" (connector ") + QString::number(o.dialer);
    if (o.requested.isValid())
        text += QStringLiteral(", requested ") + o.requested.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (o.transaction >= 0)
        text += QStringLiteral(", transaction ") + QString::number(o.transaction);
    if (o.time.isValid())
        text += QStringLiteral(", reached ") + o.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return text + QLatin1Char(')');
}

void SetAside(const QString& keptFile, const Outcome& outcome)
{
    QString where;
    if (!keptFile.isEmpty()) {
        const QString aside = keptFile + QStringLiteral(".unmatched");
        QList<Outcome> all = KeptOutcomes::Read(aside).outcomes;
        all << outcome;
        KeptFile::Save(aside, KeptOutcomes::Encode(all));
        where = QStringLiteral("; kept in ") + aside;
    }
    line("general", (keptFile.isEmpty() ? QStringLiteral("Outcome") : QStringLiteral("Kept outcome")) +
                        QStringLiteral(" matches no row waiting for it, not written: ") + Describe(outcome) + where);
}

}  // namespace OutcomeWrites

// ---- KeptOutcomeFile ----------------------------------------------------------------

namespace {

// Held for a scope: the lock is let go however the scope ends.
struct Locked {
    KeptOutcomeFile& file;
    ~Locked() { file.Unlock(); }
};

}  // namespace

void KeptOutcomeFile::SetFile(const QString& path, qint32 connector)
{
    if (path == path_ && connector == connector_)
        return;
    Unlock();
    path_ = path;
    connector_ = connector;
    loaded_ = false;
    kept_.clear();
    unsaved_ = false;
}

const QList<KeptOutcomeFile::Outcome>& KeptOutcomeFile::Kept()
{
    if (!loaded_)
        reload();
    return kept_;
}

void KeptOutcomeFile::reload()
{
    kept_.clear();
    loaded_ = true;
    unsaved_ = false;
    if (path_.isEmpty())
        return;
    // A file that is not whole is set aside with its line (Read); the
    // outcomes read whole before a damage are still owed, and go to a file
    // of their own again.
    const KeptOutcomes::Reading r = KeptOutcomes::Read(path_);
    kept_ = r.outcomes;
    if (!r.whole && !kept_.isEmpty())
        save();
}

void KeptOutcomeFile::save()
{
    if (kept_.isEmpty())
        KeptFile::Remove(path_);
    else
        // The kept outcome stands in for a durable commit: on the disk
        // before the run goes on.
        KeptFile::Save(path_, KeptOutcomes::Encode(kept_));
    unsaved_ = false;
}

bool KeptOutcomeFile::Lock(int waitMs)
{
    if (lockDepth_ > 0) {
        ++lockDepth_;
        return true;
    }
    if (path_.isEmpty()) {
        lockDepth_ = 1;
        return true;
    }
    const QFileInfo info(path_);
    const OwnFolder folder(info.absolutePath());
    if (!folder.IsOpen()) {
        // No folder, no file to share: nobody else writes it either.
        if (folder.Missing()) {
            lockDepth_ = 1;
            loaded_ = false;
            return true;
        }
        mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"),
                                    QStringLiteral("general"), folder.RefusalLine());
        return false;
    }
    const QByteArray name = QFile::encodeName(info.fileName() + QStringLiteral(".lock"));
    const QString lockPath = folder.Path() + info.fileName() + QStringLiteral(".lock");
    // Never replaced, whatever stands at the name: a living process may
    // hold it, and a second lock file would let two writers in at once.
    const int fd = ::openat(folder.Fd(), name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat st {};
    const bool looked = fd >= 0 ? ::fstat(fd, &st) == 0 : ::fstatat(folder.Fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const QString why = looked ? KeptOutcomeLock::WhyRefused(st) : QString::fromLocal8Bit(std::strerror(errno));
    if (fd < 0 || !why.isEmpty()) {
        if (fd >= 0)
            ::close(fd);
        KeptOutcomeLock::SayOnce(looked ? KeptOutcomeLock::RefusalLine(lockPath, st, why)
                                        : QStringLiteral("Kept outcomes lock %1 - not used: %2").arg(why, lockPath));
        return false;
    }
    if (!mdlZLCommon::FlockWithin(fd, LOCK_EX, std::chrono::milliseconds(std::max(waitMs, 0)))) {
        // A wait as long as a keep's that still finds it held says who
        // holds it: whoever takes it writes its process id into it.
        if (waitMs >= KeptOutcomeLock::kKeepWaitMs)
            mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"),
                                        QStringLiteral("general"), KeptOutcomeLock::HeldLine(fd, lockPath, waitMs));
        ::close(fd);
        return false;
    }
    KeptOutcomeLock::WriteHolder(fd);
    lockFd_ = fd;
    lockDepth_ = 1;
    // Another writer may have written or added to it since it was read.
    try {
        reload();
    } catch (...) {
        Unlock();
        throw;
    }
    return true;
}

namespace KeptOutcomeLock {

QString WhyRefused(const struct stat& st)
{
    if (const QString why = OwnFolder::WhyNotOneRegularFile(st); !why.isEmpty())
        return why;
    if (st.st_uid != ::geteuid())
        return QStringLiteral("is not owned by the service");
    // Whoever may open it at all may hold it (flock needs no more than a
    // read), and every keep of the connector would wait on that account.
    if (st.st_mode & 077)
        return QStringLiteral("is open to its group or others");
    return QString();
}

QString RefusalLine(const QString& path, const struct stat& st, const QString& why)
{
    const passwd* pw = ::getpwuid(st.st_uid);
    const QString owner = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(st.st_uid);
    return QStringLiteral("Kept outcomes lock %1 - not used: %2 (owner %3, mode 0%4; fix: remove it while no "
                          "connector runs, and the connector makes its own)")
        .arg(why, path, owner, QString::number(st.st_mode & 07777, 8));
}

void SayOnce(const QString& line)
{
    mdlZLErrorLogging::LogEventOnce(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                    line);
}

void WriteHolder(int fd)
{
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
}

QString HeldLine(int fd, const QString& path, int waitMs)
{
    char buffer[32] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    bool ok = false;
    const qint64 pid = n > 0 ? QByteArray(buffer, int(n)).trimmed().toLongLong(&ok) : 0;
    QString who = QStringLiteral("a process that did not say its id");
    if (ok && pid > 0) {
        ProcessAccount account;
        who = ProcessStartTime(pid) == 0 ? QStringLiteral("process %1, which no longer runs").arg(pid)
              : ReadProcessAccount(pid, account)
                  ? QStringLiteral("process %1 (uid %2)").arg(pid).arg(account.effective)
                  : QStringLiteral("process %1").arg(pid);
    }
    return QStringLiteral("Kept outcomes lock held longer than %1 s by %2: %3").arg(waitMs / 1000).arg(who, path);
}

}  // namespace KeptOutcomeLock

void KeptOutcomeFile::Unlock()
{
    if (lockDepth_ == 0 || --lockDepth_ > 0)
        return;
    if (lockFd_ >= 0)
        ::close(lockFd_);
    lockFd_ = -1;
}

void KeptOutcomeFile::Append(const Outcome& outcome)
{
    // The maintenance holds the lock only for its few writes; a keep never
    // gives the outcome up for a lock, so past the wait it is saved anyway.
    const bool locked = Lock(KeptOutcomeLock::kKeepWaitMs);
    if (!locked && !loaded_)
        reload();
    kept_ << outcome;
    save();
    if (locked)
        Unlock();
}

void KeptOutcomeFile::SaveIfChanged()
{
    if (unsaved_)
        save();
}

bool KeptOutcomeFile::Flush(DBObject& db, int deadlineMs, const std::function<bool()>& giveUp, int lockWaitMs)
{
    using OutcomeWrites::Result;
    const QDeadlineTimer deadline(deadlineMs);
    if (!Lock(lockWaitMs < 0 ? deadlineMs : lockWaitMs))
        return false;
    const Locked locked{*this};
    while (!kept_.isEmpty()) {
        const Outcome k = kept_.first();
        // Out of the list the moment it commits; the file follows at once,
        // or at the closing should one come first.
        const Result r = k.dialer == connector_
                             ? OutcomeWrites::Write(db, k, deadline, giveUp,
                                                    [this] {
                                                        kept_.removeFirst();
                                                        unsaved_ = true;
                                                    })
                             : Result::NoRow;
        if (r == Result::Held)
            return false;
        if (r == Result::NoRow) {
            OutcomeWrites::SetAside(path_, k);
            kept_.removeFirst();
            save();
            continue;
        }
        save();
        mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                    QStringLiteral("Kept outcome of message ") + QString::number(k.messageId) +
                                        QStringLiteral(" written") +
                                        (k.why.isEmpty() ? QString() : QStringLiteral(" (kept: ") + k.why + QLatin1Char(')')));
        OutcomeWrites::Complete(db, k);
    }
    return true;
}

namespace KeptOutcomeFiles {

namespace {
// A connector holds its file's lock only while it writes the file itself;
// the maintenance then leaves the file to it rather than wait.
constexpr int kLockWaitMs = 1000;
}  // namespace

QSet<qint32> WriteAll(DBObject& db, const QString& dbDir, int deadlineMs)
{
    QSet<qint32> kept;
    for (int n = 1; n <= 16; ++n) {
        const QString path = KeptOutcomes::FileOf(dbDir, n);
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            continue;
        KeptOutcomeFile file;
        file.SetFile(path, n);
        bool clear = false;
        try {
            clear = file.Flush(db, deadlineMs, {}, kLockWaitMs);
        } catch (const ZlError& e) {
            mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"),
                                        QStringLiteral("general"),
                                        QStringLiteral("Kept outcomes of connector ") + QString::number(n) +
                                            QStringLiteral(" not written: ") + e.description);
        }
        if (clear)
            continue;
        // Left to its connector (its lock kept, the database held): its rows
        // stay claimed.
        for (const KeptOutcomes::Outcome& o : KeptOutcomes::Read(path, false).outcomes)
            kept.insert(o.messageId);
    }
    return kept;
}

}  // namespace KeptOutcomeFiles
