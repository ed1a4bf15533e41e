// The kinds beside the people on both engines: templates with their owners,
// mailboxes by their identity, on-call and ad-hoc rows that keep their
// record numbers and leave only under "Add/Update/Remove", the accounts that
// never lose their last administrator; the messages archive file that marks
// exactly what it took, and the copies into an export folder.
#include "SyncFixture.h"

#include "service/sync/SyncExport.h"
#include "shared/db/RecordSet.h"
#include "support/FixtureModes.h"
#include "support/TrustedFolder.h"

#include <unistd.h>

namespace {

class SyncTables : public SyncDb {
protected:
    // Exports with exporter, empties table, imports the file back.
    void roundTrip(const std::function<void(const QString&)>& exporter, const QString& word, const QString& table)
    {
        const QString tmp = workDir + word + QStringLiteral("5.tmp");
        exporter(tmp);
        ASSERT_TRUE(QFileInfo::exists(tmp)) << lines.join('\n').toStdString();
        exec(QStringLiteral("DELETE FROM \"%1\"").arg(table));
        QFile::copy(tmp, importDir + word + QStringLiteral("5.csv"));
        runPass();
    }
    QStringList column(const QString& sql)
    {
        QStringList out;
        auto rs = db->OpenRecordset(sql);
        for (; !rs->Eof(); rs->MoveNext())
            out << rs->Fields(0).toText();
        return out;
    }
};

TEST_P(SyncTables, TemplatesTravelWithTheirOwnersOnly)
{
    exec(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\") VALUES ('North')"));
    exec(QStringLiteral("INSERT INTO \"users\" (\"user\") VALUES ('Kim')"));
    execv(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES"
                         " (30, 'North', ?, '\"s\"', NULL), (30, 'Nobody', '', '', ''), (40, 'Kim', 'a=1', '', 'b/c')"),
          {QStringLiteral("Key = value\r\nOther = \\065")});
    importing("carriers", 2);
    importing("recipients", 2);
    zlsync::ExportRecipientTemplates(*env, workDir + QStringLiteral("recipient-templates5.tmp"));
    roundTrip([&](const QString& f) { zlsync::ExportCarrierTemplates(*env, f); }, QStringLiteral("carrier-templates"),
              QStringLiteral("templates"));
    QFile::copy(workDir + QStringLiteral("recipient-templates5.tmp"), importDir + QStringLiteral("recipient-templates5.csv"));
    runPass();
    EXPECT_TRUE(logged(QStringLiteral("1 Carrier Template records exported")));
    EXPECT_EQ(column(QStringLiteral("SELECT \"name\" FROM \"templates\" ORDER BY \"type\", \"name\"")),
              QStringList({"North", "kim"}));
    EXPECT_EQ(value(QStringLiteral("SELECT \"settings\" FROM \"templates\" WHERE \"type\" = 30")),
              QStringLiteral("Key = value\r\nOther = \\065"));
    EXPECT_EQ(value(QStringLiteral("SELECT \"body\" FROM \"templates\" WHERE \"type\" = 40")), QStringLiteral("b/c"));
}

TEST_P(SyncTables, MailboxesMatchByOwnerServerAndName)
{
    exec(QStringLiteral("INSERT INTO \"users\" (\"user\") VALUES ('Kim')"));
    exec(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"password\", \"server\", \"uidl\") VALUES"
                        " ('Kim', 'kim', '123', '', ''), ('Kim', 'a1', '9', 'pop.example', 'u1 u2'),"
                        " ('Kim', 'a2', '8', 'pop.example', 'u3')"));
    importing("recipients", 2);
    zlsync::ExportMailboxes(*env, workDir + QStringLiteral("mailboxes1.tmp"));
    exec(QStringLiteral("UPDATE \"mailboxes\" SET \"uidl\" = 'stale', \"password\" = 'x'"));
    QFile::copy(workDir + QStringLiteral("mailboxes1.tmp"), importDir + QStringLiteral("mailboxes1.csv"));
    runPass();
    // Each of the two accounts on one server kept its own values, none twice.
    EXPECT_TRUE(logged(QStringLiteral("Mailbox import stats: 0 added, 3 updated, 0 deleted"))) << lines.join('\n').toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT \"mailuser\" || ':' || COALESCE(\"uidl\", '<null>') || ':' ||"
                                    " COALESCE(\"password\", '<null>') FROM \"mailboxes\" ORDER BY \"mailuser\"")),
              QStringList({"a1:u1 u2:9", "a2:u3:8", "kim::123"}));
    // A header-only file under Add/Update takes nothing away.
    lines.clear();
    dropFile(QStringLiteral("mailboxes2.csv"),
             {QStringLiteral("1000"), QStringLiteral("\"zluser\",\"mailuser\",\"local_mailbox\",\"password\",\"server\","
                                                     "\"remove\",\"domain_mailbox\",\"uidl\"")});
    runPass();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"mailboxes\"")), 3);
    // Under Add/Update/Remove a file that names the local mailbox otherwise
    // renames it: the row stays, and none is counted deleted.
    lines.clear();
    importing("recipients", 3);
    dropFile(QStringLiteral("mailboxes3.csv"),
             {QStringLiteral("1000"),
              QStringLiteral("\"zluser\",\"mailuser\",\"local_mailbox\",\"password\",\"server\",\"remove\","
                             "\"domain_mailbox\",\"uidl\""),
              QStringLiteral("\"kim\",\"kim2\",#TRUE#,\"123\",\"\",#FALSE#,\"\",\"\"")});
    runPass();
    EXPECT_TRUE(logged(QStringLiteral("Mailbox import stats: 0 added, 1 updated, 0 deleted"))) << lines.join('\n').toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT \"mailuser\" FROM \"mailboxes\" WHERE \"server\" = ''")), QStringList{"kim2"});
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"mailboxes\"")), 3);
}

TEST_P(SyncTables, OnCallAndAdHocRowsKeepTheirNumbersAndLeaveOnlyUnderType3)
{
    exec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"group\") VALUES ('ops', TRUE), ('kim', FALSE)"));
    exec(QStringLiteral("INSERT INTO \"oncalltable\" (\"group\", \"user\", \"start_day\", \"start_time\", \"stop_day\","
                        " \"stop_time\") VALUES ('Ops', 'Kim', 1, '1899-12-30 08:00:00', 5, '1899-12-30 17:30:00')"));
    exec(QStringLiteral("INSERT INTO \"ahm\" (\"first_id\", \"last_id\", \"recipient\") VALUES ('100', '199', 'Kim')"));
    const QString onCallId = value(QStringLiteral("SELECT \"record_id\" FROM \"oncalltable\""));
    const QString ahmId = value(QStringLiteral("SELECT \"record_id\" FROM \"ahm\""));
    zlsync::ExportOnCall(*env, workDir + QStringLiteral("oncall1.tmp"));
    zlsync::ExportAhm(*env, workDir + QStringLiteral("adhocmap1.tmp"));
    EXPECT_TRUE(readFile(workDir + QStringLiteral("oncall1.tmp")).contains("\"ops\",\"kim\",1,\"08:00:00\",5,\"17:30:00\""));
    QFile::copy(workDir + QStringLiteral("oncall1.tmp"), importDir + QStringLiteral("oncall1.csv"));
    QFile::copy(workDir + QStringLiteral("adhocmap1.tmp"), importDir + QStringLiteral("adhocmap1.csv"));
    importing("recipients", 2);
    importing("groups", 2);
    runPass();
    EXPECT_TRUE(logged(QStringLiteral("On Call Schedule import stats: 0 added, 1 updated, 0 deleted"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(logged(QStringLiteral("Ad-Hoc Map import stats: 0 added, 1 updated, 0 deleted")));
    EXPECT_EQ(value(QStringLiteral("SELECT \"record_id\" FROM \"oncalltable\"")), onCallId);
    EXPECT_EQ(value(QStringLiteral("SELECT \"record_id\" FROM \"ahm\"")), ahmId);

    // Header-only files: kept under Add/Update, gone under Add/Update/Remove;
    // a row inserted earlier in the pass leaves by the number it was given.
    const QStringList onCallHeader = {QStringLiteral("1000"),
                                      QStringLiteral("\"group\",\"user\",\"start_day\",\"start_time\",\"stop_day\",\"stop_time\"")};
    const QStringList ahmHeader = {QStringLiteral("1000"), QStringLiteral("\"first_id\",\"last_id\",\"recipient\"")};
    dropFile(QStringLiteral("oncall2.csv"), onCallHeader);
    dropFile(QStringLiteral("adhocmap2.csv"), ahmHeader);
    runPass();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"oncalltable\"")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"ahm\"")), 1);
    importing("groups", 3);
    dropFile(QStringLiteral("adhocmap3.csv"), ahmHeader + QStringList{QStringLiteral("\"5\",\"9\",\"kim\"")}, 20);
    dropFile(QStringLiteral("adhocmap4.csv"), ahmHeader, 10);
    dropFile(QStringLiteral("oncall3.csv"), onCallHeader);
    runPass();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"oncalltable\"")), 0) << lines.join('\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"ahm\"")), 0);
}

TEST_P(SyncTables, AnOnCallDayItsColumnCannotHoldFailsItsRow)
{
    exec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"group\") VALUES ('ops', TRUE), ('kim', FALSE)"));
    dropFile(QStringLiteral("oncall1.csv"),
             {QStringLiteral("1000"),
              QStringLiteral("\"group\",\"user\",\"start_day\",\"start_time\",\"stop_day\",\"stop_time\""),
              QStringLiteral("\"ops\",\"kim\",1e300,\"08:00:00\",5,\"17:30:00\"")},
             60);
    importing("groups", 2);
    runPass();
    EXPECT_TRUE(logged(QStringLiteral("Error: 6  Overflow - in procedure SyncImport"))) << lines.join('\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"oncalltable\"")), 0);
}

TEST_P(SyncTables, SecurityNeverRemovesTheLastAdministrator)
{
    exec(QStringLiteral("DELETE FROM \"security\""));
    exec(QStringLiteral("INSERT INTO \"security\" (\"username\", \"password\", \"rights\") VALUES"
                        " ('Admin', '123', 8191), ('clerk', '456', 2), ('boss', '789', 1)"));
    dropFile(QStringLiteral("security1.csv"),
             {QStringLiteral("1000"), QStringLiteral("\"username\",\"password\",\"rights\",\"display_group\",\"alias \","
                                                     "\"sender\",\"station\",\"preset_msg_file\"")});
    importing("security", 3);
    runPass();
    EXPECT_TRUE(logged(QStringLiteral("Refusing to remove the last administrator account"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(logged(QStringLiteral("Security import stats: 0 added, 0 updated, 2 deleted")));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"security\" WHERE (\"rights\" % 2) = 1")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"security\"")), 1);
}

TEST_P(SyncTables, TheArchiveFileMarksExactlyWhatItTook)
{
    exec(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"message\", \"sent\", \"error\", \"archived\","
                        " \"date_time_requested\") VALUES"
                        " ('Kim', 'two\r\nlines', TRUE, FALSE, FALSE, '2026-01-01 10:00:00'),"
                        " ('', 'nobody', TRUE, TRUE, FALSE, '2026-01-02 10:00:00'),"
                        " ('lee', 'pending', FALSE, FALSE, FALSE, '2026-01-03 10:00:00')"));
    const QString file = workDir + QStringLiteral("messages9.tmp");
    const QList<qint64> taken = zlsync::ExportMessages(*env, file, 0);
    EXPECT_EQ(taken.size(), 2);
    EXPECT_TRUE(logged(QStringLiteral("1 Message records exported")));
    const QByteArray bytes = readFile(file);
    EXPECT_TRUE(bytes.contains("\"creator_name \""));
    EXPECT_TRUE(bytes.contains("\"kim\",\"\",\"two\\013\\010lines\""));
    // The pending row becomes sent while the file is out: it waits.
    exec(QStringLiteral("UPDATE \"messages\" SET \"sent\" = TRUE WHERE \"user\" = 'lee'"));
    zlsync::MarkMessagesArchived(*env, taken);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"messages\" WHERE \"archived\" = TRUE")), 2);
    EXPECT_FALSE(flag(QStringLiteral("SELECT \"archived\" FROM \"messages\" WHERE \"user\" = 'lee'")));
}

TEST_P(SyncTables, CopiesIntoAnExportFolderAppearWhole)
{
    writeFile(workDir + QStringLiteral("carriers42.tmp"), "1000\r\n");
    writeFile(workDir + QStringLiteral("security42.tmp"), "1000\r\n");
    const QString target = path(QStringLiteral("out/deeper"));  // no final separator, not there yet
    zlsync::CopyExportFiles(*env, workDir, target, 42);
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden),
              QStringList({"carriers42.csv", "security42.csv"}));
    EXPECT_EQ(QFileInfo(target + QStringLiteral("/carriers42.csv")).permissions() &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::ReadGroup);
    zlsync::CopyExportFiles(*env, workDir, QString(), 42);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_P(SyncTables, ACopyNeverWritesThroughALinkNorIntoAFolderOthersMayWrite)
{
    writeFile(workDir + QStringLiteral("carriers42.tmp"), "1000\r\n");
    writeFile(workDir + QStringLiteral("security42.tmp"), "1000\r\n");
    // Whoever may write the export folder plants its part names as links to
    // a file of the service's own, and a stale part is left from a cut copy.
    const QString target = path(QStringLiteral("out/"));
    const QString secret = path(QStringLiteral("secret"));
    FixtureModes::Folder(target);
    writeFile(secret, "root only");
    QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_EQ(::symlink(qPrintable(secret), qPrintable(target + QStringLiteral(".carriers42.csv.part"))), 0);
    writeFile(target + QStringLiteral(".security42.csv.part"), "stale");
    zlsync::CopyExportFiles(*env, workDir, target, 42);
    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
    EXPECT_EQ(readFile(secret), QByteArray("root only"));
    EXPECT_EQ(QFile::permissions(secret) & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList({"carriers42.csv", "security42.csv"}));
    EXPECT_EQ(readFile(target + QStringLiteral("carriers42.csv")), QByteArray("1000\r\n"));

    // An export folder swapped for a link to a root-only folder since the
    // last pass: the file of that name there is not replaced.
    const QString rootOnly = path(QStringLiteral("rootonly/"));
    FixtureModes::Folder(rootOnly);
    QFile::setPermissions(rootOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(rootOnly + QStringLiteral("carriers42.csv"), "root only");
    ASSERT_TRUE(QDir().rename(target, path(QStringLiteral("out.old/"))));
    ASSERT_EQ(::symlink(qPrintable(rootOnly), qPrintable(path(QStringLiteral("out")))), 0);
    TrustedFolder::Foreign(path(QStringLiteral("out")));  // the dropper's own where the test may give it away
    lines.clear();
    zlsync::CopyExportFiles(*env, workDir, target, 42);
    EXPECT_EQ(lines, QStringList({"Export folder is a link - no files copied to: " + target}));
    EXPECT_EQ(readFile(rootOnly + QStringLiteral("carriers42.csv")), QByteArray("root only"));
    EXPECT_EQ(QDir(rootOnly).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList({"carriers42.csv"}));

    // The peer's import skips a folder its group may write: none is filled.
    for (const auto& [name, bit] : {std::pair{"group/", QFile::WriteGroup}, std::pair{"others/", QFile::WriteOther}}) {
        const QString open = path(QString::fromLatin1(name));
        FixtureModes::Folder(open);
        QFile::setPermissions(open, QFile::permissions(open) | bit);
        lines.clear();
        zlsync::CopyExportFiles(*env, workDir, open, 42);
        EXPECT_EQ(lines, QStringList({"Export folder is writable by its group or others - no files copied to: " + open}));
        EXPECT_TRUE(QDir(open).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

// The way to the export folder is walked one folder at a time: the
// operator's own link (root's, on a way nobody else may write) is followed,
// to the folder made at its end; a link one level above the folder that a
// dropper could have put there is not, nor a way through a folder its group
// may write, and nothing is made or copied where either leads.
TEST_P(SyncTables, AnExportFolderThroughALinkIsUsedOnlyWhenTheLinkIsTheOperators)
{
    const auto trusted = TrustedFolder::Make();
    if (!trusted)
        GTEST_SKIP() << "no folder here whose way nobody else may write";
    const QString t = trusted->path() + QLatin1Char('/');
    writeFile(workDir + QStringLiteral("carriers42.tmp"), "1000\r\n");
    ASSERT_TRUE(TrustedFolder::PlantWays(t, QStringLiteral("export")));
    struct Case {
        QString target;
        QString line;  // empty: copied into disk/out
    };
    QList<Case> cases = {
        {t + "export/out/", QString()},
        {t + "open/exp/out/",
         "Export folder is reached through the link " + t + "open/exp - no files copied to: " + t + "open/exp/out/"},
    };
    // No link, but a folder on the way its group may write: the group could
    // swap plain/ for a folder of its own.
    FixtureModes::Folder(t + "gw/plain");
    ASSERT_EQ(::chmod(QFile::encodeName(t + "gw").constData(), 0775), 0);
    cases.append({t + "gw/plain/export/", "Export folder is reached through a folder its group may write: " + t +
                                              "gw/ - no files copied to: " + t + "gw/plain/export/"});
    if (::geteuid() == 0) {
        // A folder of another account's, holding its own link.
        cases.append({t + "share/exp/out/",
                      "Export folder is reached through the link " + t + "share/exp - no files copied to: " + t + "share/exp/out/"});
        cases.append({t + "share/exp/", "Export folder is a link - no files copied to: " + t + "share/exp/"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        lines.clear();
        zlsync::CopyExportFiles(*env, workDir, c.target, 42);
        if (c.line.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
            EXPECT_EQ(readFile(t + "disk/out/carriers42.csv"), QByteArray("1000\r\n"));
        } else {
            EXPECT_EQ(lines, QStringList({c.line}));
        }
    }
    EXPECT_TRUE(QDir(t + "rootonly").entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(t + "gw/plain/export"));
}

ZL_DB_ENGINES(SyncTables);

}  // namespace
