// The whole set on both engines: export_all with a folder writes every file
// of this program's kinds (0640, no messages file under "no messages"),
// import_all through the picker and the options brings the emptied tables
// back with the mailbox folders and one-line password files, a second
// export is byte for byte the first, and the node actions' backup runs the
// export by its folder procedure; a restore into an empty database keeps
// every recipient the set held apart, with its own memberships and mailbox
// rows, and gives a mailbox name one owner.
#include "ExchangeFixture.h"

#include "admin/exchange/ExchangeCommands.h"
#include "admin/shell/frmOverwrite.h"
#include "admin/tools/frmBrowseFolders.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/db/MailboxNames.h"
#include "shared/files/MailboxFolders.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "support/HeldLog.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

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

// The keys of the restore's table: each one a recipient of its own, with its
// own name and pager id, a member of "night" and, where its key is a
// mailbox name, the owner of a local mailbox of that name. The pairs are
// two keys in lower case (two rows on both engines) but one under case
// folding; each pair's two mailbox names are one by the folders' rule.
const QStringList& restoreKeys()
{
    static const QStringList keys = {
        QStringLiteral("bob"),         QString::fromUtf8("müller"),   QString::fromUtf8("josé"),
        QString::fromUtf8("jose\u0301"), QStringLiteral("sam"),       QString::fromUtf8("ſam"),
        QString::fromUtf8("σam"),      QString::fromUtf8("ςam"),      QString::fromUtf8("ϐeta"),
        QString::fromUtf8("βeta"),     QString::fromUtf8("ｓａｍ"),    QStringLiteral("jsmith@corp"),
        QStringLiteral("ann lee"),     QStringLiteral("a/b"),         QStringLiteral("o'neil"),
        QStringLiteral("say \"hi\""),  QString::fromUtf8("🙂pager"),  QStringLiteral("ops$team")};
    return keys;
}

// A restore of the set's own backup into an empty database brings back
// every recipient the installation held, keys the add page would refuse
// typed among them (stored by earlier imports, the sync or a conversion),
// each with its own data, memberships and mailbox rows; of two mailboxes
// that an older import let share one name, the second is passed over with
// its line, as the one owner of a name is the one mail to it pages.
TEST_P(WholeSet, ARestoreIntoAnEmptyDatabaseBringsBackEveryRecipient)
{
    const HeldLog log;
    const auto bound = [this](const QString& sql, const QVariantList& values) {
        QSqlQuery q(raw());
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    };
    const QString mailbox = QStringLiteral(
        "INSERT INTO mailboxes (zluser, mailuser, local_mailbox, password, server, remove, domain_mailbox, uidl) "
        "VALUES (?, ?, TRUE, ?, ?, FALSE, '', '')");
    int n = 0;
    for (const QString& key : restoreKeys()) {
        ++n;
        bound(QStringLiteral("INSERT INTO users (\"user\", full_name, id) VALUES (?, ?, ?)"),
              {key, QStringLiteral("Name %1").arg(n), QStringLiteral("pin-%1").arg(n)});
        bound(QStringLiteral("INSERT INTO groups (\"group\", \"user\") VALUES ('night', ?)"), {key});
        if (key == QLatin1String("jsmith@corp")) {
            bound(mailbox, {key, QStringLiteral("jsmith"), QStringLiteral("scr-%1").arg(n), QString("")});
            bound(mailbox, {key, QStringLiteral("jsmith@corp.example"), QStringLiteral("pop-%1").arg(n),
                            QStringLiteral("pop.corp.example")});
        } else if (MailboxFolders::IsMailboxName(key)) {
            bound(mailbox, {key, key, QStringLiteral("scr-%1").arg(n), QString("")});
        }
    }
    rawExec("INSERT INTO users (\"user\", full_name, \"group\") VALUES ('night', 'Night', TRUE)");
    const auto users = [&] { return rows("SELECT \"user\", full_name, id, \"group\" FROM users"); };
    const auto members = [&] { return rows("SELECT \"group\", \"user\" FROM groups"); };
    const auto mailboxes = [&] { return rows("SELECT zluser, mailuser, server, password FROM mailboxes"); };
    // Compared in the program's order (the engines sort letters beyond ASCII
    // apart), a row a line, so that a failure reads.
    const auto sorted = [](QList<QStringList> list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    const auto text = [](const QList<QStringList>& list) {
        QStringList lines;
        for (const QStringList& r : list)
            lines << r.join(QLatin1Char('|'));
        return lines.join(QLatin1Char('\n')).toStdString();
    };
    const auto usersBefore = sorted(users()), membersBefore = sorted(members()),
               mailboxesBefore = sorted(mailboxes());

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
    const QString summary = prompt->boxes[0].text;
    // The table's keys and the fixture's own recipient.
    EXPECT_TRUE(summary.contains(QStringLiteral("\r\n%1 Recipient records imported\r\n").arg(restoreKeys().size() + 1)))
        << summary.toStdString();
    EXPECT_EQ(text(sorted(users())), text(usersBefore));
    EXPECT_EQ(text(sorted(members())), text(membersBefore));

    // Each pair keeps one mailbox of its name, and the other's row has its line.
    QStringList lines = log.Lines(QStringLiteral(" was not imported: "));
    const auto after = sorted(mailboxes());
    QList<QStringList> expected = mailboxesBefore;
    QStringList expectedLines;
    for (const auto& [a, b] : {std::pair{"sam", "ſam"}, std::pair{"σam", "ςam"}, std::pair{"ϐeta", "βeta"}}) {
        const QString one = QString::fromUtf8(a), other = QString::fromUtf8(b);
        const auto has = [&](const QString& key) {
            return std::any_of(after.begin(), after.end(), [&](const QStringList& r) { return r[0] == key; });
        };
        EXPECT_NE(has(one), has(other)) << a;
        const QString lost = has(one) ? other : one;
        expected.erase(std::remove_if(expected.begin(), expected.end(), [&](const QStringList& r) { return r[0] == lost; }),
                       expected.end());
        expectedLines << QStringLiteral("Mailbox \"%1\" of \"%1\" was not imported: That mailbox name is already in use")
                             .arg(mdlZLErrorLogging::CleanText(lost));
    }
    EXPECT_EQ(text(after), text(expected));
    lines.sort();
    expectedLines.sort();
    EXPECT_EQ(lines.join('\n').toStdString(), expectedLines.join('\n').toStdString());
    EXPECT_TRUE(summary.contains(QStringLiteral("\r\n%1 Mailbox records imported\r\n").arg(expected.size())))
        << summary.toStdString();
    // The survivor of each pair pages its own owner.
    for (const QStringList& r : after) {
        if (r[2].isEmpty()) {
            EXPECT_EQ(MailboxNames::LocalOwner(ExchangeDb(), r[1]), std::optional<QString>(r[0])) << r[1].toStdString();
        }
    }
    EXPECT_TRUE(prompt->drained());
}

}  // namespace

ZL_DB_ENGINES(WholeSet);
