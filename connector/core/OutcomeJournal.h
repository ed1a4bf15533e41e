// The outcomes a connector owes the database: a row's outcome is one durable transaction,
// repeated through another writer's lock until a deadline; past it the outcome's values are kept
// in the connector's own file (<DB_Dir>zlconnector<N>.outcomes, KeptOutcomes, synced before it
// counts) and written first at the next send pass or start, through the same statements with
// bound values. Kept rows keep their claim meanwhile, so nobody else is offered them, and the
// scheduler's maintenance leaves them claimed. An outcome in hand (the peer gave it) or still
// being written when the program closes (a stop or a halt in the wait) is kept at the closing;
// every outcome reaches the database once. A file that is not this service's own, or that it
// cannot read, is set aside, never replaced or replayed. File errors raise ZlError.
#pragma once

#include "shared/files/KeptOutcomes.h"

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class DBObject;

class OutcomeJournal {
public:
    using Outcome = KeptOutcomes::Outcome;
    struct Statement {
        QString sql;
        QVariantList params;
    };
    // The statements that write outcome: the one place the connector's
    // outcome statements are made, for the write and for a kept one alike.
    static QList<Statement> Statements(const Outcome& outcome);

    void SetFile(const QString& file);
    QString File() const { return file_; }
    // True when written now; false when kept in the file for later: the
    // deadline passed, or stopAsked said so after a held attempt (a stop
    // waits for no deadline).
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
    void load();
    void save();
    void logKept(qint32 messageId);
    bool writeOne(DBObject& db, const Outcome& outcome, const QDeadlineTimer& deadline,
                  const std::function<bool()>& stopAsked, const std::function<void()>& committed);
    QString file_;
    bool loaded_ = false;
    QList<Outcome> kept_;
    // The outcome in hand and not yet committed: gone the moment it commits.
    std::optional<Outcome> inHand_;
    // kept_ changed (an entry committed) and the file not yet rewritten.
    bool unsaved_ = false;
};
