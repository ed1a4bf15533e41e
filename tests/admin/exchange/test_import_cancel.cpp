// Cancel in Import Options, run from the tree with an empty folder, on both
// engines: the recipients, groups and display-groups imports go on all the
// same, add the new keys (and their nodes and memberships) and leave every
// existing key as it was, as "skip existing records" does. Each run writes
// one audit row per file it looks for: the header rows' table once, the
// members' table once.
#include "ExchangeFixture.h"

#include "admin/exchange/GroupsFile.h"
#include "admin/exchange/UsersFile.h"
#include "admin/shell/frmOverwrite.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tools/frmBrowseFolders.h"
#include "shared/widgets/ZlTree.h"

#include <QTest>

using namespace zladmin;
using namespace exchange;

namespace {

class ImportCancel : public ExchangeFixture {
protected:
    // The imported rows' audit entries, "object|type".
    QStringList importAudits()
    {
        QStringList out;
        for (const QString& row : auditRows())
            if (row.contains(QLatin1String("|Imported|")))
                out << row.section(QLatin1Char('|'), 0, 1);
        out.sort();  // rows of one second have no order
        return out;
    }
    // A users-layout row of key and full name, its group flags as given.
    static QByteArray person(const char* key, const char* fullName, bool group, bool display)
    {
        return usersRow({{kUserKey, QString("\"%1\"").arg(key)},
                         {kUserFullName, QString("\"%1\"").arg(fullName)},
                         {kUserGroup, group ? "#TRUE#" : "#FALSE#"},
                         {kUserDisplayGroup, display ? "#TRUE#" : "#FALSE#"}});
    }
};

TEST_P(ImportCancel, CancelImportsNewKeysAndKeepsExistingOnes)
{
    const struct {
        void (*importIt)(QString&);
        bool group, display;
        const char* headersFile;
        const char* membersFile;  // none for recipients
        QString box;
        QStringList audits;
        const char* newNode;
    } cases[] = {
        {import_users, false, false, "recipients.csv", nullptr, "1 Recipient records imported",
         {"Recipients (users) Table|Imported"}, "recipient_lee"},
        {import_groups, true, false, "group-headers.csv", "group-members.csv",
         "1 Group Header records imported\r\n1 Group Members imported",
         {"Group Members Table|Imported", "Groups (Users) Table|Imported"}, "group_lee"},
        {import_display_groups, true, true, "display-group-headers.csv", "display-group-members.csv",
         "1 Display Group Header records imported\r\n1 Display Group Members imported",
         {"Display Group Members Table|Imported", "Display Groups (Users) Table|Imported"}, "display_group_lee"},
    };
    const ZlTree& tree = MainWindow()->tree()->tree;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headersFile);
        rawExec("DELETE FROM groups");
        rawExec("DELETE FROM users");
        rawExec("DELETE FROM audit");
        rawExec(QString("INSERT INTO users (\"user\", full_name, \"group\", display_group) VALUES"
                        " ('ops', 'old', %1, %2), ('kim', 'Kim', FALSE, FALSE)")
                    .arg(c.group ? "TRUE" : "FALSE", c.display ? "TRUE" : "FALSE"));
        rawExec("INSERT INTO groups (\"group\", \"user\") VALUES ('ops', 'kim')");
        writeFile(file(c.headersFile), "1000\r\n" + usersHeader() + person("lee", "Lee", c.group, c.display) +
                                           person("ops", "Ops New", c.group, c.display));
        if (c.membersFile)
            writeFile(file(c.membersFile),
                      "1000\r\n\"group\",\"user\"\r\n\"lee\",\"kim\"\r\n\"ops\",\"kim\"\r\n");

        mdlZLAdmin::ImportOption = 1;  // whatever an earlier run left
        prompt->boxes.clear();
        prompt->onWindow("frmBrowseFolders", [this](QWidget& w) {
            auto& d = static_cast<frmBrowseFolders&>(w);
            d.Text1.setText(folder());
            QTest::mouseClick(&d.btnSelect, Qt::LeftButton);
        });
        prompt->onWindow("frmOverwrite", [](QWidget& w) {
            auto& d = static_cast<frmOverwrite&>(w);
            QTest::mouseClick(&d.Option1, Qt::LeftButton);
            QTest::mouseClick(&d.btnCancel, Qt::LeftButton);
        });
        prompt->answer("Import Complete", ZlAnswer::OK);
        QString empty;
        c.importIt(empty);
        EXPECT_EQ(mdlZLAdmin::ImportOption, 0);
        ASSERT_EQ(prompt->titles(), QStringList{"Import Complete"});
        EXPECT_EQ(prompt->boxes[0].text, c.box);
        EXPECT_TRUE(prompt->drained());

        // The new key came in, the existing one kept its full name.
        EXPECT_EQ(rows("SELECT \"user\", full_name FROM users ORDER BY \"user\""),
                  (QList<QStringList>{{"kim", "Kim"}, {"lee", "Lee"}, {"ops", "old"}}));
        EXPECT_TRUE(tree.Exists(c.newNode));
        if (c.membersFile) {
            EXPECT_EQ(rows("SELECT \"group\", \"user\" FROM groups ORDER BY \"group\""),
                      (QList<QStringList>{{"lee", "kim"}, {"ops", "kim"}}));
        }
        EXPECT_EQ(importAudits(), c.audits);
        QFile::remove(file(c.headersFile));
        if (c.membersFile)
            QFile::remove(file(c.membersFile));
    }
}

}  // namespace

ZL_DB_ENGINES(ImportCancel);
