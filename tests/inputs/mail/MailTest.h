// Fixture of the mail interface's pass tests: a fresh database of the real
// schema on SQLite and PostgreSQL (domain "example.com", retry interval 60,
// notices on), the window's working state over $HOME/Database/MailIn/ and
// MailOut/, the bad-message folder Logs/badmsg/, a program folder for the
// notice lists, the module log at level 2, and an error reporter that fails
// the test instead of retrying for ever.
#pragma once

#include "inputs/InputTest.h"

#include "inputs/mail/GMailState.h"
#include "inputs/mail/MailPass.h"
#include "shared/db/mdlDatabase.h"

#include <QFile>

using MailRow = InputRow;

class MailTest : public InputTest<GMailState> {
protected:
    MailTest() : InputTest({QStringLiteral("frmZLGMail"), QStringLiteral("ZLGMail"), 2, true}) {}
    void SetUp() override
    {
        InputTest::SetUp();
        if (HasFatalFailure())
            return;
        makeFolders({"Database/MailIn", "Database/MailOut", "Database/Filters", "Logs/badmsg", "prog", "tmp"});
        state->MailInDir = dbDir() + QStringLiteral("MailIn/");
        noticeState();
        mdlDatabase::DefaultTemplateSettings(state->MailSettings);
    }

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
    bool pass() { return ZLGMail::check_for_messages(*state); }
};
