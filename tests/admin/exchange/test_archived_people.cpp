// The archive imports of recipients, groups and messages on both engines:
// the files the export writes come into the archive database, recipients
// and group headers overwriting what is there under the stored key,
// members added once, every message a new row; a file of another version
// is named in a box and set aside as ".bad", a file the database refuses
// stays whole for the next start, the others are taken away.
#include "ExchangeFixture.h"

#include "admin/exchange/ArchivedPeople.h"
#include "admin/exchange/GroupsFile.h"
#include "admin/exchange/MessagesFile.h"
#include "admin/exchange/UsersFile.h"

using namespace zladmin;

namespace {

class ArchivedPeople : public ExchangeFixture {};

TEST_P(ArchivedPeople, ExportedFilesComeIntoTheArchiveAndLeaveTheFolder)
{
    rawExec("DELETE FROM groups");
    rawExec("DELETE FROM users");
    rawExec("DELETE FROM messages");
    rawExec("INSERT INTO users (\"user\", full_name, \"group\") VALUES ('Kim', 'Kim K', FALSE),"
            " ('lee', 'Lee L', FALSE), ('ops', 'Ops', TRUE)");
    rawExec("INSERT INTO groups (\"group\", \"user\") VALUES ('ops', 'kim')");
    rawExec("INSERT INTO messages (\"user\", message, sent, date_time_requested) VALUES"
            " ('kim', 'one', TRUE, '2026-01-01 10:00:00'), ('nobody', 'two', TRUE, '2026-01-02 10:00:00')");
    QString f = folder();
    export_users(f);
    export_groups(f);
    mdlZLAdmin::ExportMessagesOption = 3;
    export_messages(f);
    for (const char* name : {"recipients", "group-headers", "group-members", "messages"})
        QFile::rename(file((std::string(name) + ".csv").c_str()), file((std::string(name) + "20261219.csv").c_str()));
    writeFile(file("recipients999.csv"), "999\r\n");

    rawExec("DELETE FROM groups");
    rawExec("DELETE FROM users WHERE \"user\" <> 'Kim'");
    rawExec("UPDATE users SET full_name = 'old'");
    prompt->answer("Import Failed", ZlAnswer::OK);
    QString archive = folder() + "/";
    ImportArchivedRecipients(archive);
    ImportArchivedGroups(archive);
    ImportArchivedMessages(archive);
    ImportArchivedMessages(archive);  // nothing left: no second copy

    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(rows("SELECT \"user\", full_name FROM users ORDER BY \"user\""),
              (QList<QStringList>{{"Kim", "Kim K"}, {"lee", "Lee L"}, {"ops", "Ops"}}));
    EXPECT_EQ(rows("SELECT \"group\", \"user\" FROM groups"), (QList<QStringList>{{"ops", "kim"}}));
    EXPECT_EQ(rows("SELECT \"user\", message FROM messages ORDER BY message"),
              (QList<QStringList>{{"kim", "one"}, {"kim", "one"}, {"nobody", "two"}, {"nobody", "two"}}));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"recipients999.csv.bad"});
}

}  // namespace

ZL_DB_ENGINES(ArchivedPeople);
