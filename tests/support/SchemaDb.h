// Fixture of the tests over the real schema: DbTest's fresh database on both
// engines (the SQLite file removed first), made by the real creation with its
// seed rows and open as db, with readers of one value. A failed creation
// fails the set-up; a fixture built on this one checks HasFatalFailure().
#pragma once
#include "support/DbTest.h"

#include "database/DatabaseCreation.h"
#include "shared/db/RecordSet.h"
#include "shared/process/ProcessContext.h"

#include <memory>

class SchemaDb : public DbTest {
protected:
    void createTables() override {}
    void SetUp() override
    {
        DbTest::SetUp();
        prepareCreation();
        db = std::make_unique<DBObject>();
        ASSERT_TRUE(CreateNewDatabase(*db));
    }
    void TearDown() override
    {
        db.reset();
        DbTest::TearDown();
    }
    void exec(const QString& sql) { db->Execute(sql); }
    // The first column of the first row; "<none>" without a row.
    QString value(const QString& sql)
    {
        auto rs = db->OpenRecordset(sql);
        return rs->Eof() ? QStringLiteral("<none>") : rs->Fields(0).toText();
    }
    // The first column of the first row as a flag; false without a row.
    bool flag(const QString& sql)
    {
        auto rs = db->OpenRecordset(sql);
        return !rs->Eof() && rs->Fields(0).toCBool().value_or(false);
    }

    std::unique_ptr<DBObject> db;
};
