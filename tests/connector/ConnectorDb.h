// Fixture of the connector's database tests: DbTest's fresh database on both
// engines, made by the real creation (schema 1000 with its seed rows).
#pragma once
#include "support/DbTest.h"

#include "database/DatabaseCreation.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"

#include <QFile>

class ConnectorDb : public DbTest {
protected:
    void createTables() override {}
    void SetUp() override
    {
        DbTest::SetUp();
        if (!pg())
            for (const char* f : {"zephlink.mdb", "zephlink.mdb-wal", "zephlink.mdb-shm"})
                QFile::remove(dbDir() + QLatin1String(f));
        ctx().Prog_Dir = binDir() + QLatin1Char('/');
        db = std::make_unique<DBObject>();
        ASSERT_TRUE(CreateNewDatabase(*db));
    }
    void TearDown() override
    {
        db.reset();
        DbTest::TearDown();
    }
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
    QString value(const QString& sql)
    {
        auto rs = db->OpenRecordset(sql);
        return rs->Eof() ? QStringLiteral("<none>") : rs->Fields(0).toText();
    }
    std::unique_ptr<DBObject> db;
};
