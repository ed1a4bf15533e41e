// A run-time error inside an import on both engines: the errors box names
// the row by each file's own field; an on-call time that does not read and
// a mailbox password file that cannot be written stop the file at their row,
// the rows before it (and the mailbox row's own statement) standing.
#include "ExchangeFixture.h"

#include "admin/exchange/MailboxesFile.h"
#include "admin/exchange/SmallFiles.h"
#include "shared/files/MailboxFolders.h"

using namespace zladmin;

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
    // Each file ends inside its second row: the error names the first.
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
    };
    mdlZLAdmin::ImportOption = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(errorsBox(c.importIt, c.file, c.text, c.title), near(c.key));
    }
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
    ASSERT_TRUE(QDir().mkpath(boxes + "bob/.password.new.tmp"));
    ASSERT_TRUE(QDir().mkpath(boxes + "bob/.password.new"));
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

}  // namespace

ZL_DB_ENGINES(RowErrors);
