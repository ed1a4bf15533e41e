// The data half of the start-up maintenance on both engines: purges by age,
// bad-message files, mailbox folders, the nine resets and their failure
// lines while a table is locked or missing, each followed by the next reset.
#include "SchedDbTest.h"
#include "support/FixtureModes.h"
#include "support/TrustedFolder.h"

#include "scheduler/MaintenancePurge.h"
#include "shared/db/OutcomeWrites.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/KeptFile.h"
#include "shared/files/KeptOutcomes.h"
#include "shared/files/OwnFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using zlsched::PurgeAndResetFlags;
using zlsched::PurgeSettings;
using zlsched::ResetDatabaseFlags;

namespace {

class PurgeTest : public SchedDbTest {
protected:
    void seedRows()
    {
        rawExec(QStringLiteral("INSERT INTO \"audit\" (\"time_stamp\", \"change_object\") VALUES ('%1', 'old'), "
                               "('%2', 'year'), ('%3', 'recent')")
                    .arg(ago(400), ago(364), ago(10)));
        rawExec(QStringLiteral("INSERT INTO \"messages\" (\"message\", \"sent\", \"lock\", \"dialer\", "
                               "\"date_time_requested\", \"last_try\") VALUES "
                               "('sent40', TRUE, TRUE, 5, '%1', '%1'), ('sent5', TRUE, TRUE, 5, '%2', '%2'), "
                               "('unsent40', FALSE, TRUE, 5, '%1', '%3'), ('unsentpast', FALSE, FALSE, 0, '%2', '%2')")
                    .arg(ago(40), ago(5), ahead(1)));
        rawExec(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"retries\", \"last_dialer\", \"last_try\") "
                               "VALUES ('future', 4, 2, '%1'), ('past', 1, 3, '%2')")
                    .arg(ahead(1), ago(2)));
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"pause\" = TRUE, \"state\" = TRUE"));
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = 'C1', \"dedicated\" = FALSE WHERE \"num\" = 2"));
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = 'A|B', \"dedicated\" = TRUE WHERE \"num\" = 4"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"dialer1_in_use\" = TRUE, \"rizedavi_state\" = TRUE, "
                               "\"roverid_state\" = TRUE, \"zovera_state\" = TRUE, \"vedezo_state\" = TRUE, "
                               "\"dazazuzaz_state\" = TRUE, \"zephlink_pause\" = TRUE, \"rizedavi_pause\" = TRUE, "
                               "\"roverid_pause\" = TRUE, \"zovera_pause\" = TRUE, \"vedezo_pause\" = TRUE, "
                               "\"dazazuzaz_pause\" = TRUE, \"sched_pause\" = TRUE"));
    }
    void age(const QString& file, int days)
    {
        const time_t t = time(nullptr) - time_t(days) * 86400;
        struct utimbuf u{t, t};
        ASSERT_EQ(::utime(QFile::encodeName(file).constData(), &u), 0);
    }
    QString count(const QString& where, const QString& table = QStringLiteral("messages"))
    {
        return rawValue(QStringLiteral("SELECT COUNT(*) FROM \"%1\" WHERE %2").arg(table, where));
    }
    // Every reset done: the values the nine statements write.
    void expectResetsDone(const QStringList& except = {})
    {
        const auto check = [&](const QString& table, const QString& where, const char* what) {
            if (!except.contains(table)) {
                EXPECT_EQ(count(where, table), QStringLiteral("0")) << what;
            }
        };
        check(QStringLiteral("carriers"), QStringLiteral("\"retries\" <> 0 OR \"last_dialer\" <> 0"), "carrier counters");
        check(QStringLiteral("messages"), QStringLiteral("\"sent\" = FALSE AND (\"lock\" = TRUE OR \"dialer\" <> 0)"),
              "claims");
        check(QStringLiteral("dialers"), QStringLiteral("\"pause\" = TRUE OR \"state\" = TRUE"), "dialer flags");
        check(QStringLiteral("dialers"), QStringLiteral("\"dedicated\" = FALSE AND \"carrier\" <> ''"), "assignments");
        check(QStringLiteral("control"),
              QStringLiteral("\"dialer1_in_use\" = TRUE OR \"sched_pause\" = TRUE OR \"zephlink_pause\" = TRUE OR "
                             "\"dazazuzaz_state\" = TRUE OR \"rizedavi_pause\" = TRUE"),
              "control flags");
    }
};

TEST_P(PurgeTest, PurgeAndResetsOnSeededRows)
{
    seedRows();
    const QString logs = path(QStringLiteral("Logs/"));
    writeFile(logs + QStringLiteral("badmsg/old.eng"), "old");
    writeFile(logs + QStringLiteral("badmsg/new.eng"), "new");
    age(logs + QStringLiteral("badmsg/old.eng"), 40);
    const QString boxes = dbDir() + QStringLiteral("MailBoxes/");
    writeFile(boxes + QStringLiteral("orphan/1.msg"), "mail");
    writeFile(boxes + QStringLiteral("orphan/password"), "pw\r\n");
    writeFile(boxes + QStringLiteral("kept/alias"), "acct1\r\nsecond line\r\n");
    writeFile(boxes + QStringLiteral("acct2/y"), "mail");
    writeFile(boxes + QStringLiteral("aliased-away/alias"), "nobody");
    writeFile(boxes + QStringLiteral(".hidden/z"), "mail");
    // A link to a folder elsewhere is never emptied: under /tmp no link is
    // the operator's, and it is left with its line.
    writeFile(path(QStringLiteral("elsewhere/keep.txt")), "precious");
    ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("elsewhere"))).constData(),
                        QFile::encodeName(boxes + QStringLiteral("linked")).constData()),
              0);
    rawExec(QStringLiteral("INSERT INTO \"mailboxes\" (\"mailuser\") VALUES ('ACCT1'), ('acct2')"));

    PurgeAndResetFlags(*db, PurgeSettings{VbValue(qint32(30)), true});

    EXPECT_EQ(ownLinesWithoutWarnings(),
              (QStringList{QStringLiteral("Removing old entries from audit log"),
                           QStringLiteral("Checking database for invalid group entries and dups"),
                           QStringLiteral("Removing old messages from database"),
                           QStringLiteral("Removing old files from badmsg folder"),
                           QStringLiteral("Checking for invalid mailboxes"),
                           OwnFolder(boxes + QStringLiteral("linked")).RefusalLine(),
                           QStringLiteral("Resetting database flags")}));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"audit\"")), QStringLiteral("2"));
    EXPECT_EQ(count(QStringLiteral("\"change_object\" = 'old'"), QStringLiteral("audit")), QStringLiteral("0"));
    EXPECT_EQ(count(QStringLiteral("\"message\" = 'sent40'")), QStringLiteral("0"));
    EXPECT_EQ(count(QStringLiteral("\"message\" IN ('sent5', 'unsent40', 'unsentpast')")), QStringLiteral("3"));
    // A sent row keeps its dialer; the unsent claim is released, its future
    // retry time pulled back, a past one kept.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"dialer\" FROM \"messages\" WHERE \"message\" = 'sent5'")),
              QStringLiteral("5"));
    const QString now = dt(mdlDatabase::NowCorrected());
    EXPECT_LE(value(QStringLiteral("SELECT \"last_try\" FROM \"messages\" WHERE \"message\" = 'unsent40'")), now);
    EXPECT_GT(value(QStringLiteral("SELECT \"last_try\" FROM \"messages\" WHERE \"message\" = 'unsent40'")), ago(1));
    EXPECT_LT(value(QStringLiteral("SELECT \"last_try\" FROM \"messages\" WHERE \"message\" = 'unsentpast'")),
              ago(4));
    EXPECT_LE(value(QStringLiteral("SELECT \"last_try\" FROM \"carriers\" WHERE \"carrier\" = 'future'")), now);
    EXPECT_LT(value(QStringLiteral("SELECT \"last_try\" FROM \"carriers\" WHERE \"carrier\" = 'past'")), ago(1));
    expectResetsDone();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"carrier\" FROM \"dialers\" WHERE \"num\" = 4")), QStringLiteral("A|B"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"carrier\" FROM \"dialers\" WHERE \"num\" = 2")), QString());

    EXPECT_FALSE(QFile::exists(logs + QStringLiteral("badmsg/old.eng")));
    EXPECT_TRUE(QFile::exists(logs + QStringLiteral("badmsg/new.eng")));
    EXPECT_FALSE(QDir(boxes + QStringLiteral("orphan")).exists());
    EXPECT_FALSE(QDir(boxes + QStringLiteral("aliased-away")).exists());
    EXPECT_TRUE(QFile::exists(boxes + QStringLiteral("kept/alias")));
    EXPECT_TRUE(QFile::exists(boxes + QStringLiteral("acct2/y")));
    EXPECT_TRUE(QFile::exists(boxes + QStringLiteral(".hidden/z")));
    EXPECT_TRUE(QFileInfo(boxes + QStringLiteral("linked")).isSymLink());
    EXPECT_EQ(readFile(path(QStringLiteral("elsewhere/keep.txt"))), QByteArray("precious"));
}

TEST_P(PurgeTest, PurgeAfterTable)
{
    struct Row {
        VbValue purgeAfter;
        bool mailboxes;
        QString remainingSent;  // of sent rows requested 40 d, 5 d and 1 min ago
        bool oldFileGone;
        bool failureLine;
    } rows[] = {
        {VbValue(qint32(30)), false, QStringLiteral("2"), true, false},
        {VbValue(qint32(0)), false, QStringLiteral("0"), true, false},
        {VbValue(qint32(-1)), false, QStringLiteral("0"), true, false},
        {VbValue(QStringLiteral("7")), false, QStringLiteral("2"), true, false},
        {VbValue::Null(), false, QStringLiteral("3"), false, true},
    };
    for (const Row& r : rows) {
        rawExec(QStringLiteral("DELETE FROM \"messages\""));
        rawExec(QStringLiteral("INSERT INTO \"messages\" (\"message\", \"sent\", \"date_time_requested\") VALUES "
                               "('a', TRUE, '%1'), ('b', TRUE, '%2'), ('c', TRUE, '%3'), ('u', FALSE, '%1')")
                    .arg(ago(40), ago(5), dt(mdlDatabase::NowCorrected().addSecs(-60))));
        writeFile(path(QStringLiteral("Logs/badmsg/old.eng")), "old");
        age(path(QStringLiteral("Logs/badmsg/old.eng")), 40);
        mdlZLErrorLogging::OwnLogQueue().clear();

        PurgeAndResetFlags(*db, PurgeSettings{r.purgeAfter, r.mailboxes});

        const std::string what = r.purgeAfter.toText().toStdString();
        EXPECT_EQ(count(QStringLiteral("\"sent\" = TRUE")), r.remainingSent) << what;
        EXPECT_EQ(count(QStringLiteral("\"sent\" = FALSE")), QStringLiteral("1")) << what;
        EXPECT_EQ(!QFile::exists(path(QStringLiteral("Logs/badmsg/old.eng"))), r.oldFileGone) << what;
        EXPECT_EQ(ownLines().contains(QStringLiteral("Error accessing message table")), r.failureLine) << what;
        EXPECT_FALSE(ownLines().contains(QStringLiteral("Checking for invalid mailboxes"))) << what;
    }
}

// Each reset's own line while its table cannot be reached; the resets after
// it still run.
TEST_P(PurgeTest, MissingTableFailsOnlyItsResets)
{
    struct Row {
        QString table;
        QStringList lines;
    } rows[] = {
        {QStringLiteral("carriers"),
         {QStringLiteral("Error accessing carrier table(1)"), QStringLiteral("Error accessing carrier table(2)")}},
        {QStringLiteral("messages"),
         {QStringLiteral("Error accessing message table(1)"), QStringLiteral("Error accessing message table(2)")}},
        {QStringLiteral("control"),
         {QStringLiteral("Error accessing control table(1)"), QStringLiteral("Error accessing control table(2)")}},
        {QStringLiteral("dialers"),
         {QStringLiteral("Error accessing dialer table(1)"), QStringLiteral("Error accessing dialer table(2)"),
          QStringLiteral("Error accessing dialer table(3)")}},
    };
    seedRows();
    for (const Row& r : rows) {
        rawExec(QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"hidden_table\"").arg(r.table));
        mdlZLErrorLogging::OwnLogQueue().clear();
        ResetDatabaseFlags(*db);
        rawExec(QStringLiteral("ALTER TABLE \"hidden_table\" RENAME TO \"%1\"").arg(r.table));
        QStringList failures;
        for (const QString& l : ownLinesWithoutWarnings())
            if (l.startsWith(QLatin1String("Error accessing")))
                failures << l;
        EXPECT_EQ(failures, r.lines) << r.table.toStdString();
        expectResetsDone({r.table});
    }
}

TEST_P(PurgeTest, LockedTableLogsItsLineAndTheRestRuns)
{
    seedRows();
    QSqlDatabase holder = raw(QStringLiteral("holder"));
    QSqlQuery q(holder);
    if (pg()) {
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(q.exec(QStringLiteral("LOCK TABLE \"carriers\" IN ACCESS EXCLUSIVE MODE")))
            << q.lastError().text().toStdString();
    } else {
        // SQLite locks the whole file: every reset fails, each with its line,
        // and none of them halts the run.
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    }
    ResetDatabaseFlags(*db);
    ASSERT_TRUE(q.exec(QStringLiteral("ROLLBACK")));

    QStringList failures;
    for (const QString& l : ownLinesWithoutWarnings())
        if (l.startsWith(QLatin1String("Error accessing")))
            failures << l;
    if (pg()) {
        EXPECT_EQ(failures, (QStringList{QStringLiteral("Error accessing carrier table(1)"),
                                         QStringLiteral("Error accessing carrier table(2)")}));
        expectResetsDone({QStringLiteral("carriers")});
    } else {
        EXPECT_EQ(failures.size(), 9);
        EXPECT_EQ(failures.first(), QStringLiteral("Error accessing carrier table(1)"));
        EXPECT_EQ(failures.last(), QStringLiteral("Error accessing control table(2)"));
    }
}

// The same check where the operator's links are followed: a link at
// MailBoxes to the wrong level (a folder holding etc/, the home itself)
// makes every folder below its target a candidate, and only what is a
// mailbox folder by its contents goes; everything else stays, with its line.
// An "alias" file another account put into a mailbox's folder while the
// folder was open names nobody: the nightly check judges the folder as its
// own name's, so a mailbox that has its row keeps its mail, with the line
// of the file passed over.
TEST_P(PurgeTest, AnAliasFileAnotherAccountCouldHaveWrittenDoesNotEmptyAMailbox)
{
    const QString boxes = dbDir() + QStringLiteral("MailBoxes/");
    writeFile(path(QStringLiteral("elsewhere/alias")), "nobody\r\n");
    struct Case {
        const char* box;
        const char* why;
        std::function<void(const QString& at)> plant;
    };
    const Case cases[] = {
        {"k-open", "is writable by its group",
         [this](const QString& at) {
             writeFile(at, "nobody\r\n");
             ASSERT_EQ(::chmod(QFile::encodeName(at).constData(), 0664), 0);
         }},
        {"k-foreign", "is not owned by root or the service",
         [this](const QString& at) {
             writeFile(at, "nobody\r\n");
             ASSERT_TRUE(TrustedFolder::Foreign(at));
         }},
        {"k-twice", "has more than one name",
         [this](const QString& at) {
             ASSERT_EQ(::link(QFile::encodeName(path(QStringLiteral("elsewhere/alias"))).constData(),
                              QFile::encodeName(at).constData()),
                       0);
         }},
    };
    for (const Case& c : cases) {
        if (QLatin1String(c.box) == QLatin1String("k-foreign") && ::geteuid() != 0)
            continue;
        const QString box = boxes + QLatin1String(c.box) + QLatin1Char('/');
        writeFile(box + QStringLiteral("1.msg"), "mail");
        writeFile(box + QStringLiteral("password"), "pw\r\n");
        c.plant(box + QStringLiteral("alias"));
        rawExec(QStringLiteral("INSERT INTO \"mailboxes\" (\"mailuser\") VALUES ('%1')").arg(QLatin1String(c.box)));
    }
    PurgeAndResetFlags(*db, PurgeSettings{VbValue(qint32(30)), true});
    const QString said = ownLines().join(QLatin1Char('\n'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        if (QLatin1String(c.box) == QLatin1String("k-foreign") && ::geteuid() != 0)
            continue;
        EXPECT_TRUE(QFile::exists(boxes + QLatin1String(c.box) + QStringLiteral("/1.msg")));
        EXPECT_TRUE(said.contains(QStringLiteral("File %1 - passed over: %2%3/alias (owner ")
                                      .arg(QLatin1String(c.why), boxes, QLatin1String(c.box))))
            << said.toStdString();
    }
    EXPECT_EQ(readFile(path(QStringLiteral("elsewhere/alias"))), "nobody\r\n");
}

// A bad-message folder the rule refuses (opened to its group after the
// start's check passed it) holds nothing the purge may take as the family's:
// its files stay, and the purge says so once a run, however many nights it
// is passed over, with the folder's own line and fix.
TEST_P(PurgeTest, ABadMessageFolderTheRuleRefusesIsPassedOverWithOneLine)
{
    const QString folder = path(QStringLiteral("Logs/badmsg/"));
    writeFile(folder + QStringLiteral("old.eng"), "old");
    age(folder + QStringLiteral("old.eng"), 40);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0775), 0);
    const QString line = QStringLiteral("Old bad-message files not removed: Folder is writable by its group - not "
                                        "used: %1 (owner %2, mode 0775; fix: chmod g-w,o-w %1, then remove the "
                                        "entries another account put in it)")
                             .arg(folder, QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name));
    for (int night = 0; night < 3; ++night)
        PurgeAndResetFlags(*db, PurgeSettings{VbValue(qint32(30)), false});
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("old.eng")));
    EXPECT_EQ(ownLines().count(line), 1) << ownLines().join(QLatin1Char('\n')).toStdString();

    // Mended, the next night's purge takes the old file.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0750), 0);
    PurgeAndResetFlags(*db, PurgeSettings{VbValue(qint32(30)), false});
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("old.eng")));
}

class PurgeUnderALink : public PurgeTest {
public:
    PurgeUnderALink() { TrustedFolder::NextHome() = true; }

protected:
    // Every file and folder below folder but the logs, as relative paths.
    static QStringList everything(const QString& folder)
    {
        QStringList all;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next().mid(folder.size());
            if (!p.startsWith(QLatin1String("/Logs")))
                all << p;
        }
        all.sort();
        return all;
    }
};

TEST_P(PurgeUnderALink, AWrongLinkAtMailBoxesDeletesNothingButMailboxFolders)
{
    if (!TrustedFolder::Home(home()))
        GTEST_SKIP() << "no folder whose way only root and this account may write";
    const QString other = path(QStringLiteral("other"));
    for (const char* f : {"/etc/passwd", "/etc/shadow", "/etc/hosts", "/notes/1.msg"})
        writeFile(other + QLatin1String(f), "other data");
    // One folder there is a mailbox by what it holds, whose mailbox no row names.
    writeFile(other + QStringLiteral("/gone/password"), "pw\r\n");
    writeFile(other + QStringLiteral("/gone/1.msg"), "mail");
    const QString boxes = dbDir() + QStringLiteral("MailBoxes");
    QDir(boxes).removeRecursively();
    struct Case {
        const char* what;
        QString target;
        QStringList gone;  // relative to the target
    } cases[] = {{"a folder holding other data", other, {QStringLiteral("/gone"), QStringLiteral("/gone/1.msg"),
                                                         QStringLiteral("/gone/password")}},
                 {"the home", home(), {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(TrustedFolder::Link(c.target, boxes));
        QStringList expected = everything(c.target);
        for (const QString& g : c.gone)
            expected.removeAll(g);
        mdlZLErrorLogging::OwnLogQueue().clear();
        PurgeAndResetFlags(*db, PurgeSettings{VbValue(qint32(30)), true});
        EXPECT_EQ(everything(c.target).join(' ').toStdString(), expected.join(' ').toStdString());
        EXPECT_TRUE(ownLines().join('\n').contains(QStringLiteral("No mailbox folder, left as it is: ") + boxes +
                                                   (c.target == other ? QStringLiteral("/etc/") : QStringLiteral("/Database/"))))
            << ownLines().join('\n').toStdString();
        ASSERT_TRUE(QFile::remove(boxes));
    }
    EXPECT_EQ(readFile(other + QStringLiteral("/etc/passwd")), "other data");
}

// A kept file whose connector does not write it (here none runs) is written
// by the maintenance, under the file's lock: a kept file of the service's
// own, and the whole outcome before a damage, are written; one that is not
// the service's own (another account's, one others may read) is set aside
// with its line and keeps nothing, so its row goes back to the queue.
TEST_P(PurgeTest, KeptFilesAreWrittenOrSetAsideAndNoneIsLeftForEver)
{
    struct Kept {
        const char* what;
        int connector;
        uid_t owner;  // 0: the service's (the tests run as root)
        mode_t mode;
        bool damaged;
        bool written;
    };
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody)
        GTEST_SKIP() << "needs root and the account nobody";
    const Kept table[] = {
        {"the service's own", 2, 0, 0600, false, true},
        {"another account's", 3, nobody->pw_uid, 0600, false, false},
        {"one its group may read", 4, 0, 0640, false, false},
        {"whole, then damaged", 5, 0, 0600, true, true},
    };
    rawExec(QStringLiteral("INSERT INTO \"messages\" (\"message\", \"sent\", \"lock\", \"dialer\") VALUES "
                           "('free', FALSE, TRUE, 1)"));
    QMap<int, int> rowOf;
    for (const Kept& k : table) {
        rawExec(QStringLiteral("INSERT INTO \"messages\" (\"message\", \"sent\", \"lock\", \"dialer\") VALUES "
                               "('kept %1', FALSE, TRUE, %1)")
                    .arg(k.connector));
        rowOf[k.connector] = rawValue(QStringLiteral("SELECT MAX(\"message_id\") FROM \"messages\"")).toInt();
        KeptOutcomes::Outcome o;
        o.messageId = rowOf[k.connector];
        o.dialer = k.connector;
        o.time = QDateTime::currentDateTime();
        // Damaged: one whole outcome before the cut, which counts.
        QByteArray bytes = k.damaged ? KeptOutcomes::Encode({o, o}) : KeptOutcomes::Encode({o});
        if (k.damaged)
            bytes.chop(3);
        const QString file = KeptOutcomes::FileOf(dbDir(), k.connector);
        KeptFile::Save(file, bytes);
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), k.owner, 0), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), k.mode), 0);
    }
    ResetDatabaseFlags(*db);
    EXPECT_EQ(count(QStringLiteral("\"message\" = 'free' AND \"lock\" = FALSE AND \"dialer\" = 0")), "1");
    for (const Kept& k : table) {
        SCOPED_TRACE(k.what);
        const QString id = QString::number(rowOf[k.connector]);
        if (k.written)
            EXPECT_EQ(count(QStringLiteral("\"message_id\" = ") + id + QStringLiteral(" AND \"sent\" = TRUE AND \"lock\" = FALSE")),
                      "1");
        else
            EXPECT_EQ(count(QStringLiteral("\"message_id\" = ") + id +
                            QStringLiteral(" AND \"sent\" = FALSE AND \"lock\" = FALSE AND \"dialer\" = 0")),
                      "1");
        EXPECT_FALSE(QFileInfo::exists(KeptOutcomes::FileOf(dbDir(), k.connector)));
        EXPECT_EQ(QFileInfo::exists(KeptOutcomes::FileOf(dbDir(), k.connector) + QStringLiteral(".bad")),
                  !k.written || k.damaged);
    }
}

// Connector 2 kept a retry and a delivery of a drop file whose sender asked
// for a success notice, and is not set to run (Connector2_Run off): the
// next maintenance writes both through the connector's statements, the
// retry back in the queue for any connector to send once, the delivery
// marked sent and never offered again, and the delivery then does what it
// does written at once: its line, its drop file to good/, one notice. A
// file the connector itself holds (its lock taken) is left to it, its row
// claimed. A stale file (a database made anew: its id now a row never
// sent) and a file under another connector's number change no row, and
// each outcome is named in its line.
TEST_P(PurgeTest, TheMaintenanceWritesWhatAConnectorThatDoesNotRunKept)
{
    const QString prog = path(QStringLiteral("prog/"));
    for (const char* sub : {"prog", "Database/MailOut", "ascii/process", "ascii/good", "ascii/bad"})
        ASSERT_TRUE(FixtureModes::Folder(path(QString::fromLatin1(sub))));
    ASSERT_TRUE(FixtureModes::File(prog + QStringLiteral("successnotifylist.txt"), "ops@example.test\r\n"));
    ASSERT_TRUE(FixtureModes::File(prog + QStringLiteral("success.mtp"), "Subject: success\r\n\r\n%Message%\r\n"));
    ASSERT_TRUE(FixtureModes::File(path(QStringLiteral("ascii/process/drop.txt")), "page\r\n"));
    const QString progBefore = ctx().Prog_Dir;
    ctx().Prog_Dir = prog;
    const QString requested = ago(1);
    const auto addRow = [&](const char* text, bool lock, int dialer) {
        rawExec(QStringLiteral("INSERT INTO \"messages\" (\"message\", \"sent\", \"lock\", \"dialer\", \"retries\", "
                               "\"date_time_requested\", \"transaction\", \"ascii_file\", \"last_try\") VALUES "
                               "('%1', FALSE, %2, %3, 1, '%4', 7, 'drop.txt', '%4')")
                    .arg(QLatin1String(text), lock ? mdlDatabase::SqlTrue() : mdlDatabase::SqlFalse())
                    .arg(dialer)
                    .arg(requested));
        return rawValue(QStringLiteral("SELECT MAX(\"message_id\") FROM \"messages\"")).toInt();
    };
    const int retry = addRow("retry", true, 2);
    const int delivered = addRow("delivered", true, 2);
    const int busy = addRow("busy", true, 4);
    const int fresh = addRow("fresh", false, 0);
    const int other = addRow("other", true, 6);
    const auto outcome = [&](KeptOutcomes::Outcome::Kind kind, int id, int dialer) {
        KeptOutcomes::Outcome o;
        o.kind = kind;
        o.messageId = id;
        o.dialer = dialer;
        o.time = mdlDatabase::NowCorrected();
        o.requested = QDateTime::fromString(requested, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        o.transaction = 7;
        o.retries = 2;
        o.why = QStringLiteral("Program closing");
        return o;
    };
    KeptOutcomes::Outcome kRetry = outcome(KeptOutcomes::Outcome::Kind::Retry, retry, 2);
    KeptOutcomes::Outcome kDelivered = outcome(KeptOutcomes::Outcome::Kind::Delivered, delivered, 2);
    kDelivered.lines = {{QStringLiteral("general"), QStringLiteral("monitor/disk/message"), QStringLiteral("general"),
                         QStringLiteral("SUCCESSFUL Stn:1 To:bob DB Msg:delivered")}};
    kDelivered.asciiPath = path(QStringLiteral("ascii/"));
    kDelivered.goodFile = QStringLiteral("drop.txt");
    kDelivered.notice.type = 30;
    kDelivered.notice.message = QStringLiteral("delivered");
    kDelivered.notice.rovEridEnabled = true;
    kDelivered.notice.mailDomain = QStringLiteral("example.test");
    kDelivered.notice.mailOutDir = dbDir() + QStringLiteral("MailOut/");
    KeptOutcomes::Outcome stale = outcome(KeptOutcomes::Outcome::Kind::Delivered, fresh, 5);
    stale.requested = stale.requested.addDays(-30);
    const KeptOutcomes::Outcome foreign = outcome(KeptOutcomes::Outcome::Kind::Delivered, other, 2);
    KeptFile::Save(KeptOutcomes::FileOf(dbDir(), 2), KeptOutcomes::Encode({kRetry, kDelivered}));
    KeptFile::Save(KeptOutcomes::FileOf(dbDir(), 4), KeptOutcomes::Encode({outcome(KeptOutcomes::Outcome::Kind::Delivered, busy, 4)}));
    KeptFile::Save(KeptOutcomes::FileOf(dbDir(), 5), KeptOutcomes::Encode({stale}));
    KeptFile::Save(KeptOutcomes::FileOf(dbDir(), 6), KeptOutcomes::Encode({foreign}));
    // Connector 4 is writing its own file now.
    KeptOutcomeFile held;
    held.SetFile(KeptOutcomes::FileOf(dbDir(), 4), 4);
    ASSERT_TRUE(held.Lock(0));

    ResetDatabaseFlags(*db);
    held.Unlock();

    const auto row = [&](int id) {
        return rawValue(QStringLiteral("SELECT \"sent\" FROM \"messages\" WHERE \"message_id\" = %1").arg(id)) + "/" +
               count(QStringLiteral("\"message_id\" = %1 AND \"lock\" = TRUE").arg(id)) + "/" +
               rawValue(QStringLiteral("SELECT \"dialer\" FROM \"messages\" WHERE \"message_id\" = %1").arg(id)) + "/" +
               rawValue(QStringLiteral("SELECT \"retries\" FROM \"messages\" WHERE \"message_id\" = %1").arg(id));
    };
    const QString f = rawValue(QStringLiteral("SELECT \"sent\" FROM \"messages\" WHERE \"message_id\" = %1").arg(fresh));
    const QString t = rawValue(QStringLiteral("SELECT \"sent\" FROM \"messages\" WHERE \"message_id\" = %1").arg(delivered));
    // The retry free and due again, its retries counted; the delivery sent.
    EXPECT_EQ(row(retry), f + "/0/0/2");
    EXPECT_EQ(row(delivered), t + "/0/2/1");
    EXPECT_NE(f, t);
    // Left to connector 4, whose file it is.
    EXPECT_EQ(row(busy), f + "/1/4/1");
    EXPECT_TRUE(QFileInfo::exists(KeptOutcomes::FileOf(dbDir(), 4)));
    // Neither the stale nor the foreign outcome wrote its row; the foreign
    // one's row, with nothing kept for it, is back in the queue.
    EXPECT_EQ(row(fresh), f + "/0/0/1");
    EXPECT_EQ(row(other), f + "/0/0/1");
    const QString lines = ownLines().join('\n');
    for (const KeptOutcomes::Outcome& o : {stale, foreign})
        EXPECT_TRUE(lines.contains(QStringLiteral("Kept outcome matches no row waiting for it, not written: ") +
                                   OutcomeWrites::Describe(o)))
            << lines.toStdString();
    for (int n : {2, 5, 6})
        EXPECT_FALSE(QFileInfo::exists(KeptOutcomes::FileOf(dbDir(), n))) << n;
    // The delivery's own steps, once.
    EXPECT_EQ(lines.count(QStringLiteral("SUCCESSFUL Stn:1 To:bob DB Msg:delivered")), 1) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Kept outcome of message %1 written (kept: Program closing)").arg(delivered)));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("ascii/process/drop.txt"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("ascii/good/drop.txt"))));
    EXPECT_EQ(QDir(dbDir() + QStringLiteral("MailOut/")).entryList({QStringLiteral("*.msg")}, QDir::Files).size(), 1);

    // The next maintenance finds nothing more to write: nothing twice.
    ResetDatabaseFlags(*db);
    ctx().Prog_Dir = progBefore;
    EXPECT_EQ(ownLines().join('\n').count(QStringLiteral("SUCCESSFUL Stn:1 To:bob DB Msg:delivered")), 1);
    EXPECT_EQ(QDir(dbDir() + QStringLiteral("MailOut/")).entryList({QStringLiteral("*.msg")}, QDir::Files).size(), 1);
    EXPECT_EQ(row(busy), t + "/0/4/1");
}

ZL_DB_ENGINES(PurgeTest);
ZL_DB_ENGINES(PurgeUnderALink);

}  // namespace
