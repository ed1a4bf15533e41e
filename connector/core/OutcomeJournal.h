// The outcomes a connector owes the database: a row's outcome is one durable transaction,
// repeated through another writer's lock until a deadline; past it the statements are kept in the
// connector's own file (<DB_Dir>zlconnector<N>.outcomes, synced before it counts) and written
// first at the next send pass or start. Kept rows keep their claim meanwhile, so nobody else is
// offered them. An outcome still being written when the program closes (a stop or a halt in the
// wait) is kept at the closing; every outcome reaches the database once. A file this program
// cannot read is set aside ("<file>.bad", ".bad.1" ...), never replaced. File errors raise ZlError.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class DBObject;

class OutcomeJournal {
public:
    struct Statement {
        QString sql;
        QVariantList params;
    };

    void SetFile(const QString& file);
    QString File() const { return file_; }
    // True when written now; false when kept in the file for later: the
    // deadline passed, or stopAsked said so after a held attempt (a stop
    // waits for no deadline).
    bool Write(DBObject& db, qint32 messageId, const QList<Statement>& statements, int deadlineMs,
               const std::function<bool()>& stopAsked = {});
    // Writes the kept outcomes in the order they were kept: true when none
    // is left, false when the database is still held (or stopAsked).
    bool Flush(DBObject& db, int deadlineMs, const std::function<bool()>& stopAsked = {});
    bool Pending();
    // The closing's step, before it gives claims back: an outcome that Write
    // is still waiting to write joins the kept ones, and the file holds
    // exactly what the database does not. True when something is kept.
    bool KeepAtClosing();
    // " AND "message_id" NOT IN (...)" for the claim releases; empty when
    // nothing is kept or being written.
    QString NotKeptCondition();

private:
    struct Kept {
        qint32 messageId = 0;
        QList<Statement> statements;
    };
    void load();
    void save();
    void logKept(qint32 messageId);
    QString file_;
    bool loaded_ = false;
    QList<Kept> kept_;
    // The outcome Write is waiting to write; gone the moment it commits.
    std::optional<Kept> inHand_;
    // kept_ changed (an entry committed) and the file not yet rewritten.
    bool unsaved_ = false;
};
