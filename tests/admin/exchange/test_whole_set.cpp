// The whole set on both engines: export_all with a folder writes every file
// of this program's kinds (0640, no messages file under "no messages"),
// import_all through the picker and the options brings the emptied tables
// back with the mailbox folders and one-line password files, a second
// export is byte for byte the first, and the node actions' backup runs the
// export by its folder procedure; a restore into an empty database keeps
// every recipient, membership and mailbox the set held.
#include "ExchangeFixture.h"

#include "admin/exchange/ExchangeCommands.h"
#include "admin/shell/frmOverwrite.h"
#include "admin/tools/frmBrowseFolders.h"
#include "admin/tree/TreeRegistry.h"

#include <sys/stat.h>

using namespace zladmin;

namespace {

const QStringList kTables = {"carriers", "security", "templates", "ahm", "oncalltable", "asciitable", "lookup", "mailboxes"};
const QStringList kFiles = {"settings.csv",  "security.csv",  "connectors.csv", "carriers.csv",
                            "advascii.csv",  "oncall.csv",    "adhocmap.csv",   "mailboxes.csv",
                            "lookups.csv",   "carrier-templates.csv"};

class WholeSet : public ExchangeFixture {
protected:
    QMap<QString, QList<QStringList>> snapshot()
    {
        QMap<QString, QList<QStringList>> out;
        out["carriers"] = rows("SELECT carrier, phone_number, init_string, priority FROM carriers ORDER BY carrier");
        out["security"] = rows("SELECT username, password FROM security ORDER BY username");
        out["templates"] = rows("SELECT type, name, settings FROM templates ORDER BY type, name");
        out["ahm"] = rows("SELECT first_id, recipient FROM ahm");
        out["oncalltable"] = rows("SELECT \"group\", \"user\", start_time FROM oncalltable");
        out["asciitable"] = rows("SELECT \"user\", fpath FROM asciitable");
        out["lookup"] = rows("SELECT module, data_in FROM lookup");
        out["mailboxes"] = rows("SELECT zluser, mailuser, server, password FROM mailboxes ORDER BY zluser, server");
        out["dialers"] = rows("SELECT num, dial_prefix, carrier FROM dialers ORDER BY num");
        out["settings"] = rows("SELECT rizedavi_eor, postmaster FROM settings");
        return out;
    }
};

TEST_P(WholeSet, ExportImportAndExportAgain)
{
    rawExec("INSERT INTO users (\"user\") VALUES ('bob'), ('ann')");
    rawExec(QString::fromUtf8("INSERT INTO carriers (carrier, phone_number, init_string, priority) VALUES "
                              "('North, é€Ω/1', 'C:\\2024\\x', '  ATZ  ', NULL)"));
    rawExec("INSERT INTO security (username, password, rights) VALUES ('op', 'scrambled', 3)");
    rawExec("INSERT INTO templates (type, name, settings) VALUES (30, 'North', 'A = \"=\"/')");
    rawExec("INSERT INTO ahm (first_id, last_id, recipient) VALUES ('1', '9', 'bob')");
    rawExec("INSERT INTO oncalltable (\"group\", \"user\", start_day, start_time, stop_day, stop_time) VALUES "
            "('night', 'bob', 1, '1899-12-30 08:00:00', 2, '1899-12-30 09:00:00')");
    rawExec("INSERT INTO asciitable (\"user\", frm, fname, fpath, file_type) VALUES ('bob', 'x', 'a.txt', 'C:\\2024\\logs\\', 0)");
    rawExec("INSERT INTO lookup (module, data_in, data_out) VALUES (1, 'in', 'out')");
    rawExec("INSERT INTO mailboxes (zluser, mailuser, local_mailbox, password, server, remove, domain_mailbox, uidl) VALUES "
            "('bob', 'bob', TRUE, 'scr1', '', FALSE, '', ''), ('bob', 'bob', FALSE, 'scr2', 'pop.example', TRUE, '', '')");
    rawExec("UPDATE dialers SET dedicated = TRUE, carrier = 'North|Zeta', dial_prefix = ' 9, ' WHERE num = 3");
    rawExec("UPDATE settings SET rizedavi_eor = '\\013\\010'");
    const auto before = snapshot();

    // The backup's road: a folder and the message option its caller set.
    mdlZLAdmin::ExportMessagesOption = 1;
    QString f = folder();
    ASSERT_TRUE(tree::RunFolderProcedure("export_all", f));
    EXPECT_TRUE(prompt->boxes.isEmpty());
    for (const QString& name : kFiles) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file(name.toLatin1().constData())).constData(), &st), 0) << name.toStdString();
        EXPECT_EQ(st.st_mode & 0777, 0640u) << name.toStdString();
    }
    EXPECT_FALSE(QFile::exists(file("messages.csv")));
    // Every file written, the template files of the seeded types too.
    QMap<QString, QByteArray> first;
    const QStringList written = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : written) {
        struct stat st {};
        ::stat(QFile::encodeName(folder() + "/" + name).constData(), &st);
        EXPECT_EQ(st.st_mode & 0777, 0640u) << name.toStdString();
        EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
        first[name] = readFile(folder() + "/" + name);
    }

    for (const QString& t : kTables)
        rawExec("DELETE FROM " + t);
    rawExec("UPDATE dialers SET carrier = '', dial_prefix = ''");
    rawExec("UPDATE settings SET rizedavi_eor = ''");
    // Import All by the tree's leaf: the picker, the options, the summary.
    prompt->onWindow("frmBrowseFolders", [this](QWidget& w) {
        auto& d = static_cast<frmBrowseFolders&>(w);
        EXPECT_EQ(d.windowTitle(), "Select Import Folder");
        d.Text1.setText(folder());
        QTest::mouseClick(&d.btnSelect, Qt::LeftButton);
    });
    prompt->onWindow("frmOverwrite", [](QWidget& w) {
        auto& d = static_cast<frmOverwrite&>(w);
        QTest::mouseClick(&d.Option1, Qt::LeftButton);
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    prompt->answer("Import Complete", ZlAnswer::OK);
    tree::RunCommand("import_all");
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_TRUE(prompt->boxes[0].text.startsWith("1 Settings records imported\r\n1 Security Info records imported\r\n"))
        << prompt->boxes[0].text.toStdString();
    EXPECT_TRUE(shell.waits.contains("Preparing Import"));

    auto expected = before;
    expected["carriers"][0][3] = "0";  // a NULL priority comes back 0
    EXPECT_EQ(snapshot(), expected);
    EXPECT_EQ(readFile(ctx().DB_Dir + "MailBoxes/bob/password"), "scr1\r\n");

    // Exported again: the same bytes.
    prompt->boxes.clear();
    rawExec("UPDATE carriers SET priority = NULL");
    ASSERT_TRUE(tree::RunFolderProcedure("export_all", f));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), written);
    // Lookups get new numbers from the database; their pairs stay.
    for (const QString& name : written) {
        if (name != "lookups.csv") {
            EXPECT_EQ(readFile(folder() + "/" + name), first[name]) << name.toStdString();
        }
    }
    EXPECT_EQ(QString(readFile(file("lookups.csv"))).section(",", 4), QString(first["lookups.csv"]).section(",", 4));
    EXPECT_TRUE(prompt->drained());
}

// A restore of the set's own backup into an empty database brings back
// every recipient the installation held, keys the add page would refuse
// typed among them (stored by earlier imports, the sync or a conversion),
// with their memberships and mailbox rows.
TEST_P(WholeSet, ARestoreIntoAnEmptyDatabaseBringsBackEveryRecipient)
{
    rawExec(QString::fromUtf8("INSERT INTO users (\"user\", full_name) VALUES ('bob', 'Bob'), ('müller', 'Müller'), "
                              "('josé', 'José'), ('jsmith@corp', 'J Smith'), ('ops$team', 'Ops')"));
    rawExec("INSERT INTO users (\"user\", full_name, \"group\") VALUES ('night', 'Night', TRUE)");
    rawExec(QString::fromUtf8("INSERT INTO groups (\"group\", \"user\") VALUES ('night', 'müller'), "
                              "('night', 'jsmith@corp'), ('night', 'ops$team'), ('night', 'bob')"));
    rawExec(QString::fromUtf8(
        "INSERT INTO mailboxes (zluser, mailuser, local_mailbox, password, server, remove, domain_mailbox, uidl) VALUES "
        "('müller', 'müller', TRUE, 'scr1', '', FALSE, '', ''), ('josé', 'josé', FALSE, '', '', FALSE, '', ''), "
        "('jsmith@corp', 'jsmith', TRUE, 'scr2', '', FALSE, '', ''), "
        "('jsmith@corp', 'jsmith@corp.example', FALSE, 'scr3', 'pop.corp.example', FALSE, '', '')"));
    const auto stored = [&] {
        return QList<QList<QStringList>>{
            rows("SELECT \"user\", full_name, \"group\" FROM users ORDER BY \"user\""),
            rows("SELECT \"group\", \"user\" FROM groups ORDER BY \"group\", \"user\""),
            rows("SELECT zluser, mailuser, server, password FROM mailboxes ORDER BY zluser, server")};
    };
    const auto before = stored();

    mdlZLAdmin::ExportMessagesOption = 1;
    QString f = folder();
    ASSERT_TRUE(tree::RunFolderProcedure("export_all", f));
    for (const char* table : {"groups", "mailboxes", "users"})
        rawExec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    prompt->onWindow("frmBrowseFolders", [this](QWidget& w) {
        auto& d = static_cast<frmBrowseFolders&>(w);
        d.Text1.setText(folder());
        QTest::mouseClick(&d.btnSelect, Qt::LeftButton);
    });
    prompt->onWindow("frmOverwrite", [](QWidget& w) {
        auto& d = static_cast<frmOverwrite&>(w);
        QTest::mouseClick(&d.Option1, Qt::LeftButton);
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    prompt->answer("Import Complete", ZlAnswer::OK);
    tree::RunCommand("import_all");
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_TRUE(prompt->boxes[0].text.contains("\r\n6 Recipient records imported\r\n")) << prompt->boxes[0].text.toStdString();
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(prompt->drained());
}

}  // namespace

ZL_DB_ENGINES(WholeSet);
