// The real zlsched program on both engines: the start-up maintenance over a
// seeded database (the lines in order, the purges, the resets, the group
// repair, the files and the trimmed log, then the clock stamp), and the tick
// as the other programs drive it (pause and resume, the desktop-client
// switch, the cleared run flag).
#include "SchedDbTest.h"
#include "support/FixtureModes.h"
#include "support/UdpCatcher.h"

#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"
#include "support/Wait.h"
#include "support/InstallRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <functional>
#include <utime.h>

namespace {

// Runs the real program as a child process against a seeded database and judges it from outside:
// by its log files, the rows it changes, and the datagrams that monitor catches. Tests never call
// into the scheduler; they steer it through the control and settings rows or the registry.
class ZlSchedProcess : public SchedDbTest {
protected:
    void SetUp() override
    {
        SchedDbTest::SetUp();
        // The catcher has to exist before the install is registered below, because its port goes
        // into that registration.
        monitor = std::make_unique<UdpCatcher>();
        ASSERT_TRUE(monitor->ok());
        using namespace mdlZLRegistry;
        RegisterAppInstall({dbDir(), path(QStringLiteral("Logs/")), QString(), monitor->port()});
        FixtureModes::Folder(path(QStringLiteral("Logs/badmsg")));
        // The tests lean on these numbers: with purge_after at 30, a message aged 40 goes and one
        // aged 5 stays, and log_length 4000 is the size the trimmed mail log is held to.
        // gui_enabled starts TRUE so that a test can switch it off.
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE, "
                               "\"purge_after\" = 30, \"roverid_enabled\" = TRUE, \"gui_enabled\" = TRUE, "
                               "\"log_length\" = 4000, \"archivelogs\" = FALSE, \"sched_poll\" = 3"));
        // No other module runs at this point, so a state flag left TRUE would speak for a program
        // that is not there, and the maintenance has to pause the modules without running into its
        // timeout.
        rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_run\" = TRUE, \"sched_state\" = FALSE, "
                               "\"zephlink_state\" = FALSE, \"rizedavi_state\" = FALSE, \"roverid_state\" = FALSE, "
                               "\"zovera_state\" = FALSE, \"vedezo_state\" = FALSE, \"dazazuzaz_state\" = FALSE"));
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"state\" = FALSE, \"run\" = FALSE"));
    }
    void TearDown() override
    {
        // A failed ASSERT leaves the test body at once with the child still running. It is ended
        // here, before the base class takes down what the child works on.
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
        SchedDbTest::TearDown();
    }
    void start()
    {
        // The program must find the database free to compact it.
        db->CloseDb();
        closeRaw();
        proc.setProcessEnvironment(environment());
        // The checks read the log files, not the console, so the child's output is dropped instead
        // of piling up unread in the QProcess buffers.
        proc.setStandardOutputFile(QProcess::nullDevice());
        proc.setStandardErrorFile(QProcess::nullDevice());
        proc.start(program(QStringLiteral("zlsched")), {});
        ASSERT_TRUE(proc.waitForStarted(5000));
    }
    // Reads the whole file afresh on each call and cuts every line after its first double space,
    // so "2024-05-16 10:00:00  Module paused" becomes "Module paused". A file that cannot be
    // opened gives an empty list, which lets the waits poll before the program has written
    // anything.
    QStringList log(const QString& name) const
    {
        QFile f(path(QStringLiteral("Logs/") + name));
        QStringList out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QString& l : QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            out << l.mid(l.indexOf(QStringLiteral("  ")) + 2);
        return out;
    }
    // Counts whole lines that are equal, not lines that contain the text: "Server module paused"
    // does not count as "Module paused".
    int count(const QString& name, const QString& line) const { return int(log(name).count(line)); }
    // A true value may come back as "1" or as "true", so both are accepted; other text, an empty
    // one included, reads as false. The query runs a second time when the first comparison fails,
    // so it must be a plain SELECT.
    bool yes(const QString& sql) { return rawValue(sql) == QLatin1String("1") || rawValue(sql) == QLatin1String("true"); }
    void age(const QString& file, int days)
    {
        // Moves both the access and the modification time back: 40 days are 40 * 86400 = 3456000
        // seconds before now.
        const time_t t = time(nullptr) - time_t(days) * 86400;
        struct utimbuf u{t, t};
        ASSERT_EQ(::utime(QFile::encodeName(file).constData(), &u), 0);
    }
    // "Module Resumed" is the last line of the start-up maintenance. The line stays in the file,
    // so a test that starts the program twice must remove the log in between, or this is true at
    // once.
    bool maintenanceOver() const { return log(QStringLiteral("ZLSched.log")).contains(QStringLiteral("Module Resumed")); }

    std::unique_ptr<UdpCatcher> monitor;
    QProcess proc;
};

// Nearly every step gets a pair of items, one that must go or be reset and one that must stay, so
// that a step doing too much fails just as one doing nothing does. All of it is seeded before
// start(), which closes the connections.
TEST_P(ZlSchedProcess, StartUpMaintenance)
{
    rawExec(QStringLiteral("INSERT INTO \"audit\" (\"time_stamp\", \"change_object\") VALUES ('%1', 'old'), ('%2', 'new')")
                .arg(ago(400), ago(10)));
    // 's40' and 's5' lie on either side of the 30 in purge_after. 'unsent' is locked, handed to
    // dialer 5 and last tried in the future; the start-up must free it again on all three counts.
    rawExec(QStringLiteral("INSERT INTO \"messages\" (\"message\", \"sent\", \"lock\", \"dialer\", \"date_time_requested\", "
                           "\"last_try\") VALUES ('s40', TRUE, FALSE, 0, '%1', '%1'), ('s5', TRUE, FALSE, 0, '%2', '%2'), "
                           "('unsent', FALSE, TRUE, 5, '%2', '%3')")
                .arg(ago(40), ago(5), ahead(1)));
    rawExec(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"retries\", \"last_dialer\", \"last_try\") "
                           "VALUES ('C9', 4, 2, '%1')")
                .arg(ahead(1)));
    // Only the dedicated flag decides which of these two dialers keeps its carrier: number 2 must
    // lose it, number 4 must keep 'A|B'.
    rawExec(QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = 'C1', \"dedicated\" = FALSE WHERE \"num\" = 2"));
    rawExec(QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = 'A|B', \"dedicated\" = TRUE WHERE \"num\" = 4"));
    rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\") VALUES ('bob', 'Bob'), ('nameless', '')"));
    // 'ghost' has no row in users, so its membership is invalid; the three equal 'bob' rows are
    // there for the duplicate check.
    rawExec(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ('g1', 'ghost'), ('g1', 'bob'), "
                           "('g1', 'bob'), ('g1', 'bob')"));
    rawExec(QStringLiteral("INSERT INTO \"mailboxes\" (\"mailuser\") VALUES ('acct1')"));
    writeFile(path(QStringLiteral("Logs/badmsg/old.eng")), "old");
    age(path(QStringLiteral("Logs/badmsg/old.eng")), 40);
    writeFile(path(QStringLiteral("Logs/badmsg/new.eng")), "new");
    FixtureModes::Folder(dbDir() + QStringLiteral("MailBoxes/orphan"));
    // A mailbox folder by what it holds, whose mailbox no row names.
    writeFile(dbDir() + QStringLiteral("MailBoxes/orphan/password"), "x\r\n");
    writeFile(dbDir() + QStringLiteral("MailBoxes/orphan/1.msg"), "x");
    // The alias names acct1, which has a row in mailboxes. That match is what saves this folder,
    // while the orphan has no alias at all.
    FixtureModes::Folder(dbDir() + QStringLiteral("MailBoxes/kept"));
    writeFile(dbDir() + QStringLiteral("MailBoxes/kept/alias"), "acct1\r\n");
    // Each line is 49 bytes long, so the loop stops after 205 lines, at 10045 bytes, well over the
    // limit of 4000. At most 81 whole lines (3969 bytes) can be left after trimming.
    QByteArray big;
    for (int i = 0; big.size() < 10000; ++i)
        big += "2024-05-16 10:00:00  line " + QByteArray::number(i).rightJustified(5, '0') + " of the mail log\r\n";
    writeFile(path(QStringLiteral("Logs/ZLGMail.log")), big);

    start();
    ASSERT_TRUE(waitFor([&] { return maintenanceOver(); }, 15000)) << log(QStringLiteral("ZLSched.log")).join('\n').toStdString();

    QStringList expected = {QStringLiteral("Running cleanup routine"), QStringLiteral("Interfaces paused"),
                            QStringLiteral("Connectors paused"),       QStringLiteral("Server module paused"),
                            QStringLiteral("Trimming log files")};
    // Compacting is expected for the file database only; on the server engine its lines must be
    // absent, which is checked again further down.
    if (!pg())
        expected << QStringLiteral("Attempting to compact database") << QStringLiteral("Database compacted");
    expected << QStringLiteral("Removing old entries from audit log")
             << QStringLiteral("Checking database for invalid group entries and dups")
             << QStringLiteral("Removing old messages from database")
             << QStringLiteral("Removing old files from badmsg folder") << QStringLiteral("Checking for invalid mailboxes")
             << QStringLiteral("Resetting database flags") << QStringLiteral("Module Resumed");
    const QStringList lines = log(QStringLiteral("ZLSched.log"));
    // Each search begins behind the last hit, so the lines must come in this order, though others
    // may stand between them.
    int at = -1;
    for (const QString& e : expected) {
        const int next = int(lines.indexOf(e, at + 1));
        EXPECT_GT(next, at) << e.toStdString() << "\n" << lines.join('\n').toStdString();
        // A missing line gives -1. Keeping the larger position lets the search go on from the last
        // hit, so one missing line does not upset the checks of those after it.
        at = std::max(at, next);
    }
    EXPECT_EQ(lines.count(QStringLiteral("Timeout... continuing")), 0);
    if (pg()) {
        EXPECT_FALSE(lines.contains(QStringLiteral("Attempting to compact database")));
    }

    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"audit\"")), QStringLiteral("1"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"message\" FROM \"messages\" WHERE \"sent\" = TRUE")), QStringLiteral("s5"));
    EXPECT_FALSE(yes(QStringLiteral("SELECT \"lock\" FROM \"messages\" WHERE \"message\" = 'unsent'")));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"dialer\" FROM \"messages\" WHERE \"message\" = 'unsent'")), QStringLiteral("0"));
    // Taken after the maintenance, so a reset time is no later than this, while an untouched
    // ahead(1) would still be greater.
    const QString now = dt(mdlDatabase::NowCorrected());
    EXPECT_LE(value(QStringLiteral("SELECT \"last_try\" FROM \"messages\" WHERE \"message\" = 'unsent'")), now);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"retries\" || '/' || \"last_dialer\" FROM \"carriers\" WHERE \"carrier\" = 'C9'")),
              QStringLiteral("0/0"));
    EXPECT_LE(value(QStringLiteral("SELECT \"last_try\" FROM \"carriers\" WHERE \"carrier\" = 'C9'")), now);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"carrier\" FROM \"dialers\" WHERE \"num\" = 2")), QString());
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"carrier\" FROM \"dialers\" WHERE \"num\" = 4")), QStringLiteral("A|B"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"dialers\" WHERE \"pause\" = TRUE OR \"state\" = TRUE")),
              QStringLiteral("0"));
    // One row with any of these flags set raises the count, so a single query covers all pauses
    // and states. sched_state is among them: it is still FALSE right after the start-up.
    EXPECT_EQ(rawValue(QStringLiteral(
                  "SELECT COUNT(*) FROM \"control\" WHERE \"zephlink_pause\" OR \"rizedavi_pause\" OR \"roverid_pause\" "
                  "OR \"zovera_pause\" OR \"vedezo_pause\" OR \"dazazuzaz_pause\" OR \"sched_pause\" OR \"sched_state\" "
                  "OR \"rizedavi_state\" OR \"roverid_state\" OR \"zovera_state\" OR \"vedezo_state\" "
                  "OR \"dazazuzaz_state\" OR \"dialer1_in_use\"")),
              QStringLiteral("0"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"groups\" WHERE \"user\" = 'ghost'")), QStringLiteral("0"));
    // Of the three equal rows the start-up takes one away, so two are expected here, not one.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"groups\" WHERE \"user\" = 'bob'")), QStringLiteral("2"));
    // An empty full name is filled with the user name.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"full_name\" FROM \"users\" WHERE \"user\" = 'nameless'")),
              QStringLiteral("nameless"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Logs/badmsg/old.eng"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Logs/badmsg/new.eng"))));
    EXPECT_FALSE(QFile::exists(dbDir() + QStringLiteral("MailBoxes/orphan")));
    EXPECT_TRUE(QFile::exists(dbDir() + QStringLiteral("MailBoxes/kept/alias")));
    // Together these checks say that the newest part is kept and cut at a line start. An empty
    // file would pass the size and endsWith checks; startsWith is what rules it out.
    const QByteArray trimmed = readFile(path(QStringLiteral("Logs/ZLGMail.log")));
    EXPECT_LE(trimmed.size(), 4000);
    EXPECT_TRUE(big.endsWith(trimmed));
    EXPECT_TRUE(trimmed.startsWith("2024-05-16"));
    EXPECT_EQ(readFile(dbDir() + QStringLiteral("connect.flg")), QByteArray("flag\r\n"));

    // From here the stamp goes on every 3 seconds or so.
    const QString stamp = value(QStringLiteral("SELECT \"zephlink_time\" FROM \"control\""));
    QString later;
    // The stamps are compared as text, which works because their form sorts in time order. The
    // last value read stays in later, outside the lambda.
    EXPECT_TRUE(waitFor([&] {
        later = value(QStringLiteral("SELECT \"zephlink_time\" FROM \"control\""));
        return later > stamp;
    }, 20000));
    EXPECT_EQ(proc.state(), QProcess::Running);
}

// The steps build on one another: the log is never cleared, so the counts of "Module paused" and
// "Module Resumed" run on from the start-up, and the desktop switch comes after the resume.
TEST_P(ZlSchedProcess, PauseResumeDesktopSwitchAndStop)
{
    start();
    ASSERT_TRUE(waitFor([&] { return maintenanceOver(); }, 15000));
    // The start-up logs "Module Resumed" but leaves the state flag FALSE; the flag is expected
    // TRUE only after the pause and resume further down.
    EXPECT_FALSE(yes(QStringLiteral("SELECT \"sched_state\" FROM \"control\"")));

    rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_pause\" = TRUE"));
    ASSERT_TRUE(waitFor([&] { return count(QStringLiteral("ZLSched.log"), QStringLiteral("Module paused")) == 1; }, 20000));
    EXPECT_TRUE(waitFor([&] { return log(QStringLiteral("ZLGUI.log")).contains(QStringLiteral("Module paused")); }, 20000));
    EXPECT_FALSE(yes(QStringLiteral("SELECT \"sched_state\" FROM \"control\"")));
    // The stamp goes on while the scheduler holds.
    const QString stamp = value(QStringLiteral("SELECT \"zephlink_time\" FROM \"control\""));
    EXPECT_TRUE(waitFor([&] { return value(QStringLiteral("SELECT \"zephlink_time\" FROM \"control\"")) > stamp; }, 20000));

    rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_pause\" = FALSE"));
    // The first of the two lines comes from the start-up maintenance, so the resume asked for here
    // is the second.
    ASSERT_TRUE(waitFor([&] { return count(QStringLiteral("ZLSched.log"), QStringLiteral("Module Resumed")) == 2; }, 20000));
    EXPECT_TRUE(waitFor([&] { return yes(QStringLiteral("SELECT \"sched_state\" FROM \"control\"")); }, 20000));

    // Notes how many datagrams have come in so far, so that the loop below looks only at those
    // that follow the switch.
    monitor->take(0, 0);
    const int before = int(monitor->received().size());
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"gui_enabled\" = FALSE"));
    ASSERT_TRUE(waitFor([&] { return log(QStringLiteral("ZLGUI.log")).contains(QStringLiteral("Module Stopped")); }, 20000));
    bool stoppedDatagram = false;
    const QList<QByteArray> got = monitor->take(0, 500);
    for (int i = before; i < got.size(); ++i)
        stoppedDatagram = stoppedDatagram || (got[i].startsWith("ZLGUI|") && got[i].endsWith("|stopped|\r"));
    EXPECT_TRUE(stoppedDatagram);
    // With the desktop client switched off, nothing more may be written for it: the number of
    // lines is kept here and compared once the scheduler has ended.
    const int guiLines = int(log(QStringLiteral("ZLGUI.log")).size());

    rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_run\" = FALSE"));
    ASSERT_TRUE(proc.waitForFinished(30000));
    EXPECT_EQ(log(QStringLiteral("ZLSched.log")).last(), QStringLiteral("Module Stopped"));
    EXPECT_FALSE(yes(QStringLiteral("SELECT \"sched_state\" FROM \"control\"")));
    EXPECT_EQ(int(log(QStringLiteral("ZLGUI.log")).size()), guiLines);
    // Skips what was already looked at, so only datagrams sent during the stop are judged.
    for (const QByteArray& d : monitor->take(0, 200).mid(got.size()))
        EXPECT_FALSE(d.startsWith("ZLGUI|")) << d.toStdString();
}

// Follows a cleanup request through three stages: the scheduler pauses the others and ends, the
// connector sees its pause and stops, and a second scheduler start does the maintenance and lifts
// the pauses. The pauses must outlive the first scheduler, as the connector reads them later.
TEST_P(ZlSchedProcess, CleanupNowWithARunningConnector)
{
    using namespace mdlZLRegistry;
    SetValue(ServicesKey, QStringLiteral("Connector1_Run"), VbValue(QStringLiteral("true")), 1);
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"dialers_poll\" = 2"));
    rawExec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = TRUE WHERE \"num\" = 1"));
    start();
    ASSERT_TRUE(waitFor([&] { return maintenanceOver(); }, 15000));
    // A local object on purpose: should an ASSERT leave the test early, the QProcess destructor
    // kills a connector that is still running.
    QProcess connector;
    connector.setProcessEnvironment(environment());
    connector.setStandardOutputFile(QProcess::nullDevice());
    connector.setStandardErrorFile(QProcess::nullDevice());
    connector.start(binDir() + QStringLiteral("/../peers-bin/zlconnector1"), {});
    ASSERT_TRUE(connector.waitForStarted(5000));
    // Past its first supervision tick, which would take a pause as the
    // start-up handshake instead.
    ASSERT_TRUE(waitFor([&] {
        for (const QByteArray& d : monitor->take(0, 0))
            if (d.startsWith("ZLConnector1|") && d.contains("|running|"))
                return true;
        return false;
    }, 15000));

    // The blanks and capitals belong to the test: the request must be understood in spite of them.
    // Afterwards the value must read "disabled", so the next start does not take it as a new
    // request.
    SetValue(ProductKey, QStringLiteral("Cleanup"), VbValue(QStringLiteral(" NOW ")), 1);
    ASSERT_TRUE(proc.waitForFinished(30000)) << "the scheduler did not end";
    EXPECT_TRUE(log(QStringLiteral("ZLSched.log")).contains(QStringLiteral("Initiating cleanup routines")));
    EXPECT_EQ(QueryValueLM(ProductKey, QStringLiteral("Cleanup")), QStringLiteral("disabled"));
    EXPECT_FALSE(QFile::exists(dbDir() + QStringLiteral("connect.flg")));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"dialers\" WHERE NOT \"pause\"")), QStringLiteral("0"));
    // The row must meet every condition at once for the count to be 1. zephlink_pause is the one
    // pause that must stay off.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"control\" WHERE \"rizedavi_pause\" AND \"roverid_pause\" "
                                      "AND \"zovera_pause\" AND \"vedezo_pause\" AND \"dazazuzaz_pause\" AND \"sched_pause\" "
                                      "AND NOT \"zephlink_pause\" AND NOT \"sched_state\"")),
              QStringLiteral("1"));

    // The connector sees its pause and stops; the supervisor's part is the test's.
    ASSERT_TRUE(connector.waitForFinished(30000)) << "the connector did not stop";
    const QStringList own = log(QStringLiteral("ZLConnector1.log"));
    const int cleanup = int(own.indexOf(QStringLiteral("Running cleanup routine")));
    EXPECT_GE(cleanup, 0) << own.join(QLatin1Char('\n')).toStdString();
    // Searching from the cleanup line on means that a stop logged earlier would not count.
    EXPECT_GT(own.indexOf(QStringLiteral("Module Stopped"), cleanup), cleanup) << own.join(QLatin1Char('\n')).toStdString();

    // Without this, the "Module Resumed" of the first run would end the wait below before the
    // second run has done anything.
    QFile::remove(path(QStringLiteral("Logs/ZLSched.log")));
    start();
    ASSERT_TRUE(waitFor([&] { return maintenanceOver(); }, 15000)) << log(QStringLiteral("ZLSched.log")).join('\n').toStdString();
    EXPECT_TRUE(log(QStringLiteral("ZLSched.log")).contains(QStringLiteral("Connectors paused")));
    // The connector has really stopped, so the second start must not have to wait it out.
    EXPECT_FALSE(log(QStringLiteral("ZLSched.log")).contains(QStringLiteral("Timeout... continuing")));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"dialers\" WHERE \"pause\"")), QStringLiteral("0"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"control\" WHERE \"rizedavi_pause\" OR \"roverid_pause\" "
                                      "OR \"zovera_pause\" OR \"vedezo_pause\" OR \"dazazuzaz_pause\" OR \"sched_pause\" "
                                      "OR \"zephlink_pause\"")),
              QStringLiteral("0"));
    EXPECT_EQ(readFile(dbDir() + QStringLiteral("connect.flg")), QByteArray("flag\r\n"));
}

ZL_DB_ENGINES(ZlSchedProcess);

}  // namespace
