// Fixture of the connector's database tests: the real schema on both
// engines (SchemaDb), rows of the messages table, and another program's
// write lock on the queue, let go at the latest at the tear-down.
#pragma once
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
    // Another program's lock from a second connection: every write to the
    // queue waits (SQLite: the database's write lock; PostgreSQL: the
    // messages table), every read passes.
    void hold()
    {
        QSqlQuery q(raw(QStringLiteral("holder")));
        if (pg()) {
            ASSERT_TRUE(q.exec("BEGIN"));
            ASSERT_TRUE(q.exec("LOCK TABLE \"messages\" IN EXCLUSIVE MODE")) << q.lastError().text().toStdString();
        } else {
            ASSERT_TRUE(q.exec("BEGIN EXCLUSIVE")) << q.lastError().text().toStdString();
            ASSERT_TRUE(q.exec("UPDATE \"counters\" SET \"unique_id\" = \"unique_id\""));
        }
        holding_ = true;
    }
    void release()
    {
        if (!holding_)
            return;
        QSqlQuery q(raw(QStringLiteral("holder")));
        ASSERT_TRUE(q.exec("ROLLBACK"));
        holding_ = false;
    }
    bool holding_ = false;
};
