// Fixture of the schema tests: DbTest's fresh SQLite folder (without a file)
// or fresh PostgreSQL database (without tables), the program folder where the
// build put the creation scripts, and an error reporter that fails the test
// instead of retrying.
#pragma once

#include "support/DbTest.h"
#include "support/ThrowingReporter.h"

#include "database/DatabaseCreation.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"

#include <QFile>

class SchemaTest : public DbTest {
protected:
    void createTables() override {}
    void SetUp() override
    {
        DbTest::SetUp();
        prepareCreation();
        SetErrorReporter(&reporter_);
    }
    void TearDown() override
    {
        SetErrorReporter(nullptr);
        DbTest::TearDown();
    }
    // A new database through the creation, left open on db.
    std::unique_ptr<DBObject> created()
    {
        auto db = std::make_unique<DBObject>();
        EXPECT_TRUE(CreateNewDatabase(*db));
        return db;
    }
    static QString one(DBObject& db, const QString& sql)
    {
        auto rs = db.OpenRecordset(sql);
        return rs->Eof() ? QStringLiteral("<none>") : rs->Fields(0).toText();
    }

private:
    ThrowingReporter reporter_;
};
