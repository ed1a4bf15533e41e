// Fixture of the connector's database tests: the real schema on both
// engines (SchemaDb), rows of the messages table, and another program's
// write lock on the queue, let go at the latest at the tear-down.
#pragma once
#include "support/QueueLock.h"
#include "support/SchemaDb.h"

#include <QSqlError>
#include <QSqlQuery>

class ConnectorDb : public SchemaDb {
protected:
    // A routed row of a carrier; due unless lastTry is given.
    void addRow(const QString& carrier, const QString& lastTry = QStringLiteral("2000-01-01 00:00:00"),
                int dialer = 0, bool lock = false, bool sent = false, int priority = 100)
    {
        db->Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", \"scheduled\", "
                                   "\"sent\", \"lock\", \"dialer\", \"last_try\", \"priority\", \"station\") VALUES "
                                   "('bob', 'alice', 'Hello', ?, TRUE, ") +
                        (sent ? QStringLiteral("TRUE") : QStringLiteral("FALSE")) + QStringLiteral(", ") +
                        (lock ? QStringLiteral("TRUE") : QStringLiteral("FALSE")) +
                        QStringLiteral(", ?, '") + lastTry + QStringLiteral("', ?, 1)"),
                    -1, {carrier, dialer, priority});
    }
    void TearDown() override
    {
        release();
        SchemaDb::TearDown();
    }
    // Another program's lock from a second connection (QueueLock), let go
    // at the latest at the tear-down.
    void hold()
    {
        ASSERT_NO_FATAL_FAILURE(QueueLock::Hold(raw(QStringLiteral("holder")), pg()));
        holding_ = true;
    }
    void release()
    {
        if (!holding_)
            return;
        ASSERT_NO_FATAL_FAILURE(QueueLock::Release(raw(QStringLiteral("holder"))));
        holding_ = false;
    }
    bool holding_ = false;
};
