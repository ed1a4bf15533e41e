// A run-time error inside an import on both engines: the errors box names
// the row by each file's own field (a message by its request time, the
// global template by its file alone); an on-call time, a hold time or a
// message date that does not read and a mailbox password file that cannot
// be written stop the file at their row, the rows before it (and the row's
// own statement, without the column) standing; a file that is there but
// cannot be opened brings the errors box after the version box where the
// import's own road says so. A row the file ends inside names no row in
// the recipients and messages files, the row before it in the others; the
// group twins' box names the run's first error over their two files.
#include "ExchangeFixture.h"

#include "admin/exchange/CarriersFile.h"
#include "admin/exchange/GroupsFile.h"
#include "admin/exchange/MailboxesFile.h"
#include "admin/exchange/MessagesFile.h"
#include "admin/exchange/SmallFiles.h"
#include "admin/exchange/TemplatesFile.h"
#include "admin/exchange/UsersFile.h"
#include "shared/files/MailboxFolders.h"
#include "support/FixtureModes.h"

#include <sys/stat.h>

using namespace zladmin;
using namespace exchange;

namespace {

class RowErrors : public ExchangeFixture {
protected:
    // The import of one file in whole-set mode, the errors box answered;
    // the box's text.
    QString errorsBox(void (*importIt)(QString&), const char* name, const QByteArray& rowsText, const char* title)
    {
        writeFile(file(name), rowsText);
        prompt->boxes.clear();
        prompt->answer(title, ZlAnswer::OK);
        QString f = folder();
        importIt(f);
        EXPECT_EQ(prompt->titles(), QStringList{title});
        return prompt->boxes.isEmpty() ? QString() : prompt->boxes.last().text;
    }
    static QString near(const QString& key) { return "Errors encountered during import. First error occurred near: " + key; }
};

TEST_P(RowErrors, TheBoxNamesTheRowByTheFilesOwnField)
{
    // Each file ends inside its second (or third) row: the error names the
    // row before, but in the recipients and messages files a row cut short
    // ends the reading as an empty key does and names no row.
    rawExec("DELETE FROM messages");
    rawExec("DELETE FROM users");
    rawExec("INSERT INTO users (\"user\") VALUES ('kim')");
    QStringList messageNames;
    for (const QString& h : MessageColumns().Headers())
        messageNames << "\"" + h + "\"";
    const QByteArray people = "1000\r\n" + usersHeader() + usersRow({{kUserKey, "\"ann\""}, {kUserFullName, "\"Ann\""}}) +
                              usersRow({{kUserKey, "\"bob\""}, {kUserFullName, "\"Bob\""}}) + "\"cy\",\"Cy\"";
    const struct {
        void (*importIt)(QString&);
        const char* file;
        QByteArray text;
        const char* title;
        const char* key;
    } cases[] = {
        {import_ahm, "adhocmap.csv", "1000\r\n\"first_id\",\"last_id\",\"recipient\"\r\n\"A1\",\"A9\",\"Bob\"\r\n\"C1\"",
         "Errors Importing Ad-Hoc Map", "bob"},
        {import_lookup, "lookups.csv", "1000\r\n\"id\",\"module\",\"data_in\",\"data_out\"\r\n1,2,\" Fire\",\"F\"\r\n2,3",
         "Errors Importing Lookup Tables", " Fire"},
        {import_oncall, "oncall.csv",
         "1000\r\n\"group\",\"user\",\"start_day\",\"start_time\",\"stop_day\",\"stop_time\"\r\n"
         "\"Night\",\"Bob\",2,\"08:00:00\",6,\"17:30:00\"\r\n\"night\",\"kim\"",
         "Errors Importing On Call Schedules", "bob"},
        {import_mailboxes, "mailboxes.csv",
         "1000\r\n\"zluser\",\"mailuser\",\"local_mailbox\",\"password\",\"server\",\"remove\",\"domain_mailbox\","
         "\"uidl\"\r\n\"Ann\",\"\",#FALSE#,\"\",\"\",#FALSE#,\"\",\"\"\r\n\"b\"",
         "Errors Importing Mailboxes", "ann"},
        // The global row's name field is not used: the file names it.
        {import_templates, "global-template.csv",
         "1000\r\n\"type\",\"name\",\"settings\",\"subject\",\"body\"\r\n0,\"global\",\"s\",\"\",\"b\"\r\n0,\"x\"",
         "Errors Importing Templates", "global template"},
        {import_templates, "global-template.csv", "1000\r\n\"type\",\"name\",\"settings\",\"subject\",\"body\"\r\n0,\"g\"",
         "Errors Importing Templates", "global template"},
        {import_users, "recipients.csv", people, "Errors Importing Recipients", ""},
        {import_messages, "messages.csv",
         "1000\r\n" + messageNames.join(',').toUtf8() +
             "\r\n\"kim\",\"\",\"one\",\"\",\"2025-05-05 05:05:05\",\"\",\"\",#FALSE#,#FALSE#,\"\",\"\",#FALSE#,0,0,"
             "\"\",0,0,\"\",7,0,\"\",\"\",\"\",\"\",\"\",0\r\n\"kim\",\"\",\"two\"",
         "Errors Importing Messages", ""},
        {import_groups, "group-headers.csv", people, "Errors Importing Groups", "bob"},
    };
    mdlZLAdmin::ImportOption = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(errorsBox(c.importIt, c.file, c.text, c.title), near(c.key));
    }
    // The rows before a cut stand.
    EXPECT_EQ(rows("SELECT \"user\" FROM users ORDER BY \"user\""), (QList<QStringList>{{"ann"}, {"bob"}, {"kim"}}));
    EXPECT_EQ(rows("SELECT message FROM messages"), QList<QStringList>{{"one"}});
}

TEST_P(RowErrors, AnOnCallTimeThatDoesNotReadStopsAtItsRow)
{
    rawExec("INSERT INTO users (\"user\", \"group\") VALUES ('night', TRUE), ('bob', FALSE), ('kim', FALSE)");
    mdlZLAdmin::ImportOption = 1;
    const QString box = errorsBox(import_oncall, "oncall.csv",
                                  "1000\r\n\"group\",\"user\",\"start_day\",\"start_time\",\"stop_day\",\"stop_time\"\r\n"
                                  "\"night\",\"bob\",2,\"08:00:00\",6,\"17:30:00\"\r\n"
                                  "\"night\",\"kim\",2,\"soon\",6,\"17:30:00\"\r\n"
                                  "\"night\",\"bob\",3,\"09:00:00\",4,\"10:00:00\"\r\n",
                                  "Errors Importing On Call Schedules");
    EXPECT_EQ(box, near("kim"));
    EXPECT_EQ(rows("SELECT \"user\", start_day FROM oncalltable"), (QList<QStringList>{{"bob", "2"}}));
    EXPECT_EQ(ExchangeSummary, "1 On Call Schedule records imported\r\n");
}

TEST_P(RowErrors, AMailboxPasswordFileThatCannotBeWrittenStopsAtItsRow)
{
    rawExec("INSERT INTO users (\"user\", \"group\") VALUES ('ann', FALSE), ('bob', FALSE), ('cy', FALSE)");
    const QString boxes = MailboxFolders::BoxesDir();
    // A folder where bob's password file is written first: the write fails,
    // also for root.
    ASSERT_TRUE(FixtureModes::Folder(boxes + "bob/.password.new.tmp"));
    ASSERT_TRUE(FixtureModes::Folder(boxes + "bob/.password.new"));
    mdlZLAdmin::ImportOption = 1;
    const QString box = errorsBox(import_mailboxes, "mailboxes.csv",
                                  "1000\r\n\"zluser\",\"mailuser\",\"local_mailbox\",\"password\",\"server\",\"remove\","
                                  "\"domain_mailbox\",\"uidl\"\r\n"
                                  "\"ann\",\"ann\",#TRUE#,\"pw1\",\"\",#FALSE#,\"\",\"\"\r\n"
                                  "\"Bob\",\"bob\",#TRUE#,\"pw2\",\"\",#FALSE#,\"\",\"\"\r\n"
                                  "\"cy\",\"cy\",#TRUE#,\"pw3\",\"\",#FALSE#,\"\",\"\"\r\n",
                                  "Errors Importing Mailboxes");
    EXPECT_EQ(box, near("bob"));
    EXPECT_EQ(rows("SELECT zluser, password FROM mailboxes WHERE zluser <> '' ORDER BY zluser"),
              (QList<QStringList>{{"ann", "pw1"}, {"bob", "pw2"}}));
    EXPECT_EQ(ExchangeSummary, "2 Mailbox records imported\r\n");
    EXPECT_EQ(readFile(boxes + "ann/password"), QByteArray("pw1\r\n"));
    EXPECT_FALSE(QFileInfo::exists(boxes + "bob/password"));
    EXPECT_FALSE(QFileInfo::exists(boxes + "cy"));
}

// An empty hold time keeps its column as it is; one that does not read is
// the row's error: its column is left out, the row is still written and no
// later row is read. A display group header passed over is not read at all.
TEST_P(RowErrors, AHoldTimeThatDoesNotReadStopsAtItsRow)
{
    const auto header = [](const char* key, const char* start, const char* stop) {
        return usersRow({{kUserKey, QString("\"%1\"").arg(key)},
                         {kUserFullName, QString("\"%1\"").arg(key)},
                         {kUserHoldStart, QString("\"%1\"").arg(start)},
                         {kUserHoldStop, QString("\"%1\"").arg(stop)}});
    };
    const QByteArray rowsText = "1000\r\n" + usersHeader() + header("ann", "08:30:00", "") +
                                header("bob", "soon", "17:00:00") + header("cy", "09:00:00", "10:00:00");
    const struct {
        void (*importIt)(QString&);
        const char* file;
        const char* title;
    } cases[] = {
        {import_users, "recipients.csv", "Errors Importing Recipients"},
        {import_groups, "group-headers.csv", "Errors Importing Groups"},
        {import_display_groups, "display-group-headers.csv", "Errors Importing Display Groups"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        rawExec("DELETE FROM groups");
        rawExec("DELETE FROM users");
        mdlZLAdmin::ImportOption = 1;
        EXPECT_EQ(errorsBox(c.importIt, c.file, rowsText, c.title), near("bob"));
        QFile::remove(file(c.file));
        EXPECT_EQ(rows("SELECT \"user\" FROM users ORDER BY \"user\""), (QList<QStringList>{{"ann"}, {"bob"}}));
        // ann's readable time is today's, her empty one and bob's unreadable
        // one keep the default; bob's readable stop time is written.
        EXPECT_EQ(rows("SELECT \"user\" FROM users WHERE hold_start > '2000-01-01 00:00:00' ORDER BY \"user\""),
                  (QList<QStringList>{{"ann"}}));
        EXPECT_EQ(rows("SELECT \"user\" FROM users WHERE hold_stop > '2000-01-01 00:00:00' ORDER BY \"user\""),
                  (QList<QStringList>{{"bob"}}));
    }

    // A display group header skipped as known is never converted.
    rawExec("UPDATE users SET full_name = 'kept' WHERE \"user\" = 'bob'");
    mdlZLAdmin::ImportOption = 2;
    writeFile(file("display-group-headers.csv"), "1000\r\n" + usersHeader() + header("bob", "soon", "") +
                                                     header("dee", "07:00:00", ""));
    prompt->boxes.clear();
    QString f = folder();
    import_display_groups(f);
    EXPECT_TRUE(prompt->titles().isEmpty());
    EXPECT_EQ(rows("SELECT \"user\", full_name FROM users WHERE \"user\" IN ('bob', 'dee') ORDER BY \"user\""),
              (QList<QStringList>{{"bob", "kept"}, {"dee", "dee"}}));
}

// A message date that is not empty and does not read: the row is written
// without it, the import ends after it, and the box names the row's request
// time as the file holds it.
TEST_P(RowErrors, AMessageDateThatDoesNotReadStopsAtItsRequestTime)
{
    rawExec("DELETE FROM messages");
    rawExec("INSERT INTO users (\"user\") VALUES ('kim')");
    QStringList names;
    for (const QString& h : MessageColumns().Headers())
        names << "\"" + h + "\"";
    const auto message = [](const char* text, const char* requested, const char* sent) {
        return QStringLiteral("\"kim\",\"\",\"%1\",\"\",\"%2\",\"%3\",\"\",#FALSE#,#FALSE#,\"\",\"\",#FALSE#,0,0,\"\",0,0,"
                              "\"\",7,0,\"\",\"\",\"\",\"\",\"\",0\r\n")
            .arg(text, requested, sent)
            .toUtf8();
    };
    mdlZLAdmin::ImportOption = 1;
    const QString box =
        errorsBox(import_messages, "messages.csv",
                  "1000\r\n" + names.join(',').toUtf8() + "\r\n" + message("one", "2025-05-05 05:05:05", "") +
                      message("two", "2025-05-06 06:06:06", "yesterday") + message("three", "2025-05-07 07:07:07", ""),
                  "Errors Importing Messages");
    EXPECT_EQ(box, near("2025-05-06 06:06:06"));
    EXPECT_EQ(rows("SELECT message FROM messages ORDER BY date_time_requested"), (QList<QStringList>{{"one"}, {"two"}}));
    // The empty and the unreadable send time left their column to the
    // table's zero date.
    EXPECT_EQ(rows("SELECT message FROM messages WHERE date_time_sent < '1900-01-01 00:00:00' ORDER BY message"),
              (QList<QStringList>{{"one"}, {"two"}}));
    EXPECT_EQ(ExchangeSummary, "2 Message records imported\r\n");
}

// The errors box of a group or display-group import over its two files: the
// run's first error names it, in whichever file it came and whatever the
// file read later does; the box is due when the file read last stopped (a
// members file whose version is right starts with the stop clear), so a
// headers file stopped by an empty key and followed by a members file that
// fails names the member row. A headers file the database refused is the
// exception: nothing of it stands, so the box is due whatever the members
// file does, and its members name groups that are no longer there.
TEST_P(RowErrors, TheErrorsBoxOfTheTwoGroupFilesNamesTheRunsFirstError)
{
    const auto header = [](const char* key, const char* start = "") {
        return usersRow({{kUserKey, QString("\"%1\"").arg(key)},
                         {kUserFullName, QString("\"%1\"").arg(key)},
                         {kUserGroup, "#TRUE#"},
                         {kUserHoldStart, QString("\"%1\"").arg(start)}});
    };
    // alpha and beta in, then a row without a key: the headers stop with no
    // error of theirs.
    const QByteArray emptyKeyStop = "1000\r\n" + usersHeader() + header("alpha") + header("beta") + header("") +
                                    header("gamma");
    // beta in, alpha's hold time does not read: the headers' error, alpha.
    const QByteArray alphaFails = "1000\r\n" + usersHeader() + header("beta") + header("alpha", "soon");
    // grp1 and grp2, whose insert the database refuses (refuseGrp2).
    const QByteArray grp2Refused = "1000\r\n" + usersHeader() + header("grp1") + header("grp2");
    const QByteArray membersHead = "1000\r\n\"group\",\"user\"\r\n";
    const struct {
        const char* what;
        QByteArray headers;
        const char* members;  // nullptr: no members file
        const char* key;      // nullptr: no errors box
        bool refuseGrp2 = false;
    } cases[] = {
        {"no members file", emptyKeyStop, nullptr, ""},
        {"a member row cut short", emptyKeyStop, "\"alpha\",\"kim\"\r\n\"beta\"", "alpha"},
        {"the first member row cut short", emptyKeyStop, "\"alpha\"", "beta"},
        {"a clean members file", emptyKeyStop, "\"alpha\",\"kim\"\r\n", nullptr},
        {"an error in each file", alphaFails, "\"beta\",\"kim\"\r\n\"beta\"", "alpha"},
        {"headers refused, clean members", grp2Refused, "\"grp1\",\"kim\"\r\n\"grp2\",\"kim\"\r\n", "grp2", true},
        {"headers refused, no members file", grp2Refused, nullptr, "grp2", true},
    };
    if (pg())
        rawExec("CREATE FUNCTION refuse_grp2() RETURNS trigger AS $$ BEGIN IF NEW.\"user\" = 'grp2' THEN "
                "RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
    const struct {
        void (*importIt)(QString&);
        const char* headersFile;
        const char* membersFile;
        const char* title;
    } twins[] = {
        {import_groups, "group-headers.csv", "group-members.csv", "Errors Importing Groups"},
        {import_display_groups, "display-group-headers.csv", "display-group-members.csv",
         "Errors Importing Display Groups"},
    };
    mdlZLAdmin::ImportOption = 1;
    for (const auto& t : twins)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(t.headersFile) + ": " + c.what);
            rawExec("DELETE FROM groups");
            rawExec("DELETE FROM users");
            rawExec("INSERT INTO users (\"user\") VALUES ('kim')");
            writeFile(file(t.headersFile), c.headers);
            QFile::remove(file(t.membersFile));
            if (c.members)
                writeFile(file(t.membersFile), membersHead + c.members);
            if (c.refuseGrp2)
                rawExec(pg() ? "CREATE TRIGGER refuse_grp2 BEFORE INSERT ON \"users\" FOR EACH ROW EXECUTE FUNCTION "
                               "refuse_grp2()"
                             : "CREATE TRIGGER refuse_grp2 BEFORE INSERT ON \"users\" WHEN NEW.\"user\" = 'grp2' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END");
            prompt->boxes.clear();
            if (c.key)
                prompt->answer(t.title, ZlAnswer::OK);
            QString f = folder();
            t.importIt(f);
            if (c.refuseGrp2)
                rawExec(pg() ? "DROP TRIGGER refuse_grp2 ON \"users\"" : "DROP TRIGGER refuse_grp2");
            // No membership of a group that is not there.
            EXPECT_EQ(rows("SELECT \"group\" FROM groups WHERE \"group\" NOT IN (SELECT \"user\" FROM users)"),
                      QList<QStringList>{});
            if (!c.key) {
                EXPECT_TRUE(prompt->titles().isEmpty());
                continue;
            }
            ASSERT_EQ(prompt->titles(), QStringList{t.title});
            // The engine's refusal follows the key on a line of its own.
            const QString text = prompt->boxes[0].text;
            EXPECT_EQ(text.section("\r\n", 0, 0), near(c.key));
            EXPECT_EQ(text.contains("\r\n"), c.refuseGrp2) << text.toStdString();
            if (c.refuseGrp2) {
                EXPECT_TRUE(text.section("\r\n", 1).contains("refused")) << text.toStdString();
                EXPECT_EQ(rows("SELECT \"user\" FROM users ORDER BY \"user\""), QList<QStringList>{{"kim"}});
            }
        }
    EXPECT_TRUE(prompt->drained());
}

// A FIFO in the file's place is there but no file the reader opens (also
// for root): the recipients and messages imports follow their version box
// with the errors box and an empty key, the carriers import ends at it.
TEST_P(RowErrors, AFileThatCannotBeOpenedFailsTheImport)
{
    const struct {
        void (*importIt)(QString&);
        const char* file;
        QStringList titles;
    } cases[] = {
        {import_users, "recipients.csv", {"Import Failed", "Errors Importing Recipients"}},
        {import_messages, "messages.csv", {"Import Failed", "Errors Importing Messages"}},
        {import_carriers, "carriers.csv", {"Import Failed"}},
    };
    mdlZLAdmin::ImportOption = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(::mkfifo(QFile::encodeName(file(c.file)).constData(), 0600), 0);
        prompt->boxes.clear();
        for (const QString& title : c.titles)
            prompt->answer(title, ZlAnswer::OK);
        QString f = folder();
        c.importIt(f);
        QFile::remove(file(c.file));
        EXPECT_EQ(prompt->titles(), c.titles);
        ASSERT_EQ(prompt->boxes.size(), c.titles.size());
        EXPECT_EQ(prompt->boxes[0].text, "No records imported. Invalid input file version or format: " + file(c.file));
        if (c.titles.size() > 1) {
            EXPECT_EQ(prompt->boxes[1].text, near(QString()));
        }
        EXPECT_TRUE(ExchangeSummary.isEmpty());
    }
}

}  // namespace

ZL_DB_ENGINES(RowErrors);
