// The outcomes a connector owes the database: a row's outcome is one durable transaction,
// repeated through another writer's lock until a deadline; past it the outcome's values are kept
// in the connector's own file (<DB_Dir>zlconnector<N>.outcomes, KeptOutcomeFile, synced before it
// counts) and written first at the next send pass or start, through the same statements with
// bound values (OutcomeWrites), under the file's lock; the scheduler's maintenance writes what
// the connector has not (it is not set to run, or has not started) the same way. Kept rows keep
// their claim meanwhile, so nobody else is offered them. An outcome in hand (the peer gave it)
// or still being written when the program closes (a stop or a halt in the wait) is kept at the
// closing; every outcome reaches the database once, onto its own row only, and once there does
// what it does (its lines, its file's move, its notice), whoever wrote it. A file that is not
// this service's own, or that it cannot read, is set aside, never replaced or replayed. File
// errors raise ZlError.
#pragma once

#include "shared/db/OutcomeWrites.h"
#include "shared/files/KeptOutcomes.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class DBObject;

class OutcomeJournal {
public:
    using Outcome = KeptOutcomes::Outcome;

    void SetFile(const QString& file, qint32 connector);
    QString File() const { return kept_.Path(); }
    // True when written now (and completed); false when kept in the file
    // for later: the deadline passed, or stopAsked said so after a held
    // attempt (a stop waits for no deadline).
    bool Write(DBObject& db, const Outcome& outcome, int deadlineMs, const std::function<bool()>& stopAsked = {});
    // The peer has given the outcome (a relay's 250) and the dialogue still
    // has steps to go: a closing that comes before Write keeps it. Write or
    // Drop ends it.
    void Hold(const Outcome& outcome);
    void Drop() { inHand_.reset(); }
    // Writes the kept outcomes in the order they were kept: true when none
    // is left, false when the database is still held (or stopAsked).
    bool Flush(DBObject& db, int deadlineMs, const std::function<bool()>& stopAsked = {});
    bool Pending();
    // The closing's step, before it gives claims back: an outcome in hand
    // or still waiting to be written joins the kept ones, and the file holds
    // exactly what the database does not. True when something is kept.
    bool KeepAtClosing();
    // " AND "message_id" NOT IN (...)" for the claim releases; empty when
    // nothing is kept or in hand.
    QString NotKeptCondition();

private:
    void keep(Outcome outcome, const QString& why);
    KeptOutcomeFile kept_;
    // The outcome in hand and not yet committed: gone the moment it commits.
    std::optional<Outcome> inHand_;
    // The outcome in hand is in a write's wait on another writer's lock.
    bool inHandHeld_ = false;
    // Its write failed because the server connection was lost.
    bool inHandLost_ = false;
};
