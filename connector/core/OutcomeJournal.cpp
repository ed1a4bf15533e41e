#include "connector/core/OutcomeJournal.h"

#include "shared/db/DBObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/KeptFile.h"
#include "shared/log/ZlError.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QDeadlineTimer>
#include <QFile>

namespace {

QVariant when(const QDateTime& t) { return mdlDatabase::BindValue(VbValue(t)); }

}  // namespace

QList<OutcomeJournal::Statement> OutcomeJournal::Statements(const Outcome& o)
{
    using Kind = Outcome::Kind;
    switch (o.kind) {
    case Kind::Delivered:
        // One transaction: the row, its recipient's message number and the
        // carrier's count, the last two only where they change.
        return {{QStringLiteral("UPDATE \"messages\" SET \"sent\" = TRUE, \"error\" = FALSE, \"lock\" = FALSE, "
                                "\"dialer\" = ?, \"date_time_sent\" = ?, \"ordinix_index\" = ?, \"server\" = ? "
                                "WHERE \"message_id\" = ?"),
                 {o.dialer, when(o.time), o.ordinix, o.server, o.messageId}},
                {QStringLiteral("UPDATE \"users\" SET \"ordinix_index\" = ? WHERE \"user\" = ? AND "
                                "\"ordinix_index\" <> ?"),
                 {o.ordinix, o.recipient, o.ordinix}},
                {QStringLiteral("UPDATE \"carriers\" SET \"retries\" = 0 WHERE \"carrier\" = ? AND \"retries\" <> 0"),
                 {o.carrier}}};
    case Kind::Aborted:
        return {{QStringLiteral("UPDATE \"messages\" SET \"message\" = ?, \"sent\" = TRUE, \"error\" = FALSE, "
                                "\"lock\" = FALSE, \"dialer\" = ?, \"date_time_sent\" = ?, \"ordinix_index\" = ?, "
                                "\"server\" = ? WHERE \"message_id\" = ?"),
                 {o.text, o.dialer, when(o.time), o.ordinix, o.server, o.messageId}}};
    case Kind::Retry:
        return {{QStringLiteral("UPDATE \"messages\" SET \"retries\" = ?, \"last_try\" = ?, \"lock\" = FALSE, "
                                "\"dialer\" = 0 WHERE \"message_id\" = ?"),
                 {o.retries, when(o.time), o.messageId}}};
    case Kind::CarrierFailover:
        return {{QStringLiteral("UPDATE \"messages\" SET \"carrier\" = ?, \"lock\" = FALSE, \"dialer\" = 0, "
                                "\"retries\" = 0, \"last_try\" = ? WHERE \"message_id\" = ?"),
                 {o.carrier, when(o.time), o.messageId}}};
    case Kind::RecipientFailover:
        return {{QStringLiteral("UPDATE \"messages\" SET \"user\" = ?, \"scheduled\" = FALSE, \"lock\" = FALSE, "
                                "\"dialer\" = 0, \"retries\" = 0, \"last_recipient\" = ? WHERE \"message_id\" = ?"),
                 {o.recipient, o.text, o.messageId}}};
    case Kind::Failed:
        if (o.zeroRetries)
            return {{QStringLiteral("UPDATE \"messages\" SET \"sent\" = TRUE, \"error\" = TRUE, \"lock\" = FALSE, "
                                    "\"retries\" = 0, \"date_time_sent\" = ?, \"server\" = ? WHERE \"message_id\" = ?"),
                     {when(o.time), o.server, o.messageId}}};
        return {{QStringLiteral("UPDATE \"messages\" SET \"sent\" = TRUE, \"error\" = TRUE, \"lock\" = FALSE, "
                                "\"dialer\" = ?, \"date_time_sent\" = ?, \"server\" = ? WHERE \"message_id\" = ?"),
                 {o.dialer, when(o.time), o.server, o.messageId}}};
    case Kind::NoRecipient:
        return {{QStringLiteral("UPDATE \"messages\" SET \"sent\" = TRUE, \"error\" = TRUE, \"lock\" = FALSE, ") +
                     (o.zeroRetries ? QStringLiteral("\"retries\" = 0, ") : QString()) +
                     QStringLiteral("\"dialer\" = ?, \"date_time_sent\" = ?, \"server\" = ? WHERE \"message_id\" = ?"),
                 {o.dialer, when(o.time), o.server, o.messageId}}};
    case Kind::Command:
        return {{QStringLiteral("UPDATE \"messages\" SET \"sent\" = TRUE, \"error\" = FALSE, \"lock\" = FALSE, "
                                "\"date_time_sent\" = ?, \"ordinix_index\" = ?, \"retries\" = 0, \"server\" = ? "
                                "WHERE \"message_id\" = ?"),
                 {when(o.time), o.ordinix, o.server, o.messageId}},
                {QStringLiteral("UPDATE \"carriers\" SET \"retries\" = 0 WHERE \"carrier\" = ?"), {o.carrier}}};
    }
    return {};
}

void OutcomeJournal::SetFile(const QString& file)
{
    if (file == file_)
        return;
    file_ = file;
    loaded_ = false;
    kept_.clear();
    inHand_.reset();
    unsaved_ = false;
}

void OutcomeJournal::load()
{
    if (loaded_)
        return;
    kept_.clear();
    if (file_.isEmpty()) {
        loaded_ = true;
        return;
    }
    // A file that is not whole is set aside with its line (Read); the
    // outcomes read whole before a damage are still owed, and go to a file
    // of their own again.
    const KeptOutcomes::Reading r = KeptOutcomes::Read(file_);
    kept_ = r.outcomes;
    loaded_ = true;
    if (!r.whole && !kept_.isEmpty())
        save();
}

void OutcomeJournal::save()
{
    if (kept_.isEmpty()) {
        QFile::remove(file_);
        unsaved_ = false;
        return;
    }
    // The kept outcome stands in for a durable commit: on the disk before
    // the run goes on.
    KeptFile::Save(file_, KeptOutcomes::Encode(kept_));
    unsaved_ = false;
}

void OutcomeJournal::logKept(qint32 messageId)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                QStringLiteral("Database locked: outcome of message ") + QString::number(messageId) +
                                    QStringLiteral(" kept until it can be written"));
}

bool OutcomeJournal::Pending()
{
    load();
    return !kept_.isEmpty();
}

QString OutcomeJournal::NotKeptCondition()
{
    load();
    QStringList ids;
    for (const Outcome& k : kept_)
        ids << QString::number(k.messageId);
    // A row whose outcome is in hand, or could not even be kept, is still
    // not free.
    if (inHand_)
        ids << QString::number(inHand_->messageId);
    if (ids.isEmpty())
        return QString();
    return QStringLiteral(" AND \"message_id\" NOT IN (") + ids.join(QLatin1Char(',')) + QLatin1Char(')');
}

void OutcomeJournal::Hold(const Outcome& outcome)
{
    load();
    inHand_ = outcome;
}

bool OutcomeJournal::writeOne(DBObject& db, const Outcome& outcome, const QDeadlineTimer& deadline,
                              const std::function<bool()>& stopAsked, const std::function<void()>& committed)
{
    const QList<Statement> statements = Statements(outcome);
    return db.TransactionUntil(
        [&] {
            for (const Statement& st : statements)
                db.Execute(st.sql, -1, st.params);
        },
        deadline, stopAsked, committed);
}

bool OutcomeJournal::Write(DBObject& db, const Outcome& outcome, int deadlineMs, const std::function<bool()>& stopAsked)
{
    load();
    // In hand from here until it commits: a closing that comes in the
    // waits below (they let events run) keeps it rather than losing it.
    inHand_ = outcome;
    // Outcomes go to the database in the order they were reached.
    if (kept_.isEmpty() || Flush(db, deadlineMs, stopAsked)) {
        if (writeOne(db, outcome, QDeadlineTimer(deadlineMs), stopAsked, [this] { inHand_.reset(); }))
            return true;
    }
    if (!inHand_)
        return true;
    kept_ << *inHand_;
    inHand_.reset();
    save();
    logKept(outcome.messageId);
    return false;
}

bool OutcomeJournal::Flush(DBObject& db, int deadlineMs, const std::function<bool()>& stopAsked)
{
    load();
    const QDeadlineTimer deadline(deadlineMs);
    while (!kept_.isEmpty()) {
        const Outcome k = kept_.first();
        // Out of the list the moment it commits; the file follows at once,
        // or at the closing should one come first.
        const bool written = writeOne(db, k, deadline, stopAsked, [this] {
            kept_.removeFirst();
            unsaved_ = true;
        });
        if (!written)
            return false;
        save();
        mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                    QStringLiteral("Kept outcome of message ") + QString::number(k.messageId) +
                                        QStringLiteral(" written"));
    }
    return true;
}

bool OutcomeJournal::KeepAtClosing()
{
    if (inHand_) {
        const qint32 id = inHand_->messageId;
        kept_ << *inHand_;
        inHand_.reset();
        save();
        logKept(id);
    } else if (unsaved_) {
        save();
    }
    return !kept_.isEmpty();
}
