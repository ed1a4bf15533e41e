// Fixture of the serial input's record and queueing tests: a fresh database
// of the real schema on SQLite and PostgreSQL (retry interval 60, notices
// on), the window's working state with the seed pattern rules, the module
// log at level 2, a program folder for the notice lists, and an error
// reporter that fails the test instead of retrying for ever.
#pragma once

#include "inputs/InputTest.h"

#include "inputs/serial/SerialQueue.h"
#include "inputs/serial/SerialRecords.h"
#include "inputs/serial/SerialState.h"
#include "shared/db/mdlDatabase.h"

using SerialRow = InputRow;

class SerialTest : public InputTest<SerialState> {
protected:
    SerialTest() : InputTest({QStringLiteral("frmZLGSerial"), QStringLiteral("ZLGSerial"), 2, true}) {}
    void SetUp() override
    {
        InputTest::SetUp();
        if (HasFatalFailure())
            return;
        makeFolders({"Database/MailOut", "Logs", "prog", "tmp"});
        noticeState();
    }

    struct User {
        QString name;
        bool serial = true;
        bool adhoc = false;
        bool multi = false;
        bool display = false;
        bool local = false;
        QString carrier;
    };
    void addUser(const User& u)
    {
        db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"serial_service\", \"ad_hoc\", \"multi_page\", "
                                   "\"display_group\", \"local\", \"carrier\") VALUES (?, %1, %2, %3, %4, %5, ?)")
                        .arg(b(u.serial), b(u.adhoc), b(u.multi), b(u.display), b(u.local)),
                    -1, {u.name, u.carrier});
    }
    // Hidden files left out.
    QStringList mailOut()
    {
        QStringList out;
        const QString dir = path(QStringLiteral("Database/MailOut"));
        for (const QString& f : QDir(dir).entryList(QDir::Files, QDir::Name))
            out << QString::fromUtf8(readFile(dir + QLatin1Char('/') + f));
        return out;
    }
};
