// Fixture of the connector's database tests: the real schema on both
// engines (SchemaDb) and rows of the messages table.
#pragma once
#include "support/SchemaDb.h"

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
};
