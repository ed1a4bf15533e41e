// The deletes and renames of the tree on one home that names a recipient
// everywhere (mailbox with an alias and kept mail, web page folder,
// memberships, on-call rows, ad-hoc map, watched files, templates, pending,
// locked and sent messages, failover, reply reference), a group with pages,
// a display group and a carrier with connectors: a table of command to rows,
// files and node after; each command failing at each of its statements
// changes nothing; refusals and hostile names touch nothing outside.
#include "admin/tree/ObjectTreeFixture.h"

#include "admin/actions/CascadeRun.h"
#include "admin/actions/DeleteCommands.h"
#include "admin/groups/frmRename.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/db/MailboxNames.h"
#include "shared/log/ZlError.h"
#include "support/HeldLog.h"
#include "support/Plantings.h"

#include <QDirIterator>
#include <QSqlRecord>
#include <QFileInfo>

#include <functional>

#include <sys/stat.h>

namespace {

using namespace zladmin;

// An empty tag, distinct from ZlError, so that a test catching it knows the failure reached the
// reporter and did not merely escape from the command.
struct Halted {};
// Declared ahead because Cascades::check takes one by reference; its definition follows the class.
struct Command;

// The rename window's answer: the new key and full name typed, Rename.
void RenameTo(ScriptedPrompt& prompt, const QString& key, const QString& fullName)
{
    // The handler runs later, when the command opens the window, so it copies both strings ([=]);
    // references to the caller's temporaries would be dangling by then.
    prompt.onWindow(QStringLiteral("frmRename"), [=](QWidget& w) {
        // The cast is unchecked and rests on the window name given to onWindow: a handler
        // registered under another name would treat a different widget as frmRename.
        auto& d = static_cast<zladmin::frmRename&>(w);
        d.txtNewName.setText(key);
        d.txtNewFullName.setText(fullName);
        d.btnRename_Click();
    });
}

// The program's reporter ending at the first failure, as a fatal box would.
class HaltingReporter : public ErrorReporter {
public:
    // Leaves by exception, so nothing after the report in the command runs and the stack unwinds
    // to the test's catch. The test that installs this reporter must put the former one back.
    void HandleError(const ZlError&, const QString&) override { throw Halted{}; }
};

// Each test runs on a freshly seeded home: SetUp plants rows and files, pick drives a command
// through its popup menu, and check or snapshot compares the result. The row counts expected by
// the tables further down are worked out from SetUp, so a row added there can shift several of
// them.
class Cascades : public ObjectTreeFixture {
protected:
    // Seeds rows first, then files, and starts the form last. Users added by a test after this
    // point have no node until a refresh pass, as the tests that call refreshPass show.
    void SetUp() override
    {
        ObjectTreeFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone; without this test
        // the seeding would go on with a home that was not set up.
        if (HasFatalFailure())
            return;
        web = path(QStringLiteral("web/"));
        boxes = dbDir() + QStringLiteral("MailBoxes/");
        // The web folder is found through this settings row. The flag beside it is FALSE, yet the
        // tables expect page folders to be moved and deleted, so those steps must not depend on
        // the flag.
        bound(QStringLiteral("UPDATE \"settings\" SET \"zovera_path\" = ?, \"zovera_enabled\" = FALSE"), {web});
        carrier(QStringLiteral("acme"), QStringLiteral("tap"));
        carrier(QStringLiteral("spare"), QStringLiteral("tap"));
        // Gives the delete of "spare" a failover reference to clear on another carrier.
        bound(QStringLiteral("UPDATE \"carriers\" SET \"failover\" = 'spare' WHERE \"carrier\" = 'acme'"), {});
        user(QStringLiteral("bob"), 'r', QStringLiteral("Bob Smith"));
        user(QStringLiteral("other"), 'r');
        user(QStringLiteral("team"), 'g', QStringLiteral("The Team"));
        user(QStringLiteral("disp"), 'd');
        // No WHERE: every user goes on "acme". That makes "acme" the carrier whose delete is
        // refused for its active users, and leaves "spare" without users so that its delete can go
        // through.
        rawExec(QStringLiteral("UPDATE \"users\" SET \"carrier\" = 'acme'"));
        rawExec(QStringLiteral("UPDATE \"users\" SET \"failover\" = 'bob' WHERE \"user\" = 'other'"));
        // With the next insert this makes three membership rows: team/bob, disp/bob and disp/team.
        // Deleting bob leaves one (disp/team), deleting team leaves one (disp/bob), and deleting
        // disp leaves one (team/bob).
        for (const char* g : {"team", "disp"})
            bound(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES (?, 'bob')"), {QLatin1String(g)});
        bound(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ('disp', 'team')"), {});
        bound(QStringLiteral("INSERT INTO \"oncalltable\" (\"group\", \"user\") VALUES ('team', 'bob')"), {});
        bound(QStringLiteral("INSERT INTO \"ahm\" (\"recipient\") VALUES ('bob')"), {});
        bound(QStringLiteral("INSERT INTO \"asciitable\" (\"user\") VALUES ('bob')"), {});
        // The same name under two types: 40 is the recipient's template and 30 a carrier's. A
        // delete or rename of bob that matched by name alone would take both, which the expected
        // counts would show.
        for (int type : {40, 30})
            bound(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\") VALUES (?, 'bob')"), {type});
        bound(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\") VALUES (30, 'spare')"), {});
        // This mailbox has the recipient's own key as its name and an empty server, so a rename
        // changes both its owner and its name. The next one, "b1" on a server, changes its owner
        // and keeps its name.
        bound(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"server\") VALUES ('bob', 'bob', '')"),
              {});
        bound(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"server\") VALUES ('bob', 'b1', "
                             "'pop.example')"),
              {});
        // Pending, locked and sent messages of bob, and one of the carrier.
        const char* rows[][3] = {{"bob", "FALSE", "FALSE"}, {"bob", "TRUE", "FALSE"}, {"bob", "FALSE", "TRUE"},
                                 {"team", "FALSE", "FALSE"}, {"other", "FALSE", "FALSE"}};
        // The columns are user, lock and sent. The flags go into the SQL as bare words, not as
        // bound values. All five rows are on "spare", four of them unsent, so the carrier's delete
        // has both a locked and several unlocked messages to deal with.
        for (const auto& r : rows)
            rawExec(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"carrier\", \"lock\", \"sent\", \"message\") "
                                   "VALUES ('%1', 'spare', %2, %3, 'm')")
                        .arg(QLatin1String(r[0]), QLatin1String(r[1]), QLatin1String(r[2])));
        // Dialer 1 has "spare" as its whole carrier value, so the carrier's delete is expected to
        // empty the value and drop the dedicated flag. It also holds the reply references to bob
        // and to "spare".
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"reply_recipient\" = 'bob', \"reply_carrier\" = 'spare', "
                               "\"carrier\" = 'spare', \"dedicated\" = TRUE WHERE \"num\" = 1"));
        // Dialer 2 has "spare" as one entry of a list. The carrier delete is expected to leave
        // this value and its dedicated flag as they are, so a match on part of the text would be
        // caught here.
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = 'spare,acme', \"dedicated\" = TRUE "
                               "WHERE \"num\" = 2"));
        // The kept mail shows whether a folder moved whole: a rename must bring D1.msg along, and
        // not just make a folder of the new name.
        writeFile(boxes + QStringLiteral("bob/D1.msg"), "kept mail");
        // The alias is written down on both sides: bob's "aliases" lists bobby, and bobby's
        // "alias" names bob. A delete has to remove both folders and a rename has to rewrite the
        // second file.
        writeFile(boxes + QStringLiteral("bob/aliases"), "bobby\r\n");
        writeFile(boxes + QStringLiteral("bobby/alias"), "bob\r\n");
        writeFile(web + QStringLiteral("bob/default.htm"), "page");
        writeFile(web + QStringLiteral("team/default.htm"), "team page");
        // Belongs to no recipient or group, so it must outlive every delete, including that of a
        // key which would resolve to a folder above it.
        writeFile(web + QStringLiteral("images/logo.gif"), "gif");
        start();
    }
    void TearDown() override
    {
        // The hook is shared state outside the fixture. A test that leaves early would otherwise
        // hand its throwing hook on to the next test.
        actions::CascadeStepHook = nullptr;
        ObjectTreeFixture::TearDown();
    }

    // The popup's item on the object's node, as the dispatch leaves it.
    void pick(const QString& nodeKey, const QString& head, const QString& menu, const QString& item)
    {
        // Answers to the boxes and windows of the command must be queued before pick is called,
        // because the command runs inside Popup and has ended when it returns.
        form->tree.SetSelected(nodeKey);
        mdlZLAdmin::PathHead = head;
        // The choice is queued before the menu opens, since Popup asks the prompt for it.
        prompt->menuPick(item);
        form->menus.Popup(menu, QPoint());
    }
    // Forwards to the free function, which exists apart because the answers in Commands() have a
    // prompt but no fixture.
    void renameTo(const QString& key, const QString& fullName) { RenameTo(*prompt, key, fullName); }
    // The argument is pasted after FROM, so it is a quoted table name with an optional WHERE. A
    // query that fails gives -1, which matches no expected count, so a misspelt column cannot pass
    // as "no rows".
    int count(const QString& where)
    {
        QSqlQuery q(raw());
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + where) || !q.next()) {
            ADD_FAILURE() << where.toStdString();
            return -1;
        }
        return q.value(0).toInt();
    }
    // Every row of the touched tables and every file under the home's
    // mailbox and web folders: what "nothing changed" compares.
    QStringList snapshot()
    {
        // One flat list serves for rows and files alike, so a single comparison of two lists
        // covers the database and both folder trees. The audit table is in it too: a command that
        // fails or is refused must not leave an audit row.
        QStringList lines;
        for (const char* table : {"users", "groups", "oncalltable", "ahm", "asciitable", "templates", "mailboxes",
                                  "messages", "dialers", "carriers", "audit"}) {
            QSqlQuery q(raw());
            q.exec(QStringLiteral("SELECT * FROM \"") + QLatin1String(table) + QLatin1Char('"'));
            while (q.next()) {
                QStringList v;
                // Values are compared as text, so a NULL and an empty string look the same here.
                for (int i = 0; i < q.record().count(); ++i)
                    v << q.value(i).toString();
                lines << QLatin1String(table) + QLatin1Char('|') + v.join(QLatin1Char('|'));
            }
        }
        for (const QString& root : {boxes, web}) {
            // Folders are listed as entries of their own and hidden files are included, so an
            // empty folder left behind by a half-done move shows up as well.
            QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                lines << it.next() + QLatin1Char('=') + QString::fromUtf8(readFile(it.filePath()));
        }
        // Neither a SELECT without ORDER BY nor a folder walk promises an order; unsorted, two
        // equal states could compare as different.
        lines.sort();
        return lines;
    }

    void check(const Command& c);

    // Both end in a slash, so file names are appended to them directly.
    QString web, boxes;
};

struct Probe {
    const char* where;  // SELECT COUNT(*) FROM <where>
    int rows;
};
// One command with everything expected of it. The same row serves twice: check runs it to its end,
// and the failure test runs it once for each step up to statements, expecting no change.
struct Command {
    const char* name;
    const char* node;
    const char* head;
    const char* menu;
    const char* item;
    // Queues the replies and returns; it runs before the command, and again for each repeat of it.
    std::function<void(ScriptedPrompt&)> answers;
    std::vector<Probe> probes;
    std::vector<std::pair<const char*, bool>> files;  // relative to home, there afterwards?
    // A prefix of the newest audit row, not the whole of it.
    const char* audit;
    const char* nodeAfter;  // "" when the node is gone
    // The highest step number at which the failure test throws, counted from 0: 10 means eleven
    // runs. If it is larger than the command's last step, the hook does not fire and the test
    // fails; if it is smaller, the later steps go untried. Change it together with the command's
    // statements.
    int statements;
};

// The tests pick rows by position, 0 to 6, so a new row belongs at the end, or the indexes in the
// tests must move with it. The list is built anew at each call.
std::vector<Command> Commands()
{
    const auto yes = [](ScriptedPrompt& p) { p.answer(QStringLiteral("Confirmation"), ZlAnswer::Yes); };
    // Counts follow from SetUp. For "recipient rename", the typed "  Robert " must become the key
    // "robert", trimmed and in lower case; bob's three messages, two mailboxes and two memberships
    // then count 3, 2 and 2 under it. For "recipient delete", bob's two unsent messages come down
    // to one, the locked row. The second template named bob, of type 30, stays through both.
    return {
        {"recipient delete", "recipient_bob", "bob", "recipient_popup", "recipient_delete", yes,
         {{"\"users\" WHERE \"user\" = 'bob'", 0},
          {"\"users\" WHERE \"failover\" = 'bob'", 0},
          {"\"messages\" WHERE \"user\" = 'bob' AND \"sent\" = FALSE", 1},  // the locked one stays its connector's
          {"\"messages\" WHERE \"user\" = 'bob' AND \"error\" = TRUE", 1},
          {"\"mailboxes\" WHERE \"zluser\" = 'bob'", 0},
          {"\"ahm\"", 0}, {"\"asciitable\"", 0}, {"\"oncalltable\"", 0},
          {"\"templates\" WHERE \"name\" = 'bob'", 1},  // the carrier template of that name stays
          {"\"groups\" WHERE \"user\" = 'bob'", 0},
          {"\"groups\"", 1},
          {"\"dialers\" WHERE \"reply_recipient\" = 'bob'", 0}},
         {{"Database/MailBoxes/bob", false}, {"Database/MailBoxes/bobby", false}, {"web/bob", false},
          {"web/team/default.htm", true}},
         "Recipient:bob|Deleted", "", 10},
        {"group delete", "group_team", "team", "group_popup", "group_delete", yes,
         {{"\"users\" WHERE \"user\" = 'team'", 0},
          {"\"users\" WHERE \"user\" = 'bob'", 1},
          {"\"groups\" WHERE \"group\" = 'team' OR \"user\" = 'team'", 0},
          {"\"groups\" WHERE \"group\" = 'disp' AND \"user\" = 'bob'", 1},
          {"\"oncalltable\"", 0},
          {"\"messages\" WHERE \"user\" = 'team' AND \"sent\" = FALSE", 0},
          {"\"templates\" WHERE \"type\" IN (30, 40)", 3}},
         {{"web/team", false}, {"Database/MailBoxes/bob/D1.msg", true}},
         "Group:team|Deleted", "", 10},
        {"display-group delete", "display_group_disp", "disp", "display_group_popup", "display_group_delete", yes,
         {{"\"users\" WHERE \"user\" = 'disp'", 0}, {"\"groups\" WHERE \"group\" = 'disp'", 0},
          {"\"groups\"", 1}},
         {}, "Display-group:disp|Deleted", "", 2},
        {"carrier delete", "carrier_spare", "spare", "carrier_popup", "carrier_delete", yes,
         {{"\"carriers\" WHERE \"carrier\" = 'spare'", 0},
          {"\"carriers\" WHERE \"failover\" = 'spare'", 0},
          {"\"messages\" WHERE \"sent\" = FALSE", 0},  // claimed or not
          {"\"messages\" WHERE \"lock\" = TRUE", 0},
          {"\"templates\" WHERE \"name\" = 'spare'", 0},
          {"\"dialers\" WHERE \"num\" = 1 AND \"carrier\" = '' AND \"dedicated\" = FALSE AND \"reply_carrier\" = ''", 1},
          {"\"dialers\" WHERE \"num\" = 2 AND \"carrier\" = 'spare,acme' AND \"dedicated\" = TRUE", 1}},
         {}, "Carrier:spare|Deleted", "", 6},
        {"recipient rename", "recipient_bob", "bob", "recipient_popup", "recipient_rename",
         [](ScriptedPrompt& p) { RenameTo(p, QStringLiteral("  Robert "), QStringLiteral("Robert Smith")); },
         {{"\"users\" WHERE \"user\" = 'robert' AND \"full_name\" = 'Robert Smith'", 1},
          {"\"users\" WHERE \"failover\" = 'robert'", 1},
          {"\"messages\" WHERE \"user\" = 'robert'", 3},
          {"\"mailboxes\" WHERE \"zluser\" = 'robert'", 2},
          {"\"mailboxes\" WHERE \"mailuser\" = 'robert' AND \"server\" = ''", 1},
          {"\"mailboxes\" WHERE \"mailuser\" = 'b1'", 1},
          {"\"ahm\" WHERE \"recipient\" = 'robert'", 1},
          {"\"asciitable\" WHERE \"user\" = 'robert'", 1},
          {"\"oncalltable\" WHERE \"user\" = 'robert'", 1},
          {"\"templates\" WHERE \"type\" = 40 AND \"name\" = 'robert'", 1},
          {"\"templates\" WHERE \"type\" = 30 AND \"name\" = 'bob'", 1},
          {"\"groups\" WHERE \"user\" = 'robert'", 2},
          {"\"dialers\" WHERE \"reply_recipient\" = 'robert'", 1}},
         {{"Database/MailBoxes/robert/D1.msg", true}, {"Database/MailBoxes/bob", false},
          {"web/robert/default.htm", true}, {"web/bob", false}},
         "Recipient:bob|Renamed to:robert", "recipient_robert", 11},
        {"group rename", "group_team", "team", "group_popup", "group_rename",
         [](ScriptedPrompt& p) { RenameTo(p, QStringLiteral("crew"), QStringLiteral("The Crew")); },
         {{"\"users\" WHERE \"user\" = 'crew' AND \"full_name\" = 'The Crew'", 1},
          {"\"groups\" WHERE \"group\" = 'crew' AND \"user\" = 'bob'", 1},
          {"\"groups\" WHERE \"group\" = 'disp' AND \"user\" = 'crew'", 1},
          {"\"oncalltable\" WHERE \"group\" = 'crew'", 1},
          {"\"messages\" WHERE \"user\" = 'crew'", 1}},
         {{"web/crew/default.htm", true}, {"web/team", false}},
         "Group:team|Renamed to:crew", "group_crew", 11},
        {"display-group rename", "display_group_disp", "disp", "display_group_popup", "display_group_rename",
         [](ScriptedPrompt& p) { RenameTo(p, QStringLiteral("board"), QString()); },
         {{"\"users\" WHERE \"user\" = 'board' AND \"full_name\" = ''", 1},
          {"\"groups\" WHERE \"group\" = 'board'", 2}},
         {}, "Display-group:disp|Renamed to:board", "display_group_board", 2},
    };
}

// Runs one command of the table to its end and compares rows, files, audit, tree and panel. It
// changes the home, so a test calls it once and relies on the next test's SetUp for new data.
void Cascades::check(const Command& c)
{
    SCOPED_TRACE(c.name);
    // Fatal, because selecting a node that is not there would make each later mismatch misleading.
    ASSERT_TRUE(form->tree.Exists(QLatin1String(c.node)));
    c.answers(*prompt);
    pick(QLatin1String(c.node), QLatin1String(c.head), QLatin1String(c.menu), QLatin1String(c.item));
    for (const Probe& p : c.probes)
        EXPECT_EQ(count(QLatin1String(p.where)), p.rows) << p.where;
    for (const auto& [file, there] : c.files)
        EXPECT_EQ(QFileInfo::exists(path(QLatin1String(file))), there) << file;
    EXPECT_TRUE(auditRows().last().startsWith(QLatin1String(c.audit))) << auditRows().last().toStdString();
    // Holds for a rename as well as a delete: the node key contains the object's key, so
    // recipient_bob must make way for recipient_robert.
    EXPECT_FALSE(form->tree.Exists(QLatin1String(c.node)));
    // Tests the first character: an empty string means that no node is expected to take the old
    // one's place.
    if (*c.nodeAfter) {
        EXPECT_TRUE(form->tree.Exists(QLatin1String(c.nodeAfter)));
    }
    // The panel shown belonged to the object that is gone or renamed, so the program must have
    // gone back to the neutral one.
    EXPECT_EQ(mdlZLAdmin::CurrentPanelName, QStringLiteral("about_form"));
    // No scripted reply may be left over: one that is means a confirmation or a window that did
    // not appear.
    EXPECT_TRUE(prompt->drained());
}

TEST_P(Cascades, RecipientDelete) { check(Commands()[0]); }
TEST_P(Cascades, GroupDelete) { check(Commands()[1]); }
TEST_P(Cascades, DisplayGroupDelete) { check(Commands()[2]); }
TEST_P(Cascades, CarrierDelete) { check(Commands()[3]); }
TEST_P(Cascades, GroupRename) { check(Commands()[5]); }
TEST_P(Cascades, DisplayGroupRename) { check(Commands()[6]); }

TEST_P(Cascades, RecipientRenameMovesItsMailboxAndAliases)
{
    // Row 4 is the recipient rename. It has a test of its own because the table can state that a
    // file exists but not what it contains.
    check(Commands()[4]);
    // The moved mailbox's alias names it by its new key.
    EXPECT_EQ(readFile(boxes + QStringLiteral("bobby/alias")), "robert\r\n");
}

// A rename moves the recipient's row and its mailbox folder together or
// neither: with the mailbox's "aliases" file passed over (another account's,
// the group's 0664, a link, a FIFO, a second name) the mailbox keeps its
// name, its folder and its mail with the line that says why, in the log and
// in a box (the tree shows the new name), so that no row loses it and the
// nightly check finds its folder named; the file is left as it stands. (The
// sound file moves with the rest: RecipientRenameMovesItsMailboxAndAliases.)
TEST_P(Cascades, ARenameWithItsAliasesPassedOverKeepsTheMailboxWithItsRow)
{
    HeldLog log;
    const QString aliases = boxes + QStringLiteral("bob/aliases");
    int n = 0;
    for (const PlantingCase& c : PlantingCases()) {
        SCOPED_TRACE(c.name);
        // Puts the file back in a new unacceptable form in each round, with the same content, so
        // that what differs between rounds is how the file stands and not what it says.
        ASSERT_TRUE(Plant(c.kind, aliases, "bobby\r\n", path(QStringLiteral("aside"))));
        // A new key in each round (rob1, rob2 and so on), so that nothing left under an earlier
        // key can satisfy the checks.
        const QString to = QStringLiteral("rob%1").arg(++n);
        renameTo(to, QString());
        prompt->answer(mdlZLAdmin::AppTitle, ZlAnswer::OK);
        // Lines counted later start from here, so the message of an earlier round is not counted
        // again.
        log.Mark();
        const qsizetype shown = prompt->boxes.size();
        pick(QStringLiteral("recipient_bob"), QStringLiteral("bob"), QStringLiteral("recipient_popup"),
             QStringLiteral("recipient_rename"));
        EXPECT_EQ(count(QStringLiteral("\"users\" WHERE \"user\" = '") + to + QLatin1Char('\'')), 1);
        // The row goes over to the new owner, such as rob1, while its name stays "bob", the name
        // of the folder that did not move.
        EXPECT_EQ(count(QStringLiteral("\"mailboxes\" WHERE \"zluser\" = '") + to +
                        QStringLiteral("' AND \"mailuser\" = 'bob' AND \"server\" = ''")),
                  1);
        EXPECT_TRUE(MailboxNames::AllNameKeys(*mdlZLAdmin::AdminDb).contains(QStringLiteral("bob")));
        EXPECT_EQ(readFile(boxes + QStringLiteral("bob/D1.msg")), "kept mail");
        EXPECT_FALSE(QFileInfo::exists(boxes + to));
        // The mailbox kept its name, so the alias must go on pointing to "bob"; rewriting it to
        // the new key would send it to a folder that does not exist.
        EXPECT_EQ(readFile(boxes + QStringLiteral("bobby/alias")), "bob\r\n");
        const QStringList lines = log.Lines(QStringLiteral("keeps its name"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Mailbox \"bob\" keeps its name: File %1 - passed over: %2")
                                            .arg(QLatin1String(c.why), aliases)))
            << lines[0].toStdString();
        ASSERT_EQ(prompt->boxes.size(), shown + 1);
        // The box shows the same text as the end of the log line, so the two cannot come to give
        // different reasons.
        EXPECT_TRUE(lines[0].endsWith(prompt->boxes.last().text)) << prompt->boxes.last().text.toStdString();
        struct stat st {};
        // lstat looks at the entry itself; stat would follow a planted link and report on its
        // target.
        ASSERT_EQ(::lstat(QFile::encodeName(aliases).constData(), &st), 0);
        // Compared in both directions: the FIFO must still be one, and no other planting may have
        // turned into one.
        EXPECT_EQ(c.kind == Planting::Fifo, S_ISFIFO(st.st_mode));
        EXPECT_EQ(c.kind == Planting::Link, S_ISLNK(st.st_mode));
        EXPECT_TRUE(prompt->drained());
        // Back to its old key for the next planting: the mailbox named
        // otherwise stays as it is.
        renameTo(QStringLiteral("bob"), QString());
        pick(QStringLiteral("recipient_") + to, to, QStringLiteral("recipient_popup"), QStringLiteral("recipient_rename"));
        // Fatal, because the next round starts from bob owning a mailbox named "bob"; without that
        // its checks would prove nothing.
        ASSERT_EQ(count(QStringLiteral("\"mailboxes\" WHERE \"zluser\" = 'bob' AND \"mailuser\" = 'bob'")), 1);
        EXPECT_TRUE(prompt->drained());
    }
}

// A rename gives the mailbox the new key as its name only when the one owner
// test finds the name free: against another recipient's mailbox of that name
// by the folders' rule ("sam", "ſam", a Kelvin sign for "k"), with or without
// its folder, the renamed recipient or group keeps its mailbox under the old
// name with its line in the log and in a box, and mail to the name still
// pages the other owner.
TEST_P(Cascades, ARenameToAnotherOwnersMailboxNameKeepsTheMailboxName)
{
    HeldLog log;
    // In "ben" to "sue" the name is held as "ſue", with a long s: a plain text comparison finds
    // the name free, but both fold to "sue", so it belongs to yul. The folder flag varies because
    // the rows alone must decide ownership, even where there is no folder on disk to collide with.
    struct Case {
        const char* key;      // renamed, its mailbox named by it
        char kind;            // 'r' recipient, 'g' group
        const char* to;       // the new key typed
        const char* owner;    // the other recipient
        const char* held;     // its mailbox's name
        bool folder;          // whose folder is there
    } cases[] = {{"ann", 'r', "sam", "zed", "sam", false},       {"ben", 'r', "sue", "yul", "ſue", false},
                 {"cat", 'r', "kim", "xia", "kim", true},        {"dan", 'r', "ken", "wes", "Ken", true},
                 {"crew", 'g', "ops", "vic", "opſ", false}};
    for (const Case& c : cases) {
        // The held names contain characters beyond Latin-1, so they are read as UTF-8;
        // QLatin1String would turn "ſ" into two wrong letters.
        const QString key = QLatin1String(c.key), owner = QLatin1String(c.owner), held = QString::fromUtf8(c.held);
        user(key, c.kind);
        user(owner, 'r');
        // Two local mailboxes for each case: the renamed object's own, named by its key, and the
        // other owner's under the contested name.
        for (const auto& [o, name] : {std::pair{key, key}, std::pair{owner, held}})
            bound(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"server\") VALUES (?, ?, '')"),
                  {o, name});
        writeFile(boxes + key + QStringLiteral("/D1.msg"), "own mail");
        if (c.folder)
            writeFile(boxes + held + QStringLiteral("/D1.msg"), "other's mail");
    }
    // The recipients' refresh, then the groups', add the new nodes.
    form->FillMode = 2;
    refreshPass();
    refreshPass();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        const QString key = QLatin1String(c.key), to = QLatin1String(c.to), owner = QLatin1String(c.owner),
                      held = QString::fromUtf8(c.held);
        // Node key, menu and menu item all begin with the same word, so it selects the recipient
        // or the group form of the rename.
        const QString prefix = c.kind == 'r' ? QStringLiteral("recipient") : QStringLiteral("group");
        renameTo(to, QString());
        prompt->answer(mdlZLAdmin::AppTitle, ZlAnswer::OK);
        log.Mark();
        const qsizetype shown = prompt->boxes.size();
        pick(prefix + QLatin1Char('_') + key, key, prefix + QStringLiteral("_popup"), prefix + QStringLiteral("_rename"));

        EXPECT_EQ(count(QStringLiteral("\"users\" WHERE \"user\" = '") + to + QLatin1Char('\'')), 1);
        EXPECT_EQ(count(QStringLiteral("\"mailboxes\" WHERE \"zluser\" = '") + to + QStringLiteral("' AND \"mailuser\" = '") +
                        key + QLatin1Char('\'')),
                  1);
        // Asked with the new key as typed, not as the owner wrote it: "sue" must still lead to
        // yul, whose mailbox is "ſue".
        EXPECT_EQ(MailboxNames::LocalOwner(*mdlZLAdmin::AdminDb, to), std::optional<QString>(owner));
        EXPECT_EQ(readFile(boxes + key + QStringLiteral("/D1.msg")), "own mail");
        if (c.folder) {
            EXPECT_EQ(readFile(boxes + held + QStringLiteral("/D1.msg")), "other's mail");
        }
        // The whole list is compared, so a second line about the same mailbox fails as well as a
        // missing one.
        EXPECT_EQ(log.Lines(QStringLiteral("keeps its name")),
                  QStringList{QStringLiteral("Mailbox \"%1\" keeps its name: \"%2\" is the mailbox of \"%3\"")
                                  .arg(key, to, owner)});
        ASSERT_EQ(prompt->boxes.size(), shown + 1);
        EXPECT_EQ(prompt->boxes.last().text,
                  QStringLiteral("Mailbox \"%1\" keeps its name: \"%2\" is the mailbox of \"%3\"").arg(key, to, owner));
        EXPECT_TRUE(form->tree.Exists(prefix + QLatin1Char('_') + to));
        EXPECT_TRUE(prompt->drained());
    }
}

TEST_P(Cascades, AFailureAtAnyStatementLeavesEverythingAsItWas)
{
    HaltingReporter halting;
    // The data layer's own repeats of a failing statement are not what this
    // shows: the first failure goes to the reporter at once.
    ctx().DB_Retries = 0;
    // Takes the place of any wait the data layer would make, so that the many rounds do not add up
    // to real delays.
    ctx().pauseHook = [](double) {};
    for (const Command& c : Commands()) {
        // Both ends are included. Each round expects the command to undo whatever the steps before
        // failAt had already done, files as well as rows.
        for (int failAt = 0; failAt <= c.statements; ++failAt) {
            SCOPED_TRACE(std::string(c.name) + " failing at step " + std::to_string(failAt));
            // Taken anew in each round, so a round is measured against the state it started from.
            const QStringList before = snapshot();
            actions::CascadeStepHook = [failAt](int step) {
                if (step == failAt)
                    throw ZlError(3260, QStringLiteral("Could not update; currently locked."), QStringLiteral("test"));
            };
            // Remembered so that it can be put back: halting is a local object, and a reporter
            // left pointing to it would outlast it.
            ErrorReporter& program = CurrentErrorReporter();
            SetErrorReporter(&halting);
            c.answers(*prompt);
            form->tree.SetSelected(QLatin1String(c.node));
            mdlZLAdmin::PathHead = QLatin1String(c.head);
            bool halted = false;
            try {
                // Called directly and not through the popup, so Halted comes straight from the
                // command to this catch. The selected node and PathHead are therefore set by hand,
                // as pick would do.
                tree::RunCommand(QLatin1String(c.item));
            } catch (const Halted&) {
                halted = true;
            }
            // Both globals are reset before the checks, so that snapshot and the next round run
            // with the program's own reporter and no hook.
            SetErrorReporter(&program);
            actions::CascadeStepHook = nullptr;
            EXPECT_TRUE(halted);
            EXPECT_EQ(snapshot(), before);
            EXPECT_TRUE(form->tree.Exists(QLatin1String(c.node)));
            // The exception cut the command short, so the wait display is ended here before
            // another command starts.
            mdlZLAdmin::HideWait();
        }
    }
}

// End to end: the engine itself refuses the last statement of the delete.
TEST_P(Cascades, AnEngineFailureRollsTheDeleteBack)
{
    // RAISE(ABORT) takes back the failing statement alone and leaves the transaction open, so on
    // SQLite the earlier statements of the delete are undone only if the program itself rolls
    // back.
    if (engine() == SqlEngine::Sqlite)
        rawExec(QStringLiteral("CREATE TRIGGER keep_bob BEFORE DELETE ON \"users\" WHEN OLD.\"user\" = 'bob' "
                               "BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    else {
        // RETURN OLD lets the delete of any other row go ahead: a BEFORE DELETE trigger that
        // returns NULL would silently skip the row.
        rawExec(QStringLiteral("CREATE FUNCTION keep_bob() RETURNS trigger AS $$ BEGIN IF OLD.\"user\" = 'bob' THEN "
                               "RAISE EXCEPTION 'kept'; END IF; RETURN OLD; END $$ LANGUAGE plpgsql"));
        rawExec(QStringLiteral("CREATE TRIGGER keep_bob BEFORE DELETE ON \"users\" FOR EACH ROW EXECUTE FUNCTION "
                               "keep_bob()"));
    }
    HaltingReporter halting;
    // Taken after the trigger is in place and before the command, so it holds the seeded state
    // alone.
    const QStringList before = snapshot();
    ErrorReporter& program = CurrentErrorReporter();
    SetErrorReporter(&halting);
    prompt->answer(QStringLiteral("Confirmation"), ZlAnswer::Yes);
    form->tree.SetSelected(QStringLiteral("recipient_bob"));
    mdlZLAdmin::PathHead = QStringLiteral("bob");
    EXPECT_THROW(tree::RunCommand(QStringLiteral("recipient_delete")), Halted);
    SetErrorReporter(&program);
    // The last box shown is the confirmation. Its default must be No, so that a stray Enter does
    // not delete.
    EXPECT_EQ(prompt->boxes.last().defaultButton, ZlAnswer::No);
    EXPECT_EQ(snapshot(), before);
    mdlZLAdmin::HideWait();
}

TEST_P(Cascades, RefusalsChangeNothing)
{
    const QStringList before = snapshot();
    // A reason for the command to stop before changing anything. The script may plant files or
    // rows besides queueing answers, and box is the beginning of the expected text.
    struct Refusal {
        const char* what;
        std::function<void()> script;
        const char* node;
        const char* head;
        const char* menu;
        const char* item;
        const char* box;  // the box's text; "" none
    };
    // The order matters, since the cases share one home. "web folder there" leaves a web folder
    // named robert, and "mailbox folder there" removes it again before planting the mailbox
    // folder, so that its refusal can come only from the mailbox side. "own key" shows that a
    // rename to the unchanged key is refused like any other key in use.
    const Refusal refusals[] = {
        {"key in use", [&] { renameTo(QStringLiteral("other"), QString()); prompt->answer("Name in use", ZlAnswer::OK); },
         "recipient_bob", "bob", "recipient_popup", "recipient_rename", "That recipient or group name already exists."},
        {"own key", [&] { renameTo(QStringLiteral("team"), QString()); prompt->answer("Name in use", ZlAnswer::OK); },
         "group_team", "team", "group_popup", "group_rename", "That group or recipient name already exists."},
        {"web folder there", [&] {
             writeFile(web + QStringLiteral("robert/default.htm"), "someone else's");
             renameTo(QStringLiteral("robert"), QString());
             prompt->answer("Name in use", ZlAnswer::OK);
         },
         "recipient_bob", "bob", "recipient_popup", "recipient_rename", "A folder named robert already exists: "},
        // The mailbox would keep its name, but the rename itself is refused:
        // no line says the mailbox kept anything.
        {"web folder there, the name another's mailbox", [&] {
             bound(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"server\") VALUES ('zoe', 'robin', '')"),
                   {});
             writeFile(web + QStringLiteral("robin/default.htm"), "someone else's");
             renameTo(QStringLiteral("robin"), QString());
             prompt->answer("Name in use", ZlAnswer::OK);
         },
         "recipient_bob", "bob", "recipient_popup", "recipient_rename", "A folder named robin already exists: "},
        {"mailbox folder there", [&] {
             QFile::remove(web + QStringLiteral("robert/default.htm"));
             QDir().rmdir(web + QStringLiteral("robert"));
             writeFile(boxes + QStringLiteral("robert/D9.msg"), "robert's own");
             renameTo(QStringLiteral("robert"), QString());
             prompt->answer("Name in use", ZlAnswer::OK);
         },
         "recipient_bob", "bob", "recipient_popup", "recipient_rename", "A folder named robert already exists: "},
        {"cancel", [&] {
             prompt->onWindow(QStringLiteral("frmRename"),
                              [](QWidget& w) { static_cast<frmRename&>(w).btnCancel_Click(); });
         },
         "group_team", "team", "group_popup", "group_rename", ""},
        {"no", [&] { prompt->answer(QStringLiteral("Confirmation"), ZlAnswer::No); }, "recipient_bob", "bob",
         "recipient_popup", "recipient_delete", ""},
        {"carrier in use", [&] { prompt->answer(QStringLiteral("CAN'T DELETE CARRIER"), ZlAnswer::OK); },
         "carrier_acme", "acme", "carrier_popup", "carrier_delete", "Carriers Can't Be Deleted With Active Users"},
    };
    const HeldLog log;
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        r.script();
        // Taken after the script, because some scripts write files and rows of their own; only
        // what the command does may count as a change.
        const QStringList ready = snapshot();
        // Hides the fixture's folder path of the same name inside this loop; the scripts above
        // still use the path.
        const qsizetype boxes = prompt->boxes.size();
        pick(QLatin1String(r.node), QLatin1String(r.head), QLatin1String(r.menu), QLatin1String(r.item));
        EXPECT_EQ(snapshot(), ready);
        EXPECT_TRUE(form->tree.Exists(QLatin1String(r.node)));
        if (*r.box) {
            ASSERT_EQ(prompt->boxes.size(), boxes + 1);
            EXPECT_TRUE(prompt->boxes.last().text.startsWith(QLatin1String(r.box)))
                << prompt->boxes.last().text.toStdString();
        }
        EXPECT_TRUE(prompt->drained());
        // The log was not marked between cases, so this covers all the cases run so far.
        EXPECT_EQ(log.Lines(QStringLiteral("keeps its name")), QStringList());
    }
    (void)before;
}

TEST_P(Cascades, HostileNamesInRowsAndFilesReachNothingOutside)
{
    // An aliases line "../x" names the database folder's x, a mailbox row
    // ".." the database folder itself, a key ".." the web folder's parent.
    writeFile(boxes + QStringLiteral("bob/aliases"), "../x\r\n..\r\n");
    writeFile(dbDir() + QStringLiteral("x/alias"), "outside");
    writeFile(dbDir() + QStringLiteral("keep.txt"), "db folder");
    writeFile(path(QStringLiteral("keep.txt")), "home");
    user(QStringLiteral("eve"), 'r');
    user(QStringLiteral(".."), 'r');
    bound(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"server\") VALUES ('eve', '..', '')"),
          {});
    form->FillMode = 2;  // the recipients' refresh adds the two new ones
    refreshPass();
    struct Row {
        const char* node;
        const char* head;
    };
    // One entry point each: bob through his aliases file, eve through the name in her mailbox row,
    // and ".." through the key itself, which is also used for the web folder.
    for (const Row& r : {Row{"recipient_bob", "bob"}, Row{"recipient_eve", "eve"}, Row{"recipient_..", ".."}}) {
        SCOPED_TRACE(r.head);
        prompt->answer(QStringLiteral("Confirmation"), ZlAnswer::Yes);
        pick(QLatin1String(r.node), QLatin1String(r.head), QStringLiteral("recipient_popup"),
             QStringLiteral("recipient_delete"));
        // The row goes even where the folder step is passed over: a hostile name must not make the
        // recipient impossible to delete.
        EXPECT_EQ(count(QStringLiteral("\"users\" WHERE \"user\" = '") + QLatin1String(r.head) + QLatin1Char('\'')), 0);
        EXPECT_EQ(readFile(dbDir() + QStringLiteral("x/alias")), "outside");
        EXPECT_EQ(readFile(dbDir() + QStringLiteral("keep.txt")), "db folder");
        EXPECT_EQ(readFile(path(QStringLiteral("keep.txt"))), "home");
        EXPECT_EQ(readFile(web + QStringLiteral("images/logo.gif")), "gif");
        EXPECT_EQ(readFile(web + QStringLiteral("team/default.htm")), "team page");
    }
    // Passing over the bad alias lines must not stop bob's own folder from being removed.
    EXPECT_FALSE(QFileInfo::exists(boxes + QStringLiteral("bob")));
    // Each step passed over says so in the program's log, as README names it.
    const QString log = QString::fromLatin1(readFile(path(QStringLiteral("Logs/ZLAdmin.log"))));
    // The first line can come from eve's mailbox row, the second from the key "..". Both are
    // matched with their indent and CRLF, just as they stand in the log.
    for (const char* line : {"  Mailbox \"..\" names no folder of its own: its folder step was skipped\r\n",
                             "  Web page key \"..\" names no folder of its own: its folder step was skipped\r\n"})
        EXPECT_TRUE(log.contains(QLatin1String(line))) << line << log.toStdString();
    EXPECT_TRUE(prompt->drained());
}

TEST_P(Cascades, TemplateDeleteTakesTheNodesTemplateAndWritesItsAuditRow)
{
    struct Row {
        const char* path;
        int type;
        const char* name;
        const char* audit;
    };
    // Type and name come from the path. In "Zephlink\\Connectors\\Connector12\\Template" the
    // Connectors level gives type 20 and the word before the number is dropped, leaving "12". The
    // audit text keeps the two levels above Template, joined by a hyphen, as
    // "Connectors-Connector12".
    const Row rows[] = {
        {"Zephlink\\Program\\Template", 0, "global", "Template:Zephlink-Program|deleted"},
        {"Zephlink\\Interfaces\\GUI Client\\Template", 10, "gui", "Template:Interfaces-GUI Client|deleted"},
        {"Zephlink\\Connectors\\Connector12\\Template", 20, "12", "Template:Connectors-Connector12|deleted"},
        {"Zephlink\\Carriers\\spare\\Template", 30, "spare", "Template:Carriers-spare|deleted"},
        {"Zephlink\\Recipients\\bob\\Template", 40, "bob", "Template:Recipients-bob|deleted"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        const auto t = actions::TemplateOfPath(QLatin1String(r.path));
        EXPECT_EQ(t.type, r.type);
        EXPECT_EQ(t.name, QLatin1String(r.name));
        // For "spare" and "bob" SetUp has already planted a template of this type and name, so two
        // match, and the delete has to take both for the count to reach 0.
        bound(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\") VALUES (?, ?)"), {r.type, QLatin1String(r.name)});
        // Counts each template that is not of this type and name together. The seeded carrier
        // template "bob" (type 30) falls under it while the recipient's (type 40) is deleted.
        const QString others = QStringLiteral("\"templates\" WHERE NOT (\"type\" = %1 AND \"name\" = '%2')")
                                   .arg(r.type)
                                   .arg(QLatin1String(r.name));
        const int kept = count(others);
        // The template command is given its object by this path, not by a selected node, so it
        // must be set before the popup opens.
        mdlZLAdmin::LastNodePath = QLatin1String(r.path);
        prompt->answer(QStringLiteral("Confirmation"), ZlAnswer::Yes);
        prompt->menuPick(QStringLiteral("template_delete"));
        form->menus.Popup(QStringLiteral("template_popup"), QPoint());
        EXPECT_EQ(count(QStringLiteral("\"templates\" WHERE \"type\" = %1 AND \"name\" = '%2'")
                            .arg(r.type)
                            .arg(QLatin1String(r.name))),
                  0);
        EXPECT_EQ(count(others), kept);
        EXPECT_TRUE(auditRows().last().startsWith(QLatin1String(r.audit))) << auditRows().last().toStdString();
    }
    EXPECT_TRUE(prompt->drained());
}

}  // namespace

// Instantiates the suite for the database engines; a TEST_P without an instantiation does not run.
// engine() tells a test which one it is on.
ZL_DB_ENGINES(Cascades);
