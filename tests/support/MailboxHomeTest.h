// Fixture of the tests of the mailbox folders: a home whose database folder
// holds an empty "MailBoxes" folder, set as the program's DB_Dir, and the
// path of a mailbox folder or file below it.
#pragma once

#include "support/FixtureModes.h"
#include "support/ZlTest.h"

#include "shared/process/ProcessContext.h"

#include <QDir>

class MailboxHomeTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        ctx().DB_Dir = path("db/");
        FixtureModes::Folder(path("db/MailBoxes"));
    }
    QString box(const QString& rel) const { return path("db/MailBoxes/" + rel); }
};
