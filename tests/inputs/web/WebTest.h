// Fixture of the web-form interface's pass tests: a fresh database of the
// real schema on SQLite and PostgreSQL (retry interval 60, notices on), the
// window's working state over $HOME/Cgi/, the bad-message folder
// Logs/badmsg/, a program folder for the notice lists, the module log at
// level 2, and an error reporter that fails the test instead of retrying
// for ever. Form files are written as the web-form programs write them.
#pragma once

#include "support/DbTest.h"
#include "support/ThrowingReporter.h"

#include "database/DatabaseCreation.h"
#include "inputs/web/WebReader.h"
#include "inputs/web/WebState.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <memory>

using WebRow = QMap<QString, QString>;

class WebTest : public DbTest {
protected:
    void createTables() override {}
    void SetUp() override
    {
        DbTest::SetUp();
        prepareCreation();
        SetErrorReporter(&reporter_);
        mdlZLErrorLogging::ResetModuleState();
        form = std::make_unique<ZlMainForm>(QStringLiteral("frmZLGWeb"));
        form->tmrLog.stop();
        ctx().ModuleName = QStringLiteral("ZLGWeb");
        ctx().log_to_disk = true;
        ctx().log_level = 2;
        ctx().Log_Dir = home() + QStringLiteral("/Logs/");
        ctx().DB_Dir = dbDir();
        ctx().MainFormIndex = FormIndex(QStringLiteral("frmZLGWeb"));
        ctx().pauseHook = [](double) {};
        mdlZLErrorLogging::InitLogQueues();
        db = std::make_unique<DBObject>();
        ASSERT_TRUE(CreateNewDatabase(*db));
        ctx().Prog_Dir = path(QStringLiteral("prog/"));
        db->Execute(QStringLiteral("UPDATE \"settings\" SET \"domain\" = 'example.com', \"retry_interval\" = 60"));
        for (const char* sub : {"Cgi", "Database/MailOut", "Logs/badmsg", "prog", "tmp"})
            QDir().mkpath(path(QLatin1String(sub)));
        state = std::make_unique<WebState>();
        state->db = db.get();
        state->CgiFolder = path(QStringLiteral("Cgi/"));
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
        return QString::fromUtf8(readFile(path(QStringLiteral("Logs/ZLGWeb.log"))));
    }
    static QString b(bool v) { return v ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }
    struct User {
        QString name;
        bool web = true;
        bool adhoc = false;
        bool multi = false;
        bool groupList = false;
        bool display = false;
        bool local = false;
        QString carrier;
    };
    void addUser(const User& u)
    {
        db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"web_service\", \"ad_hoc\", \"multi_page\", "
                                   "\"group_list\", \"display_group\", \"local\", \"carrier\") "
                                   "VALUES (?, %1, %2, %3, %4, %5, %6, ?)")
                        .arg(b(u.web), b(u.adhoc), b(u.multi), b(u.groupList), b(u.display), b(u.local)),
                    -1, {u.name, u.carrier});
    }
    // A form file as the web-form programs leave it: "# " lines, an empty
    // line, the four keys, CR LF each; written as ".tmp" and renamed.
    QString dropForm(const QString& name, const QByteArray& content)
    {
        const QString final = state->CgiFolder + name;
        writeFile(final + QStringLiteral(".tmp"), content);
        EXPECT_TRUE(QFile::rename(final + QStringLiteral(".tmp"), final));
        return final;
    }
    static QByteArray form4(const QByteArray& user, const QByteArray& subject, const QByteArray& frm,
                            const QByteArray& msg)
    {
        return "# formdock\r\n# 127.0.0.1\r\n\r\nUSER=" + user + "\r\nSUBJECT=" + subject + "\r\nFRM=" + frm +
               "\r\nMSG=" + msg + "\r\n";
    }
    void failureNotices()
    {
        writeFile(path(QStringLiteral("prog/failurenotifylist.txt")), "ops@example.com");
        writeFile(path(QStringLiteral("prog/failure.mtp")), "Subject: Rejected\r\n\r\n%ErrorMessage%");
    }
    QList<WebRow> rows()
    {
        QList<WebRow> out;
        auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM \"messages\" ORDER BY \"message_id\""));
        for (; !rs->Eof(); rs->MoveNext()) {
            WebRow r;
            for (int i = 0; i < rs->FieldCount(); ++i)
                r.insert(rs->FieldName(i).toLower(), rs->Fields(i).toText());
            out.append(r);
        }
        return out;
    }
    QStringList column(const QString& name)
    {
        QStringList out;
        for (const WebRow& r : rows())
            out << r.value(name);
        return out;
    }
    QStringList filesIn(const QString& rel)
    {
        return QDir(path(rel)).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    QStringList mailOut()
    {
        QStringList out;
        for (const QString& f : filesIn(QStringLiteral("Database/MailOut")))
            out << QString::fromUtf8(readFile(path(QStringLiteral("Database/MailOut/") + f)));
        return out;
    }
    bool pass() { return ZLGWeb::check_for_messages(*state); }
    void clearRows() { db->Execute(QStringLiteral("DELETE FROM \"messages\"")); }

    std::unique_ptr<ZlMainForm> form;
    std::unique_ptr<DBObject> db;
    std::unique_ptr<WebState> state;

private:
    ThrowingReporter reporter_;
};
