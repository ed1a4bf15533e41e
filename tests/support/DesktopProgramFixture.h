// Fixture of the tests that run a desktop program's road in process: a
// fresh home on both engines with no tables made up front (a test makes its
// database through the system's own creation, createDatabase), and the
// process end turned into the exception Ended with the exit code, which the
// test's runner of the road catches.
#pragma once

#include "support/DbTest.h"

#include "database/DatabaseCreation.h"
#include "shared/process/ProcessContext.h"

struct Ended {
    int code;
};

class DesktopProgramFixture : public DbTest {
protected:
    void createTables() override {}

    void SetUp() override
    {
        DbTest::SetUp();
        if (HasFatalFailure())
            return;
        ctx().exitHook = [](int code) { throw Ended{code}; };
    }

    // A new database of the current schema, closed again.
    void createDatabase()
    {
        prepareCreation();
        DBObject db;
        ASSERT_TRUE(CreateNewDatabase(db));
        db.CloseDb();
    }
};
