// Fixture of the web-form interface's pass tests: a fresh database of the
// real schema on SQLite and PostgreSQL (retry interval 60, notices on), the
// window's working state over $HOME/Cgi/, the bad-message folder
// Logs/badmsg/, a program folder for the notice lists, the module log at
// level 2, and an error reporter that fails the test instead of retrying
// for ever. Form files are written as the web-form programs write them.
#pragma once

#include "inputs/InputTest.h"

#include "inputs/web/WebReader.h"
#include "inputs/web/WebState.h"
#include "shared/db/mdlDatabase.h"
#include "shared/db/mdlDatabaseTemplates.h"

#include <QFile>

using WebRow = InputRow;

class WebTest : public InputTest<WebState> {
protected:
    WebTest() : InputTest({QStringLiteral("frmZLGWeb"), QStringLiteral("ZLGWeb"), 2, true}) {}
    void SetUp() override
    {
        InputTest::SetUp();
        if (HasFatalFailure())
            return;
        makeFolders({"Cgi", "Database/MailOut", "Logs/badmsg", "prog", "tmp"});
        state->CgiFolder = path(QStringLiteral("Cgi/"));
        noticeState();
    }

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
    bool pass() { return ZLGWeb::check_for_messages(*state); }
};
