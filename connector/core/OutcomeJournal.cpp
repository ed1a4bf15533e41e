#include "connector/core/OutcomeJournal.h"

#include "shared/db/DBObject.h"
#include "shared/log/ZlError.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QDeadlineTimer>

namespace {

// Why an outcome was kept, for its line now and the one that writes it.
const QString kHeld = QStringLiteral("Database locked");
const QString kClosing = QStringLiteral("Program closing");
const QString kLost = QStringLiteral("Database connection lost");

}  // namespace

void OutcomeJournal::SetFile(const QString& file, qint32 connector)
{
    if (file == kept_.Path())
        return;
    kept_.SetFile(file, connector);
    inHand_.reset();
    inHandHeld_ = false;
}

void OutcomeJournal::keep(Outcome outcome, const QString& why)
{
    outcome.why = why;
    kept_.Append(outcome);
    mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                why + QStringLiteral(": outcome of message ") + QString::number(outcome.messageId) +
                                    QStringLiteral(" kept until it can be written"));
}

bool OutcomeJournal::Pending() { return !kept_.Kept().isEmpty(); }

QString OutcomeJournal::NotKeptCondition()
{
    QStringList ids;
    for (const Outcome& k : kept_.Kept())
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
    inHand_ = outcome;
    inHandHeld_ = false;
}

bool OutcomeJournal::Write(DBObject& db, const Outcome& outcome, int deadlineMs, const std::function<bool()>& stopAsked)
{
    using OutcomeWrites::Result;
    // In hand from here until it commits: a closing that comes in the
    // waits below (they let events run) keeps it rather than losing it.
    inHand_ = outcome;
    inHandHeld_ = false;
    // Outcomes go to the database in the order they were reached.
    if (kept_.Kept().isEmpty() || Flush(db, deadlineMs, stopAsked)) {
        inHandHeld_ = true;
        inHandLost_ = false;
        Result r = Result::Held;
        try {
            // By key: a row deleted while its page was on its way is updated
            // nowhere, and its lines, file and notice follow all the same.
            r = OutcomeWrites::Write(
                db, outcome, QDeadlineTimer(deadlineMs), stopAsked,
                [this] {
                    inHand_.reset();
                    inHandHeld_ = false;
                },
                OutcomeWrites::Match::Key);
        } catch (const ZlError& e) {
            // The connection went again after the data layer's own reconnect:
            // a halt that follows keeps the outcome, and its line says why.
            inHandLost_ = e.number == 3151;
            throw;
        }
        if (r == Result::Written) {
            OutcomeWrites::Complete(db, outcome);
            return true;
        }
        if (r == Result::NoRow) {
            // Its row is no longer this connector's to write: nothing is
            // kept for it, and nothing written elsewhere.
            inHand_.reset();
            inHandHeld_ = false;
            OutcomeWrites::SetAside(QString(), outcome);
            return true;
        }
    }
    // A closing in the wait kept it already.
    if (!inHand_)
        return false;
    const Outcome o = *inHand_;
    inHand_.reset();
    inHandHeld_ = false;
    keep(o, kHeld);
    return false;
}

bool OutcomeJournal::Flush(DBObject& db, int deadlineMs, const std::function<bool()>& stopAsked)
{
    return kept_.Flush(db, deadlineMs, stopAsked);
}

bool OutcomeJournal::KeepAtClosing()
{
    if (inHand_) {
        const Outcome o = *inHand_;
        // In a write's wait another writer held it; else the peer gave it
        // and the dialogue had not yet reached the write.
        const QString why = !inHandHeld_ ? kClosing : inHandLost_ ? kLost : kHeld;
        inHand_.reset();
        inHandHeld_ = false;
        keep(o, why);
    } else {
        kept_.SaveIfChanged();
    }
    return !kept_.Kept().isEmpty();
}
