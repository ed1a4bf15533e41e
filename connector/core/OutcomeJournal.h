// The outcomes a connector owes the database: a row's outcome is one durable transaction,
// repeated through another writer's lock until a deadline; past it the statements are kept in the
// connector's own file (<DB_Dir>zlconnector<N>.outcomes, synced before it counts) and written
// first at the next send pass or start. Kept rows keep their claim meanwhile, so nobody else is
// offered them. File errors raise ZlError.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class DBObject;

class OutcomeJournal {
public:
    struct Statement {
        QString sql;
        QVariantList params;
    };

    void SetFile(const QString& file);
    QString File() const { return file_; }
    // True when written now; false when kept in the file for later.
    bool Write(DBObject& db, qint32 messageId, const QList<Statement>& statements, int deadlineMs);
    // Writes the kept outcomes in the order they were kept: true when none
    // is left, false when the database is still held.
    bool Flush(DBObject& db, int deadlineMs);
    bool Pending();
    // " AND "message_id" NOT IN (...)" for the claim releases; empty when
    // nothing is kept.
    QString NotKeptCondition();

private:
    struct Kept {
        qint32 messageId = 0;
        QList<Statement> statements;
    };
    void load();
    void save();
    QString file_;
    bool loaded_ = false;
    QList<Kept> kept_;
};
