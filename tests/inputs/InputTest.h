// Base of the input programs' fixtures: a fresh database of the real schema
// on SQLite and PostgreSQL, the program's window (its timer stopped) and
// module log, the working state `state` of the input's own type, and an
// error reporter that fails the test instead of retrying for ever. Offers
// readers of the messages table, folders and the log. An input that hands
// failures to the notice lists also gets the database folder, a pause that
// does not wait, the program folder prog/ and the settings domain
// "example.com" and retry interval 60. A failed creation fails the set-up;
// a fixture built on this one checks HasFatalFailure() after SetUp().
#pragma once

#include "support/DbTest.h"
#include "support/FixtureModes.h"
#include "support/ThrowingReporter.h"

#include "database/DatabaseCreation.h"
#include "shared/db/RecordSet.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <memory>

using InputRow = QMap<QString, QString>;

// Which program a fixture stands for.
struct InputProgram {
    QString formName;
    QString moduleName;
    int logLevel;
    bool noticeLists;
};

template <class State>
class InputTest : public DbTest {
protected:
    explicit InputTest(InputProgram program) : program_(std::move(program)) {}

    void createTables() override {}
    void SetUp() override
    {
        DbTest::SetUp();
        prepareCreation();
        SetErrorReporter(&reporter_);
        mdlZLErrorLogging::ResetModuleState();
        form = std::make_unique<ZlMainForm>(program_.formName);
        form->tmrLog.stop();
        ctx().ModuleName = program_.moduleName;
        ctx().log_to_disk = true;
        ctx().log_level = program_.logLevel;
        ctx().Log_Dir = home() + QStringLiteral("/Logs/");
        if (program_.noticeLists)
            ctx().DB_Dir = dbDir();
        ctx().MainFormIndex = FormIndex(program_.formName);
        if (program_.noticeLists)
            ctx().pauseHook = [](double) {};
        mdlZLErrorLogging::InitLogQueues();
        db = std::make_unique<DBObject>();
        ASSERT_TRUE(CreateNewDatabase(*db));
        if (program_.noticeLists) {
            // After the creation, which finds its scripts in the build's folder.
            ctx().Prog_Dir = path(QStringLiteral("prog/"));
            db->Execute(QStringLiteral("UPDATE \"settings\" SET \"domain\" = 'example.com', \"retry_interval\" = 60"));
        }
        state = std::make_unique<State>();
        state->db = db.get();
    }
    void TearDown() override
    {
        state.reset();
        db.reset();
        form.reset();
        if (program_.noticeLists)
            ctx().pauseHook = nullptr;
        mdlZLErrorLogging::ResetModuleState();
        SetErrorReporter(nullptr);
        DbTest::TearDown();
    }

    void makeFolders(std::initializer_list<const char*> subs)
    {
        for (const char* sub : subs)
            FixtureModes::Folder(path(QLatin1String(sub)));
    }
    // The state's part that sends failure notices through MailOut.
    void noticeState()
    {
        state->MailOutDir = dbDir() + QStringLiteral("MailOut/");
        state->RoveridEnabled = true;
        state->Domain = QStringLiteral("example.com");
        state->RetryInterval = 60;
        state->CreatorMachine = QStringLiteral("testhost");
        state->ExchangeFolder = path(QStringLiteral("tmp/"));
    }

    QString log()
    {
        mdlZLErrorLogging::FlushLogQueues();
        return QString::fromUtf8(readFile(path(QStringLiteral("Logs/") + program_.moduleName + QStringLiteral(".log"))));
    }
    static QString b(bool v) { return v ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }
    void failureNotices()
    {
        writeFile(path(QStringLiteral("prog/failurenotifylist.txt")), "ops@example.com");
        writeFile(path(QStringLiteral("prog/failure.mtp")), "Subject: Rejected\r\n\r\n%ErrorMessage%");
    }
    QList<InputRow> rows()
    {
        QList<InputRow> out;
        auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM \"messages\" ORDER BY \"message_id\""));
        for (; !rs->Eof(); rs->MoveNext()) {
            InputRow r;
            for (int i = 0; i < rs->FieldCount(); ++i)
                r.insert(rs->FieldName(i).toLower(), rs->Fields(i).toText());
            out.append(r);
        }
        return out;
    }
    QStringList column(const QString& name)
    {
        QStringList out;
        for (const InputRow& r : rows())
            out << r.value(name);
        return out;
    }
    QStringList filesIn(const QString& rel)
    {
        return QDir(path(rel)).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The notice mails in MailOut (their texts).
    QStringList mailOut()
    {
        QStringList out;
        for (const QString& f : filesIn(QStringLiteral("Database/MailOut")))
            out << QString::fromUtf8(readFile(path(QStringLiteral("Database/MailOut/") + f)));
        return out;
    }
    void clearRows() { db->Execute(QStringLiteral("DELETE FROM \"messages\"")); }
    // A zlfilter script in the program folder prog (ending with "/"), made
    // executable.
    void writeFilterProgram(const QString& prog, const char* script)
    {
        const QString file = prog + QStringLiteral("zlfilter");
        writeFile(file, script);
        QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ExeOwner);
    }

    std::unique_ptr<ZlMainForm> form;
    std::unique_ptr<DBObject> db;
    std::unique_ptr<State> state;

private:
    InputProgram program_;
    ThrowingReporter reporter_;
};
