// The group and display-group files on both engines: each twin takes only
// its own kind, members travel in lower case; the import adds a group that
// the members file of the same run then fills, passes over members of keys
// this installation lacks, keeps a header's failover in its letters, never
// removes a membership, and keeps a key stored in other letters under
// overwrite; a new display group gets its node and members node, and no
// report without its members file; under the import of all, a display-group
// member row may name an ordinary group the same run brought in.
#include "ExchangeFixture.h"

#include "admin/exchange/GroupsFile.h"
#include "admin/exchange/SettingsFile.h"
#include "admin/shell/frmOverwrite.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tools/frmBrowseFolders.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/widgets/ZlTree.h"
#include "support/FixtureModes.h"

using namespace zladmin;

namespace {

class GroupsFile : public ExchangeFixture {};

TEST_P(GroupsFile, TwinsRoundTripAndMembersFollowTheirHeaders)
{
    rawExec("DELETE FROM groups");
    rawExec("DELETE FROM users");
    rawExec("INSERT INTO users (\"user\", full_name, \"group\", display_group, failover) VALUES"
            " ('Ops', 'Ops Team', TRUE, FALSE, 'Backup'), ('view', 'View', TRUE, TRUE, ''),"
            " ('kim', 'Kim', FALSE, FALSE, ''), ('lee', 'Lee', FALSE, FALSE, '')");
    rawExec("INSERT INTO groups (\"group\", \"user\") VALUES ('Ops', 'Kim'), ('view', 'Ops')");
    QString f = folder();
    export_groups(f);
    export_display_groups(f);
    EXPECT_EQ(ExchangeSummary, "1 Group Header records exported\r\n1 Group Member records exported\r\n"
                               "1 Display Group Header records exported\r\n1 Display Group Member records exported\r\n");
    const QByteArray headers = readFile(file("group-headers.csv"));
    EXPECT_TRUE(headers.contains("\r\n\"ops\",\"Ops Team\""));
    EXPECT_TRUE(headers.contains("\"Backup\"")) << "a group's failover keeps its letters";
    EXPECT_EQ(readFile(file("group-members.csv")), QByteArray("1000\r\n\"group\",\"user\"\r\n\"ops\",\"kim\"\r\n"));

    // Into an installation with kim only: the group comes in and its member
    // with it; a member of a key this one lacks is passed over.
    rawExec("DELETE FROM groups");
    rawExec("DELETE FROM users WHERE \"user\" <> 'kim'");
    writeFile(file("group-members.csv"), "1000\r\n\"group\",\"user\"\r\n\"ops\",\"kim\"\r\n\"ops\",\"nobody\"\r\n");
    ExchangeSummary.clear();
    mdlZLAdmin::ImportOption = 1;
    import_groups(f);
    EXPECT_EQ(ExchangeSummary, "1 Group Header records imported\r\n1 Group Member records imported\r\n");
    EXPECT_EQ(rows("SELECT \"user\", full_name, failover FROM users WHERE \"group\" = TRUE"),
              (QList<QStringList>{{"ops", "Ops Team", "Backup"}}))
        << "a group header's failover keeps its letters";
    EXPECT_EQ(rows("SELECT \"group\", \"user\" FROM groups"), (QList<QStringList>{{"ops", "kim"}}));

    // Memberships already there stay; a stored key in other letters is
    // overwritten under its own spelling.
    rawExec("INSERT INTO groups (\"group\", \"user\") VALUES ('ops', 'extra')");
    rawExec("UPDATE users SET \"user\" = 'OPS', full_name = 'old' WHERE \"user\" = 'ops'");
    import_groups(f);
    EXPECT_EQ(rows("SELECT \"user\", full_name FROM users WHERE \"group\" = TRUE"),
              (QList<QStringList>{{"OPS", "Ops Team"}}));
    EXPECT_EQ(rows("SELECT count(*) FROM groups"), (QList<QStringList>{{"2"}}));
}

TEST_P(GroupsFile, ADisplayGroupGetsItsMembersNodeAndReportsOnlyAfterItsMembersFile)
{
    rawExec("DELETE FROM groups");
    rawExec("DELETE FROM users");
    rawExec("INSERT INTO users (\"user\", full_name, \"group\", display_group) VALUES ('sales', 'Sales', TRUE, TRUE)");
    QString f = folder();
    export_display_groups(f);
    rawExec("DELETE FROM users");
    ExchangeSummary.clear();
    mdlZLAdmin::ImportOption = 1;

    // No members file: the header comes in with its node, and no report.
    QFile::remove(file("display-group-members.csv"));
    import_display_groups(f);
    EXPECT_EQ(rows("SELECT \"user\" FROM users WHERE display_group = TRUE"), (QList<QStringList>{{"sales"}}));
    const ZlTree& tree = MainWindow()->tree()->tree;
    EXPECT_EQ(tree.Text("display_group_sales"), "sales");
    EXPECT_EQ(tree.Image("display_group_sales"), 30);
    EXPECT_EQ(tree.ChildKeys("display_group_sales"), QStringList{"display_group_sales_members"});
    EXPECT_EQ(tree.Text("display_group_sales_members"), "Members");
    EXPECT_EQ(tree.Image("display_group_sales_members"), 19);
    EXPECT_TRUE(ExchangeSummary.isEmpty());

    // A members file of another version: its box, and again no report.
    writeFile(file("display-group-members.csv"), "999\r\n");
    prompt->answer("Import Failed", ZlAnswer::OK);
    import_display_groups(f);
    EXPECT_EQ(prompt->titles(), QStringList{"Import Failed"});
    EXPECT_TRUE(ExchangeSummary.isEmpty());
}

TEST_P(GroupsFile, UnderTheImportOfAllADisplayGroupMemberMayNameAGroupTheRunAdded)
{
    rawExec("DELETE FROM groups");
    rawExec("DELETE FROM users");
    rawExec("INSERT INTO users (\"user\", full_name, \"group\", display_group) VALUES ('ops', 'Ops', TRUE, FALSE),"
            " ('view', 'View', TRUE, TRUE), ('kim', 'Kim', FALSE, FALSE)");
    // A folder of the settings and the group files alone.
    const QString all = path(QStringLiteral("all"));
    FixtureModes::Folder(all);
    QString f = all;
    export_settings(f);
    export_groups(f);
    export_display_groups(f);
    rawExec("DELETE FROM users WHERE \"user\" <> 'kim'");
    // Hand-made: the ordinary group ops and the display group view, both
    // brought in by this run, each given a member.
    writeFile(all + "/display-group-members.csv", "1000\r\n\"group\",\"user\"\r\n\"ops\",\"kim\"\r\n\"view\",\"ops\"\r\n");
    prompt->onWindow("frmBrowseFolders", [all](QWidget& w) {
        auto& d = static_cast<frmBrowseFolders&>(w);
        d.Text1.setText(all);
        QTest::mouseClick(&d.btnSelect, Qt::LeftButton);
    });
    prompt->onWindow("frmOverwrite", [](QWidget& w) {
        auto& d = static_cast<frmOverwrite&>(w);
        QTest::mouseClick(&d.Option1, Qt::LeftButton);
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    prompt->answer("Import Complete", ZlAnswer::OK);
    tree::RunCommand("import_all");
    ASSERT_EQ(prompt->titles(), QStringList{"Import Complete"});
    EXPECT_TRUE(prompt->boxes[0].text.contains("2 Display Group Member records imported"))
        << prompt->boxes[0].text.toStdString();
    EXPECT_EQ(rows("SELECT \"group\", \"user\" FROM groups ORDER BY \"group\""),
              (QList<QStringList>{{"ops", "kim"}, {"view", "ops"}}));
    EXPECT_TRUE(prompt->drained());
}

}  // namespace

ZL_DB_ENGINES(GroupsFile);
