// Fixture of the serial input's record and queueing tests: a fresh database
// of the real schema on SQLite and PostgreSQL (retry interval 60, notices
// on), the window's working state with the seed pattern rules, the module
// log at level 2, a program folder for the notice lists, and an error
// reporter that fails the test instead of retrying for ever.
#pragma once

#include "support/DbTest.h"
#include "support/ThrowingReporter.h"

#include "database/DatabaseCreation.h"
#include "inputs/serial/SerialQueue.h"
#include "inputs/serial/SerialRecords.h"
#include "inputs/serial/SerialState.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"

#include <QDir>
#include <QMap>

#include <memory>

using SerialRow = QMap<QString, QString>;

class SerialTest : public DbTest {
protected:
    void createTables() override {}
    void SetUp() override
    {
        DbTest::SetUp();
        prepareCreation();
        SetErrorReporter(&reporter_);
        mdlZLErrorLogging::ResetModuleState();
        form = std::make_unique<ZlMainForm>(QStringLiteral("frmZLGSerial"));
        form->tmrLog.stop();
        ctx().ModuleName = QStringLiteral("ZLGSerial");
        ctx().log_to_disk = true;
        ctx().log_level = 2;
        ctx().Log_Dir = home() + QStringLiteral("/Logs/");
        ctx().DB_Dir = dbDir();
        ctx().MainFormIndex = FormIndex(QStringLiteral("frmZLGSerial"));
        ctx().pauseHook = [](double) {};
        mdlZLErrorLogging::InitLogQueues();
        db = std::make_unique<DBObject>();
        ASSERT_TRUE(CreateNewDatabase(*db));
        ctx().Prog_Dir = path(QStringLiteral("prog/"));
        db->Execute(QStringLiteral("UPDATE \"settings\" SET \"domain\" = 'example.com', \"retry_interval\" = 60"));
        for (const char* sub : {"Database/MailOut", "Logs", "prog", "tmp"})
            QDir().mkpath(path(QLatin1String(sub)));
        state = std::make_unique<SerialState>();
        state->db = db.get();
        state->MailOutDir = dbDir() + QStringLiteral("MailOut/");
        state->RoveridEnabled = true;
        state->Domain = QStringLiteral("example.com");
        state->RetryInterval = 60;
        state->CreatorMachine = QStringLiteral("testhost");
        state->ExchangeFolder = path(QStringLiteral("tmp/"));
    }
    void TearDown() override
    {
        state.reset();
        db.reset();
        form.reset();
        ctx().pauseHook = nullptr;
        mdlZLErrorLogging::ResetModuleState();
        SetErrorReporter(nullptr);
        DbTest::TearDown();
    }

    QString log()
    {
        mdlZLErrorLogging::FlushLogQueues();
        return QString::fromUtf8(readFile(path(QStringLiteral("Logs/ZLGSerial.log"))));
    }
    static QString b(bool v) { return v ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }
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
    void failureNotices()
    {
        writeFile(path(QStringLiteral("prog/failurenotifylist.txt")), "ops@example.com");
        writeFile(path(QStringLiteral("prog/failure.mtp")), "Subject: Rejected\r\n\r\n%ErrorMessage%");
    }
    QList<SerialRow> rows()
    {
        QList<SerialRow> out;
        auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM \"messages\" ORDER BY \"message_id\""));
        for (; !rs->Eof(); rs->MoveNext()) {
            SerialRow r;
            for (int i = 0; i < rs->FieldCount(); ++i)
                r.insert(rs->FieldName(i).toLower(), rs->Fields(i).toText());
            out.append(r);
        }
        return out;
    }
    QStringList mailOut()
    {
        QStringList out;
        const QString dir = path(QStringLiteral("Database/MailOut"));
        for (const QString& f : QDir(dir).entryList(QDir::Files, QDir::Name))
            out << QString::fromUtf8(readFile(dir + QLatin1Char('/') + f));
        return out;
    }
    void clearRows() { db->Execute(QStringLiteral("DELETE FROM \"messages\"")); }

    std::unique_ptr<ZlMainForm> form;
    std::unique_ptr<DBObject> db;
    std::unique_ptr<SerialState> state;

private:
    ThrowingReporter reporter_;
};
