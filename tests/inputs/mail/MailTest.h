// Fixture of the mail interface's pass tests: a fresh database of the real
// schema on SQLite and PostgreSQL (domain "example.com", retry interval 60,
// notices on), the window's working state over $HOME/Database/MailIn/ and
// MailOut/, the bad-message folder Logs/badmsg/, a program folder for the
// notice lists, the module log at level 2, and an error reporter that fails
// the test instead of retrying for ever.
#pragma once

#include "support/DbTest.h"
#include "support/ThrowingReporter.h"

#include "database/DatabaseCreation.h"
#include "inputs/mail/GMailState.h"
#include "inputs/mail/MailPass.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <memory>

using MailRow = QMap<QString, QString>;

class MailTest : public DbTest {
protected:
    void createTables() override {}
    void SetUp() override
    {
        DbTest::SetUp();
        prepareCreation();
        SetErrorReporter(&reporter_);
        mdlZLErrorLogging::ResetModuleState();
        form = std::make_unique<ZlMainForm>(QStringLiteral("frmZLGMail"));
        form->tmrLog.stop();
        ctx().ModuleName = QStringLiteral("ZLGMail");
        ctx().log_to_disk = true;
        ctx().log_level = 2;
        ctx().Log_Dir = home() + QStringLiteral("/Logs/");
        ctx().DB_Dir = dbDir();
        ctx().MainFormIndex = FormIndex(QStringLiteral("frmZLGMail"));
        ctx().pauseHook = [](double) {};
        mdlZLErrorLogging::InitLogQueues();
        db = std::make_unique<DBObject>();
        ASSERT_TRUE(CreateNewDatabase(*db));
        // After the creation, which finds its scripts in the build's folder.
        ctx().Prog_Dir = path(QStringLiteral("prog/"));
        db->Execute(QStringLiteral("UPDATE \"settings\" SET \"domain\" = 'example.com', \"retry_interval\" = 60"));
        for (const char* sub : {"Database/MailIn", "Database/MailOut", "Database/Filters", "Logs/badmsg", "prog", "tmp"})
            QDir().mkpath(path(QLatin1String(sub)));
        state = std::make_unique<GMailState>();
        state->db = db.get();
        state->MailInDir = dbDir() + QStringLiteral("MailIn/");
        state->MailOutDir = dbDir() + QStringLiteral("MailOut/");
        state->RoveridEnabled = true;
        state->Domain = QStringLiteral("example.com");
        state->RetryInterval = 60;
        state->CreatorMachine = QStringLiteral("testhost");
        state->ExchangeFolder = path(QStringLiteral("tmp/"));
        mdlDatabase::DefaultTemplateSettings(state->MailSettings);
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
        return QString::fromUtf8(readFile(path(QStringLiteral("Logs/ZLGMail.log"))));
    }
    static QString b(bool v) { return v ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }
    struct User {
        QString name;
        bool mail = true;
        bool adhoc = false;
        bool multi = false;
        bool emailOnly = false;
        QString forward = QString();
        bool display = false;
        bool local = false;
        QString carrier = QString();
    };
    void addUser(const User& u)
    {
        db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"mail_service\", \"ad_hoc\", \"multi_page\", "
                                   "\"email_only\", \"forward\", \"display_group\", \"local\", \"carrier\") "
                                   "VALUES (?, %1, %2, %3, %4, ?, %5, %6, ?)")
                        .arg(b(u.mail), b(u.adhoc), b(u.multi), b(u.emailOnly), b(u.display), b(u.local)),
                    -1, {u.name, u.forward, u.carrier});
    }
    void addMailbox(const QString& mailuser, const QString& owner, const QString& server = QString())
    {
        db->Execute(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"server\") VALUES (?, ?, ?)"), -1,
                    {owner, mailuser, server});
    }
    // The scenario's recipient: jsmith behind the mailbox ops-desk.
    void addJsmith()
    {
        addUser({QStringLiteral("jsmith")});
        addMailbox(QStringLiteral("ops-desk"), QStringLiteral("JSmith"));
    }
    // A MailIn file as the mail server leaves it: written as ".tmp", renamed.
    QString dropMail(const QString& name, const QByteArray& content)
    {
        const QString final = state->MailInDir + name;
        QString tmp = final;
        tmp.replace(QStringLiteral(".msg"), QStringLiteral(".tmp"));
        writeFile(tmp, content);
        EXPECT_TRUE(QFile::rename(tmp, final));
        return final;
    }
    // An SMTP mail's lines, CR LF each, below the server's two lines.
    static QByteArray smtpMail(const QByteArray& envelope, const QByteArray& message)
    {
        QByteArray m = message;
        m.replace("\r\n", "\n");
        m.replace("\n", "\r\n");
        return "Received: from client.example (127.0.0.1)\r\nX-TSSender: " + envelope + "\r\n" + m;
    }
    void failureNotices()
    {
        writeFile(path(QStringLiteral("prog/failurenotifylist.txt")), "ops@example.com");
        writeFile(path(QStringLiteral("prog/failure.mtp")), "Subject: Rejected\r\n\r\n%ErrorMessage%");
    }
    QList<MailRow> rows()
    {
        QList<MailRow> out;
        auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM \"messages\" ORDER BY \"message_id\""));
        for (; !rs->Eof(); rs->MoveNext()) {
            MailRow r;
            for (int i = 0; i < rs->FieldCount(); ++i)
                r.insert(rs->FieldName(i).toLower(), rs->Fields(i).toText());
            out.append(r);
        }
        return out;
    }
    QStringList column(const QString& name)
    {
        QStringList out;
        for (const MailRow& r : rows())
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
    bool pass() { return ZLGMail::check_for_messages(*state); }

    std::unique_ptr<ZlMainForm> form;
    std::unique_ptr<DBObject> db;
    std::unique_ptr<GMailState> state;

private:
    ThrowingReporter reporter_;
};
