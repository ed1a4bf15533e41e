// The real zlgascii program on both engines, over the full schema: a drop
// file with accepted and rejected recipients (rows, copies, log lines,
// failure notice, datagrams), a drop file without a sender, the cleared run
// flag, SIGKILLs in the middle of passes (no file queued twice, none short), SIGTERMs there (each
// ends only once the drop file in work is queued and gone); watched files cut by pattern rules; the desktop hand-over
// (publication, running lock, Transfer entries, "beepsend" window texts)
// and its clearing at the stop; the start-up exits.
#include "inputs/InputProgramTest.h"
#include "inputs/ascii/RecordText.h"

#include "inputs/ascii/RizEdaviReaders.h"
#include "shared/notices/InputHandOver.h"
#include "shared/registry/Registry.h"
#include "shared/forms/WindowMessages.h"
#include "shared/registry/mdlZLRegistry.h"
#include "support/Wait.h"
#include "support/TestSignal.h"
#include "support/FixtureModes.h"
#include "support/ReadOnlyView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace {

using namespace mdlZLRegistry;
const QString kTransfer = InputHandOver::TransferKey;

class ZlgAsciiProcess : public InputProgramTest {
protected:
    void SetUp() override
    {
        InputProgramTest::SetUp();
        prog = path(QStringLiteral("prog/"));
        P = path(QStringLiteral("P/"));
        ASSERT_NO_FATAL_FAILURE(install({"prog", "P/process", "P/good", "P/bad", "W", "Logs"}));
        writeFile(prog + QStringLiteral("failurenotifylist.txt"), "admin@example.test\r\n");
        writeFile(prog + QStringLiteral("failure.mtp"), "Subject: Page failed\r\n\r\nTo %Recipient%: %ErrorMessage%\r\n");
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE, \"purge_after\" = 30, "
                               "\"roverid_enabled\" = TRUE, \"rizedavi_poll\" = 1, \"rizedavi_reg_int\" = FALSE, "
                               "\"rizedavi_path\" = '%1'")
                    .arg(P));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"rizedavi_run\" = TRUE, \"rizedavi_pause\" = FALSE, "
                               "\"rizedavi_state\" = TRUE, \"sched_state\" = FALSE"));
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"ascii_service\", \"ad_hoc\", \"carrier\") VALUES "
                               "('john', TRUE, FALSE, 'c1'), ('mary', TRUE, FALSE, 'c1'), "
                               "('adhoc', TRUE, TRUE, 'c1'), ('ops-off', FALSE, FALSE, 'c1')"));
    }
    void start(QProcess& p, const QStringList& args = {})
    {
        launch(p, QStringLiteral("zlgascii"), args);
    }
    QStringList log() const { return logLines(QStringLiteral("ZLGAscii.log"), true); }
    QString logText() const { return log().join(QLatin1Char('\n')); }
    QStringList filesIn(const QString& rel) const
    {
        return QDir(path(rel)).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    int datagrams(const QString& event)
    {
        int n = 0;
        for (const QByteArray& d : monitor->received()) {
            const QList<QByteArray> f = d.split('|');
            if (f.size() >= 3 && f[0] == "ZLGAscii" && f[2] == event.toLatin1())
                ++n;
        }
        return n;
    }
    void stopByRunFlag()
    {
        rawExec(QStringLiteral("UPDATE \"control\" SET \"rizedavi_run\" = FALSE"));
        ASSERT_TRUE(proc.waitForFinished(10000));
    }
    static bool lockFree(const QString& file)
    {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT, 0644);
        if (fd < 0)
            return false;
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    }

    // Records of "TO:<recipient>|MSG:<text>" ending with CR LF.
    // The S and T records 000 to records-1 of the logs in stars and tail,
    // each paged once: every one comes, then three passes more page none
    // again (the wait ends at once if one does).
    void expectEachRecordOnce(int records, const QString& stars, const QString& tail)
    {
        EXPECT_TRUE(waitFor([&] { return rowCount() >= 2 * records; }, 20000)) << logText().toStdString();
        waitFor([&] { return rowCount() > 2 * records; }, 3500);
        stopByRunFlag();
        QStringList want;
        for (const char* tag : {"S", "T"})
            for (int i = 0; i < records; ++i)
                want << QStringLiteral("%1%2").arg(QLatin1String(tag)).arg(i, 3, 10, QLatin1Char('0'));
        QStringList got = column(QStringLiteral("SELECT \"message\" FROM \"messages\""));
        for (QString& m : got)
            m = m.trimmed();
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got.join(' ').toStdString(), want.join(' ').toStdString())
            << QDir(stars).entryList(QDir::Files).join(' ').toStdString() << "\n"
            << QDir(tail).entryList(QDir::Files).join(' ').toStdString();
    }
    void patternRules()
    {
        rawExec(QStringLiteral(
            "UPDATE \"settings\" SET \"rizedavi_eor\" = '~', \"rizedavi_ascii_delimiter\" = '\\', "
            "\"rizedavi_record_start_pattern\" = '*', \"rizedavi_record_start_offset\" = 0, "
            "\"rizedavi_record_end_pattern\" = '\\013\\010', \"rizedavi_record_end_offset\" = 0, "
            "\"rizedavi_recipient_static\" = FALSE, \"rizedavi_recipient_start_pattern\" = 'TO:', "
            "\"rizedavi_recipient_start_offset\" = -999, \"rizedavi_recipient_end_pattern\" = '|', "
            "\"rizedavi_recipient_end_offset\" = 0, \"rizedavi_message_static\" = FALSE, "
            "\"rizedavi_message_start_pattern\" = 'MSG:', \"rizedavi_message_start_offset\" = -999, "
            "\"rizedavi_message_end_pattern\" = '~', \"rizedavi_message_end_offset\" = 0, "
            "\"rizedavi_from_static\" = TRUE, \"rizedavi_from_name\" = '*', \"rizedavi_recipient_lookup\" = FALSE, "
            "\"rizedavi_from_lookup\" = FALSE, \"rizedavi_message_lookup\" = FALSE"));
    }

    QString prog;
    QString P;
};

TEST_P(ZlgAsciiProcess, DropFilesAcceptedRejectedAndTheRunFlag)
{
    // Written under another name and renamed, as a sender does.
    writeFile(P + QStringLiteral("in.tmp"), "JOHN,mary;pager9\r\nops\r\nServer down\r\n");
    ASSERT_TRUE(QFile::rename(P + QStringLiteral("in.tmp"), P + QStringLiteral("in.asc")));
    start(proc);
    ASSERT_TRUE(waitFor([&] { return rowCount() == 2 && !QFile::exists(P + QStringLiteral("in.asc")); })) << logText().toStdString();

    const QString order = QStringLiteral(" FROM \"messages\" ORDER BY \"message_id\"");
    // Under the keys the users rows store.
    EXPECT_EQ(column(QStringLiteral("SELECT \"user\"") + order), (QStringList{"john", "mary"}));
    EXPECT_EQ(column(QStringLiteral("SELECT \"frm\"") + order), (QStringList{"ops", "ops"}));
    EXPECT_EQ(column(QStringLiteral("SELECT \"message\"") + order), (QStringList{"Server down\r\n", "Server down\r\n"}));
    EXPECT_EQ(column(QStringLiteral("SELECT \"station\"") + order), (QStringList{"1", "1"}));
    EXPECT_EQ(column(QStringLiteral("SELECT \"creator_name\"") + order), (QStringList{"RizEdavi", "RizEdavi"}));
    const QStringList scheduled = column(QStringLiteral("SELECT \"scheduled\"") + order);
    for (const QString& s : scheduled)
        EXPECT_TRUE(s == "0" || s == "false") << s.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT \"transaction\" FROM \"messages\"")).size(), 1);
    const QStringList source = column(QStringLiteral("SELECT DISTINCT \"ascii_file\" FROM \"messages\""));
    ASSERT_EQ(source.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^in\\.\\d+$")).match(source[0]).hasMatch()) << source[0].toStdString();
    const QString n = source[0];
    EXPECT_TRUE(QFile::exists(P + QStringLiteral("process/") + n));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(P + QStringLiteral("bad/") + n); }));

    ASSERT_TRUE(waitFor([&] {
        const QStringList l = log();
        return l.contains(QStringLiteral("Message rejected. Recipient: pager9 Sender: ops Source: ") + n);
    })) << logText().toStdString();
    const QStringList lines = log();
    EXPECT_TRUE(lines.contains(QStringLiteral("Message accepted. Recipient: JOHN Sender: ops")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Message accepted. Recipient: mary Sender: ops")));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        return QRegularExpression(QStringLiteral("^Module Started \\(v\\d+\\.\\d+\\.\\d+\\)$")).match(l).hasMatch();
    })) << logText().toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Base polling folder: ") + P));

    const QStringList notices = QDir(dbDir() + QStringLiteral("MailOut")).entryList({QStringLiteral("*.msg")}, QDir::Files);
    ASSERT_EQ(notices.size(), 1);
    const QString notice = QString::fromLatin1(readFile(dbDir() + QStringLiteral("MailOut/") + notices[0]));
    EXPECT_TRUE(notice.contains(QStringLiteral("To: admin@example.test")));
    EXPECT_TRUE(notice.contains(QStringLiteral("pager9")));
    EXPECT_TRUE(notice.contains(QStringLiteral("Recipient not found"), Qt::CaseInsensitive)) << notice.toStdString();

    EXPECT_TRUE(waitFor([&] { return datagrams(QStringLiteral("good")) == 2 && datagrams(QStringLiteral("bad")) == 1; }));

    // A file without its sender line: nothing queued, the copy in bad/.
    const int before = rowCount();
    writeFile(P + QStringLiteral("x.tmp"), "john\r\n");
    ASSERT_TRUE(QFile::rename(P + QStringLiteral("x.tmp"), P + QStringLiteral("x.asc")));
    ASSERT_TRUE(waitFor([&] {
        for (const QString& l : log())
            if (QRegularExpression(QStringLiteral("^Message rejected\\. Source: x\\.\\d+$")).match(l).hasMatch())
                return true;
        return false;
    })) << logText().toStdString();
    EXPECT_EQ(rowCount(), before);
    EXPECT_FALSE(QFile::exists(P + QStringLiteral("x.asc")));
    const QStringList bad = filesIn(QStringLiteral("P/bad"));
    EXPECT_TRUE(std::any_of(bad.begin(), bad.end(), [](const QString& f) { return f.startsWith(QLatin1String("x.")); }))
        << bad.join(' ').toStdString();

    stopByRunFlag();
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    const QString state = rawValue(QStringLiteral("SELECT \"rizedavi_state\" FROM \"control\""));
    EXPECT_TRUE(state == "0" || state == "false") << state.toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("Module Stopped")));
    EXPECT_TRUE(waitFor([&] { return datagrams(QStringLiteral("stopped")) >= 1; }, 3000));
}

TEST_P(ZlgAsciiProcess, KilledWhileQueueingEveryDropFileIsQueuedOnce)
{
    constexpr int kFiles = 150;
    const auto text = [](int i) { return QStringLiteral("file %1\r\n").arg(i, 3, 10, QLatin1Char('0')); };
    for (int i = 0; i < kFiles; ++i)
        writeFile(P + QStringLiteral("k%1.asc").arg(i, 3, 10, QLatin1Char('0')), "john mary\r\nops\r\n" + text(i).toUtf8());
    const auto dropsLeft = [&] { return !QDir(P).entryList({QStringLiteral("*.asc")}, QDir::Files).isEmpty(); };
    // Killed again and again in the middle of its passes, as soon as it has
    // queued a little more each time.
    int kills = 0;
    while (dropsLeft() && kills < 15) {
        const int before = rowCount();
        start(proc);
        waitFor([&] { return rowCount() >= before + 7 || !dropsLeft(); }, 30000);
        TestSignal::Send(proc, SIGKILL);
        ASSERT_TRUE(proc.waitForFinished(5000));
        ++kills;
    }
    start(proc);
    ASSERT_TRUE(waitFor([&] { return !dropsLeft() && rowCount() >= 2 * kFiles; }, 60000)) << logText().toStdString();
    // The start's look at what the kills left is done when the first pass is.
    ASSERT_TRUE(waitFor([&] { return filesIn(QStringLiteral("P/process")).filter(QStringLiteral(".taken")).isEmpty(); }));
    stopByRunFlag();
    const QStringList messages = column(QStringLiteral("SELECT \"message\" FROM \"messages\""));
    int twice = 0, lost = 0;
    for (int i = 0; i < kFiles; ++i) {
        const qsizetype n = messages.count(text(i));
        twice += n > 2 ? 1 : 0;
        lost += n < 2 ? 1 : 0;
    }
    std::printf("%d kills: %d of %d drop files queued more than once, %d short of their two rows\n", kills, twice,
                kFiles, lost);
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(messages.size(), 2 * kFiles);
}

TEST_P(ZlgAsciiProcess, StoppedMidPassEachStopWaitsForTheDropFileInWork)
{
    constexpr int kFiles = 150;
    const auto text = [](int i) { return QStringLiteral("file %1\r\n").arg(i, 3, 10, QLatin1Char('0')); };
    for (int i = 0; i < kFiles; ++i)
        writeFile(P + QStringLiteral("s%1.asc").arg(i, 3, 10, QLatin1Char('0')), "john mary\r\nops\r\n" + text(i).toUtf8());
    const auto dropsLeft = [&] { return !QDir(P).entryList({QStringLiteral("*.asc")}, QDir::Files).isEmpty(); };
    int stops = 0;
    while (dropsLeft() && stops < 8) {
        const int before = rowCount();
        start(proc);
        waitFor([&] { return rowCount() >= before + 7 || !dropsLeft(); }, 30000);
        proc.terminate();  // the service's Stop event, in the middle of the pass
        ASSERT_TRUE(proc.waitForFinished(30000)) << logText().toStdString();
        EXPECT_EQ(proc.exitCode(), 0);
        ++stops;
        // Every file begun was finished before the end, and none is left
        // half handed over for the next start to settle.
        const QString l = logText();
        EXPECT_EQ(l.count(QStringLiteral("Working on file: ")), l.count(QStringLiteral("Completed working on file: ")))
            << "stop " << stops;
        EXPECT_EQ(l.count(QStringLiteral("Module Stopped")), stops);
        EXPECT_TRUE(filesIn(QStringLiteral("P/process")).filter(QStringLiteral(".taken")).isEmpty()) << "stop " << stops;
    }
    EXPECT_GE(stops, 2);  // the batch outlasted more than one stop
    start(proc);
    ASSERT_TRUE(waitFor([&] { return !dropsLeft() && rowCount() >= 2 * kFiles; }, 60000)) << logText().toStdString();
    stopByRunFlag();
    const QStringList messages = column(QStringLiteral("SELECT \"message\" FROM \"messages\""));
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(messages.count(text(i)), 2) << text(i).toStdString();
    EXPECT_EQ(messages.size(), 2 * kFiles);
}

// Another program holds the database while a drop file is in work and the
// Stop event comes: the stop waits only as long as the handler's retries of
// the held database last (the pass then halts, the file untouched), and the
// next start, the database free again, queues the file once.
TEST_P(ZlgAsciiProcess, StoppedWhileTheDatabaseIsHeldEndsInTimeAndLosesNothing)
{
    start(proc);
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("Module Started")); }, 30000)) << logText().toStdString();
    QSqlDatabase holder = raw(QStringLiteral("holder"));
    QSqlQuery hold(holder);
    if (pg()) {
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(hold.exec(QStringLiteral("LOCK TABLE \"messages\" IN EXCLUSIVE MODE")));
        ASSERT_TRUE(hold.exec(QStringLiteral("SELECT * FROM \"counters\" FOR UPDATE")));
    } else {
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
        ASSERT_TRUE(hold.exec(QStringLiteral("UPDATE \"counters\" SET \"unique_id\" = \"unique_id\"")));
    }
    hold.finish();
    writeFile(P + QStringLiteral("held.tmp"), "john mary\r\nops\r\nWhile held\r\n");
    ASSERT_TRUE(QFile::rename(P + QStringLiteral("held.tmp"), P + QStringLiteral("held.asc")));
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("Working on file: ")); }, 30000))
        << logText().toStdString();
    QElapsedTimer took;
    took.start();
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(90000)) << logText().toStdString();
    // The transaction number's attempts, the data layer's repeats of one
    // statement and the halt that follows them, not the repeats' wait per
    // attempt at a transaction number.
    EXPECT_LT(took.elapsed(), 60000) << logText().toStdString();
    EXPECT_EQ(rowCount(), 0);
    ASSERT_TRUE(hold.exec(QStringLiteral("ROLLBACK")));

    start(proc);
    ASSERT_TRUE(waitFor([&] { return rowCount() >= 2 && !QFile::exists(P + QStringLiteral("held.asc")); }, 60000))
        << logText().toStdString();
    ASSERT_TRUE(waitFor([&] { return filesIn(QStringLiteral("P/process")).filter(QStringLiteral(".taken")).isEmpty(); }));
    stopByRunFlag();
    EXPECT_EQ(column(QStringLiteral("SELECT \"message\" FROM \"messages\"")),
              (QStringList{QStringLiteral("While held\r\n"), QStringLiteral("While held\r\n")}));
}

// The server's counters table held by another program (a table lock, which
// no row lock's NOWAIT covers) while a drop file is in work and the Stop
// event comes: the file's number falls back after 101 attempts of a tenth
// of a second at most, the file is queued, and the program ends within the
// family's wait for an input.
TEST_P(ZlgAsciiProcess, StoppedUnderATableLockOnTheCountersEndsWithinTheFamilysWait)
{
    if (!pg())
        GTEST_SKIP() << "SQLite's one lock is the database's (the test above)";
    const qint64 ms = stoppedWhileTheCountersTableIsHeld(QStringLiteral("ZLGAscii.log"), [&] { start(proc); }, [&] {
        writeFile(P + QStringLiteral("held.tmp"), "john mary\r\nops\r\nWhile held\r\n");
        QFile::rename(P + QStringLiteral("held.tmp"), P + QStringLiteral("held.asc"));
    });
    ASSERT_GE(ms, 0) << logText().toStdString();
    EXPECT_LT(ms, FamilyWaitForAnInputMs) << logText().toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT \"message\" FROM \"messages\"")),
              (QStringList{QStringLiteral("While held\r\n"), QStringLiteral("While held\r\n")}));
    EXPECT_FALSE(QFile::exists(P + QStringLiteral("held.asc")));
}

// The server ends the program's backend (a restart, an administrator's
// pg_terminate_backend) while the program waits inside a transaction: the
// statement that draws a drop file's number, and the transaction that
// writes its rows. The program opens a fresh connection with the lines
// every repeat writes, queues the file's rows once and goes on running.
TEST_P(ZlgAsciiProcess, ABackendEndedInsideATransactionIsOpenedAfreshAndTheFileQueuedOnce)
{
    if (!pg())
        GTEST_SKIP() << "a server's backend";
    struct Cut {
        const char* table;    // the table whose lock the program waits for
        const char* warning;  // the repeat's warning
    };
    const Cut cuts[] = {{"counters", "Warning - DbObject.OpenRecordset: 3151 "},
                        {"messages", "Warning - DbObject.Execute: 3151 "}};
    start(proc);
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("Module Started")); }, 30000)) << logText().toStdString();
    QSqlDatabase holder = raw(QStringLiteral("holder"));
    int queued = 0;
    for (const Cut& c : cuts) {
        const QString table = QLatin1String(c.table);
        SCOPED_TRACE(table.toStdString());
        const qsizetype before = log().size();
        QSqlQuery hold(holder);
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(hold.exec(QStringLiteral("LOCK TABLE \"%1\" IN EXCLUSIVE MODE").arg(table)));
        const QString drop = P + table + QStringLiteral(".asc");
        writeFile(P + table + QStringLiteral(".tmp"), "john mary\r\nops\r\nCut at " + table.toUtf8() + "\r\n");
        ASSERT_TRUE(QFile::rename(P + table + QStringLiteral(".tmp"), drop));
        // Found waiting for as long as its lock wait lasts, and ended there.
        ASSERT_TRUE(hold.exec(QStringLiteral("SET LOCAL statement_timeout = '60s'")));
        ASSERT_TRUE(hold.exec(QStringLiteral(
            "DO $$ DECLARE p int; BEGIN LOOP SELECT pid INTO p FROM pg_locks WHERE NOT granted AND "
            "relation = '\"%1\"'::regclass LIMIT 1; EXIT WHEN p IS NOT NULL; PERFORM pg_sleep(0.002); END LOOP; "
            "PERFORM pg_terminate_backend(p); END $$").arg(table)))
            << hold.lastError().text().toStdString() << logText().toStdString();
        ASSERT_TRUE(hold.exec(QStringLiteral("ROLLBACK")));

        queued += 2;
        ASSERT_TRUE(waitFor([&] { return rowCount() >= queued && !QFile::exists(drop); }, 60000)) << logText().toStdString();
        EXPECT_EQ(proc.state(), QProcess::Running) << logText().toStdString();
        // The log reaches its file from a queue: the rows may come first.
        QStringList lines;
        qsizetype lost = -1;
        ASSERT_TRUE(waitFor([&] {
            lines = log().mid(before);
            for (qsizetype i = 0; i + 2 < lines.size(); ++i)
                if (lines[i].startsWith(QLatin1String(c.warning)) && lines[i].endsWith(QLatin1String(" - Retrying...")))
                    return (lost = i) >= 0;
            return false;
        }, 30000)) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.value(lost + 1).startsWith(QStringLiteral("DAO: "))) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.value(lost + 2).startsWith(QStringLiteral("SQL: "))) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.filter(QStringLiteral("Program Halted")).isEmpty()) << lines.join('\n').toStdString();
    }
    stopByRunFlag();
    EXPECT_EQ(column(QStringLiteral("SELECT \"message\" FROM \"messages\" ORDER BY \"message_id\"")),
              (QStringList{QStringLiteral("Cut at counters\r\n"), QStringLiteral("Cut at counters\r\n"),
                           QStringLiteral("Cut at messages\r\n"), QStringLiteral("Cut at messages\r\n")}));
}

// A log its writer rotates by size as it writes (Python's
// RotatingFileHandler: renamed to app.log.1 ... at the write that would
// overflow, a new app.log made), watched under "*.log" and under
// "app.log*" while the program polls every second: every record is paged
// once, the last ones before each rotation too.
TEST_P(ZlgAsciiProcess, ALogItsWriterRotatesIsPagedOnce)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable())
        GTEST_SKIP() << "needs Python's logging package";
    patternRules();
    const QString stars = path(QStringLiteral("stars/"));
    const QString tail = path(QStringLiteral("tail/"));
    for (const QString& f : {stars, tail})
        ASSERT_TRUE(FixtureModes::Folder(f));
    rawExec(QStringLiteral("INSERT INTO \"asciitable\" (\"user\", \"frm\", \"fpath\", \"fname\", \"file_type\") "
                           "VALUES ('*', 'watcher', '%1', '*.log', 2), ('*', 'watcher', '%2', 'app.log*', 2)")
                .arg(stars, tail));
    start(proc);
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Base polling folder: ") + P); }));
    constexpr int kRecords = 48;
    // Each file is seen under its name (its record names it) before the
    // handler renames it: a file made and renamed before any pass saw it,
    // to a name no row reads, has no record to follow it by, however busy
    // the machine (a 30 s bound, then it rotates all the same).
    const QString script = QStringLiteral(
        "import logging, logging.handlers, os, sys, time\n"
        "def seen(f):\n"
        "    end = time.monotonic() + 30\n"
        "    while time.monotonic() < end:\n"
        "        try:\n"
        "            if int(open(f + '.ptr').read().split(',')[2].split(':')[0]) == os.stat(f).st_ino:\n"
        "                return\n"
        "        except (OSError, IndexError, ValueError):\n"
        "            pass\n"
        "        time.sleep(0.05)\n"
        "class Seen(logging.handlers.RotatingFileHandler):\n"
        "    def doRollover(self):\n"
        "        seen(self.baseFilename)\n"
        "        super().doRollover()\n"
        "h = Seen(sys.argv[1] + 'app.log', maxBytes=300, backupCount=9)\n"
        "h.terminator = '\\r\\n'\n"
        "log = logging.getLogger('w')\n"
        "log.addHandler(h)\n"
        "log.setLevel(logging.INFO)\n"
        "for i in range(int(sys.argv[3])):\n"
        "    log.info('TO:john|MSG:%s%03d', sys.argv[2], i)\n"
        "    time.sleep(0.3)\n");
    QProcess a, b;
    a.start(python, {QStringLiteral("-c"), script, stars, QStringLiteral("S"), QString::number(kRecords)});
    b.start(python, {QStringLiteral("-c"), script, tail, QStringLiteral("T"), QString::number(kRecords)});
    // waitForFinished says false for a process already ended.
    for (QProcess* writer : {&a, &b})
        ASSERT_TRUE(writer->waitForFinished(60000) || writer->state() == QProcess::NotRunning);
    ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    expectEachRecordOnce(kRecords, stars, tail);
}

// A log rotated by logrotate's "create" (renamed, a new file made) while
// its writer appends to it and reopens it when the name holds another file
// (Python's WatchedFileHandler, as a service told to reopen does), right
// after a record and within a poll of it, under "*.log" and "app.log*":
// every record is paged once.
TEST_P(ZlgAsciiProcess, ALogRotatedByLogrotateIsPagedOnce)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    const QString logrotate = QStringLiteral("/usr/sbin/logrotate");
    if (!QFileInfo(python).isExecutable() || !QFileInfo(logrotate).isExecutable())
        GTEST_SKIP() << "needs Python and logrotate";
    patternRules();
    const QString stars = path(QStringLiteral("stars/"));
    const QString tail = path(QStringLiteral("tail/"));
    for (const QString& f : {stars, tail})
        ASSERT_TRUE(FixtureModes::Folder(f));
    rawExec(QStringLiteral("INSERT INTO \"asciitable\" (\"user\", \"frm\", \"fpath\", \"fname\", \"file_type\") "
                           "VALUES ('*', 'watcher', '%1', '*.log', 2), ('*', 'watcher', '%2', 'app.log*', 2)")
                .arg(stars, tail));
    // logrotate takes no configuration others or the group may write.
    const QString conf = path(QStringLiteral("logrotate.conf"));
    writeFile(conf, QStringLiteral("%1app.log %2app.log {\n  create 0640\n  rotate 9\n  missingok\n}\n").arg(stars, tail).toUtf8());
    ASSERT_TRUE(QFile::setPermissions(conf, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    start(proc);
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Base polling folder: ") + P); }));
    constexpr int kRecords = 40;
    const QString script = QStringLiteral(
        "import logging, logging.handlers, sys, time\n"
        "logs = [logging.getLogger(d) for d in sys.argv[1:3]]\n"
        "for d, log in zip(sys.argv[1:3], logs):\n"
        "    h = logging.handlers.WatchedFileHandler(d + 'app.log')\n"
        "    h.terminator = '\\r\\n'\n"
        "    log.addHandler(h)\n"
        "    log.setLevel(logging.INFO)\n"
        "for i in range(int(sys.argv[3])):\n"
        "    for tag, log in zip('ST', logs):\n"
        "        log.info('TO:john|MSG:%s%03d', tag, i)\n"
        "    time.sleep(0.25)\n");
    QProcess writer;
    writer.start(python, {QStringLiteral("-c"), script, stars, tail, QString::number(kRecords)});
    ASSERT_TRUE(writer.waitForStarted(5000));
    // Each file is seen under its name (its record names it) before it is
    // rotated, right after a record and within a poll of it: a file renamed
    // before any pass saw it, to a name no row reads, has no record to
    // follow it by.
    const auto seen = [&](const QString& folder) {
        struct stat st {};
        if (::stat(QFile::encodeName(folder + QStringLiteral("app.log")).constData(), &st) != 0)
            return false;
        const QList<QByteArray> fields = readFile(folder + QStringLiteral("app.log.ptr")).split(',');
        return fields.size() == 3 && fields[2].split(':').value(0) == QByteArray::number(quint64(st.st_ino));
    };
    const QString state = path(QStringLiteral("logrotate.state"));
    for (int rotation = 0; rotation < 3; ++rotation) {
        ASSERT_TRUE(waitFor([&] { return seen(stars) && seen(tail); })) << logText().toStdString();
        QProcess rotate;
        rotate.start(logrotate, {QStringLiteral("-f"), QStringLiteral("-s"), state, conf});
        ASSERT_TRUE(rotate.waitForFinished(30000));
        ASSERT_EQ(rotate.exitCode(), 0) << rotate.readAllStandardError().toStdString();
    }
    ASSERT_TRUE(writer.waitForFinished(60000) || writer.state() == QProcess::NotRunning);
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    expectEachRecordOnce(kRecords, stars, tail);
}

TEST_P(ZlgAsciiProcess, WatchedFileCutByPatternRules)
{
    patternRules();
    rawExec(QStringLiteral("INSERT INTO \"asciitable\" (\"user\", \"frm\", \"fpath\", \"fname\", \"file_type\") "
                           "VALUES ('*', 'watcher', '%1', 'app*', 2)")
                .arg(path(QStringLiteral("W/"))));
    const QString app = path(QStringLiteral("W/app1.log"));
    writeFile(app, "");
    start(proc);
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Base polling folder: ") + P); }));
    auto append = [&](const QByteArray& bytes) {
        QFile f(app);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes);
    };
    append("TO:john|MSG:disk full\r\n");
    ASSERT_TRUE(waitFor([&] { return rowCount() == 1; })) << logText().toStdString();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"user\" FROM \"messages\"")), QStringLiteral("john"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"frm\" FROM \"messages\"")), QStringLiteral("watcher"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"message\" FROM \"messages\"")), QStringLiteral("disk full"));
    ASSERT_TRUE(waitFor([&] { return PlaceIn(readFile(app + QStringLiteral(".ptr"))) == "23,24\r\n"; }))
        << readFile(app + QStringLiteral(".ptr")).toStdString();

    append("TO:mary|MSG:cpu hot\r\nTO:john|MSG:fan off\r\n");
    ASSERT_TRUE(waitFor([&] { return rowCount() == 3; })) << logText().toStdString();
    // Later passes find nothing new: the check ends at once if one queues a
    // row again or takes the pointer file for a watched file.
    waitFor([&] { return rowCount() != 3 || QFile::exists(app + QStringLiteral(".ptr.ptr")); }, 2500);
    EXPECT_EQ(rowCount(), 3);
    EXPECT_FALSE(QFile::exists(app + QStringLiteral(".ptr.ptr")));

    // Truncated and written anew: read from the start.
    writeFile(app, "TO:mary|MSG:again\r\n");
    ASSERT_TRUE(waitFor([&] { return rowCount() == 4; })) << logText().toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT \"message\" FROM \"messages\" ORDER BY \"message_id\"")).last(),
              QStringLiteral("again"));
    stopByRunFlag();
}

// The watched files of a read-only mount, polled every second: what they
// hold when the program starts is passed over, what is added (or changed)
// is queued once however many passes go by, with one line a file and run
// naming the cause; started again, the program queues nothing it queued
// before, nor what was written while it was stopped.
TEST_P(ZlgAsciiProcess, WatchedFilesOnAReadOnlyMountAreQueuedOnceAcrossPassesAndStarts)
{
    const QString own = path(QStringLiteral("W/"));
    const QString seen = path(QStringLiteral("ro/"));
    ASSERT_TRUE(FixtureModes::Folder(seen));
    const ReadOnlyView view(own, seen);
    if (!view.shown())
        GTEST_SKIP() << "a read-only view needs root and a machine that lets it mount";
    patternRules();
    rawExec(QStringLiteral("INSERT INTO \"asciitable\" (\"user\", \"frm\", \"fpath\", \"fname\", \"file_type\") "
                           "VALUES ('*', 'watcher', '%1', 'app*', 2), ('*', 'watcher', '%1', 'ch*', 3)")
                .arg(seen));
    const auto write = [&](const QString& name, const QByteArray& bytes, bool add, int agoSeconds) {
        QFile f(own + name);
        ASSERT_TRUE(f.open(add ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-agoSeconds), QFileDevice::FileModificationTime));
    };
    const auto said = [&](const char* name) {
        return logText().count(QStringLiteral("Offset file cannot be written (Read-only file system): ") + seen +
                               QLatin1String(name) + QStringLiteral(".ptr - "));
    };
    const auto messages = [&] { return column(QStringLiteral("SELECT \"message\" FROM \"messages\" ORDER BY \"message_id\"")); };
    write(QStringLiteral("app.log"), "TO:john|MSG:ro first\r\n", false, 300);
    write(QStringLiteral("ch.txt"), "TO:john|MSG:ch first\r\n", false, 300);
    start(proc);
    ASSERT_TRUE(waitFor([&] { return said("app.log") == 1 && said("ch.txt") == 1; })) << logText().toStdString();
    write(QStringLiteral("app.log"), "TO:mary|MSG:ro second\r\n", true, 200);
    write(QStringLiteral("ch.txt"), "TO:mary|MSG:ch second\r\n", false, 200);
    ASSERT_TRUE(waitFor([&] { return rowCount() == 2; })) << logText().toStdString();
    // Three passes more: the check ends at once if one queues a row again.
    waitFor([&] { return rowCount() != 2; }, 3500);
    EXPECT_EQ(rowCount(), 2);
    stopByRunFlag();

    write(QStringLiteral("app.log"), "TO:john|MSG:while stopped\r\n", true, 100);
    write(QStringLiteral("ch.txt"), "TO:john|MSG:ch while stopped\r\n", false, 100);
    rawExec(QStringLiteral("UPDATE \"control\" SET \"rizedavi_run\" = TRUE"));
    start(proc);
    ASSERT_TRUE(waitFor([&] { return said("app.log") == 2 && said("ch.txt") == 2; })) << logText().toStdString();
    waitFor([&] { return rowCount() != 2; }, 2500);
    EXPECT_EQ(rowCount(), 2);
    write(QStringLiteral("app.log"), "TO:mary|MSG:after the start\r\n", true, 50);
    write(QStringLiteral("ch.txt"), "TO:mary|MSG:ch after the start\r\n", false, 50);
    ASSERT_TRUE(waitFor([&] { return rowCount() == 4; })) << logText().toStdString();
    waitFor([&] { return rowCount() != 4; }, 2500);
    stopByRunFlag();
    QStringList got = messages();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (QStringList{"after the start", "ch after the start", "ch second", "ro second"}));
    EXPECT_EQ(said("app.log"), 2);
    EXPECT_EQ(said("ch.txt"), 2);
    const QString text = logText();
    EXPECT_FALSE(text.contains(QStringLiteral("Error: "))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Unable to move file to bad folder")));
    EXPECT_TRUE(filesIn(QStringLiteral("P/bad")).isEmpty());
    EXPECT_EQ(filesIn(QStringLiteral("W")), (QStringList{"app.log", "ch.txt"}));
}

TEST_P(ZlgAsciiProcess, DesktopHandOverPublishedReadAndCleared)
{
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"rizedavi_reg_int\" = TRUE"));
    start(proc);
    const QString lock = RizEdavi::RunningEventPath();
    ASSERT_TRUE(waitFor([&] { return QueryValueLM(kTransfer, QStringLiteral("Running")) == QLatin1String("1"); }))
        << logText().toStdString();
    ASSERT_TRUE(waitFor([&] {
        return !Registry::ForRoot(HKEY_LOCAL_MACHINE)->Values(kTransfer + QStringLiteral("\\Recipients")).isEmpty();
    }));
    // The lists come last: by then the settings stand.
    EXPECT_EQ(QueryValueLM(kTransfer, QStringLiteral("PollingDirectory")), P);
    EXPECT_EQ(QueryValueLM(kTransfer, QStringLiteral("SendCommand")), P + QStringLiteral("beepsend32"));
    EXPECT_EQ(QueryValueLM(kTransfer, QStringLiteral("StartCommand")), QString());
    EXPECT_EQ(ValueExists(kTransfer, QStringLiteral("StartCommand"), HKEY_LOCAL_MACHINE), QStringLiteral("True"));
    EXPECT_EQ(QueryValueLM(kTransfer, QStringLiteral("zledir")), dbDir());
    QStringList recipients;
    for (const RegValue& v : Registry::ForRoot(HKEY_LOCAL_MACHINE)->Values(kTransfer + QStringLiteral("\\Recipients")))
        recipients << v.name;
    std::sort(recipients.begin(), recipients.end());
    EXPECT_EQ(recipients, (QStringList{"adhoc", "john", "mary"}));
    EXPECT_FALSE(lockFree(lock));

    ASSERT_TRUE(InputHandOver::WriteTransferEntry(QStringLiteral("Alert1"), QStringLiteral("JOHN, 'Mary'"),
                                                  QStringLiteral("ZL_Monitor"), QStringLiteral("CPU high")));
    ASSERT_TRUE(waitFor([&] { return rowCount() == 2; })) << logText().toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT \"user\" FROM \"messages\" ORDER BY \"message_id\"")),
              (QStringList{"john", "mary"}));
    EXPECT_EQ(column(QStringLiteral("SELECT \"message\" FROM \"messages\" ORDER BY \"message_id\"")),
              (QStringList{"CPU high", "CPU high"}));
    EXPECT_EQ(column(QStringLiteral("SELECT COALESCE(\"ascii_file\", '') FROM \"messages\"")), (QStringList{"", ""}));
    EXPECT_TRUE(waitFor([&] {
        return mdlZLRegistry::EnumSubKey(HKEY_LOCAL_MACHINE, InputHandOver::MessagesKey, 0).isEmpty();
    }));

    // The window's texts: the answer comes once the text is taken.
    const auto answer = WindowMessages::SendMessage(QStringLiteral("GET ASCII"), WindowMessages::WM_COPYDATA, 0,
                                                    QByteArray("beepsend \"john,mary\" ops Disk full"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, 0u);
    ASSERT_TRUE(waitFor([&] { return rowCount() == 4; })) << logText().toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT \"message\" FROM \"messages\" ORDER BY \"message_id\"")).mid(2),
              (QStringList{"Disk full", "Disk full"}));
    ASSERT_TRUE(WindowMessages::SendMessage(QStringLiteral("GET ASCII"), WindowMessages::WM_COPYDATA, 0,
                                            QByteArray("beepsend zz ops x"))
                    .has_value());
    ASSERT_TRUE(waitFor([&] {
        return log().contains(QStringLiteral("Message rejected. Recipient: zz Sender: ops Source: WM"));
    })) << logText().toStdString();

    // Only the socket's owner and group may hand over texts.
    const QFileInfo socket(WindowMessages::SocketPath(QStringLiteral("GET ASCII")));
    EXPECT_EQ(socket.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther), QFileDevice::Permissions());

    stopByRunFlag();
    EXPECT_EQ(QueryValueLM(kTransfer, QStringLiteral("Running")), QStringLiteral("0"));
    EXPECT_TRUE(lockFree(lock));
    EXPECT_FALSE(WindowMessages::FindWindow(QStringLiteral("GET ASCII")));
}

TEST_P(ZlgAsciiProcess, SecondInstanceLeavesTheFirstAlone)
{
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"rizedavi_reg_int\" = TRUE"));
    start(proc);
    ASSERT_TRUE(waitFor([&] { return QueryValueLM(kTransfer, QStringLiteral("Running")) == QLatin1String("1"); }));
    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_TRUE(log().contains(QStringLiteral("Another instance of ZLGAscii is already running... exiting")));
    // The live instance keeps its state, its socket and its published flag.
    EXPECT_EQ(QueryValueLM(kTransfer, QStringLiteral("Running")), QStringLiteral("1"));
    EXPECT_TRUE(WindowMessages::FindWindow(QStringLiteral("GET ASCII")));
    const QString state = rawValue(QStringLiteral("SELECT \"rizedavi_state\" FROM \"control\""));
    EXPECT_TRUE(state == "1" || state == "true") << state.toStdString();
    EXPECT_EQ(proc.state(), QProcess::Running);
    stopByRunFlag();
}

TEST_P(ZlgAsciiProcess, ServiceStopSignalRunsTheClosing)
{
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"rizedavi_reg_int\" = TRUE"));
    start(proc);
    ASSERT_TRUE(waitFor([&] { return QueryValueLM(kTransfer, QStringLiteral("Running")) == QLatin1String("1"); }));
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(10000));
    EXPECT_EQ(QueryValueLM(kTransfer, QStringLiteral("Running")), QStringLiteral("0"));
    EXPECT_TRUE(lockFree(RizEdavi::RunningEventPath()));
    EXPECT_TRUE(log().contains(QStringLiteral("Module Stopped"))) << logText().toStdString();
    const QString state = rawValue(QStringLiteral("SELECT \"rizedavi_state\" FROM \"control\""));
    EXPECT_TRUE(state == "0" || state == "false") << state.toStdString();
}

TEST_P(ZlgAsciiProcess, StartUpExits)
{
    // Case matters in the option.
    RunResult r = run(QStringLiteral("zlgascii"), {QStringLiteral("INSTALL")}, 10000);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(log().contains(QStringLiteral("Invalid commandline option... exiting")));

    rawExec(QStringLiteral("UPDATE \"settings\" SET \"dbversion\" = 999"));
    r = run(QStringLiteral("zlgascii"), {}, 15000);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(log().contains(QStringLiteral("Module stopped. Database version conflict"))) << logText().toStdString();
    EXPECT_GE(datagrams(QStringLiteral("stopped")), 1);
}

ZL_DB_ENGINES(ZlgAsciiProcess);

}  // namespace

namespace {

// The server ends every backend of the program again and again (restarts,
// an administrator's pg_terminate_backend) while drop files keep coming, at
// any point of a pass: its number's draw, its rows, its reads. Each loss is
// met by a fresh connection: the program goes on running, every file is
// queued once with numbers drawn from the counter (a connection left closed
// after a loss made every later draw fail without a text, and take the
// fallback), and nothing halts.
TEST_P(ZlgAsciiProcess, BackendsEndedAgainAndAgainWhileFilesComeAreOpenedAfresh)
{
    if (!pg())
        GTEST_SKIP() << "a server's backends";
    start(proc);
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("Module Started")); }, 30000)) << logText().toStdString();
    int files = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 40000 && proc.state() == QProcess::Running) {
        const QString name = QStringLiteral("f%1").arg(++files);
        writeFile(P + name + QStringLiteral(".tmp"), "john mary\r\nops\r\n" + name.toUtf8() + "\r\n");
        ASSERT_TRUE(QFile::rename(P + name + QStringLiteral(".tmp"), P + name + QStringLiteral(".asc")));
        QThread::msleep(QRandomGenerator::global()->bounded(20, 400));
        // The program's connections (and the test's others), never the
        // server's own workers.
        rawExec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                               "current_database() AND backend_type = 'client backend' AND usename = current_user "
                               "AND pid <> pg_backend_pid()"));
    }
    ASSERT_TRUE(waitFor([&] { return rowCount() >= 2 * files; }, 60000)) << logText().toStdString();
    EXPECT_EQ(proc.state(), QProcess::Running) << logText().toStdString();
    stopByRunFlag();
    EXPECT_EQ(rowCount(), 2 * files);
    EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT \"message\" FROM \"messages\"")).size(), files);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"transaction\" >= 1000000000")),
              QStringLiteral("0"))
        << logText().toStdString();
    EXPECT_FALSE(logText().contains(QStringLiteral("Get_Unique2 warning: 3000"))) << logText().toStdString();
    EXPECT_FALSE(logText().contains(QStringLiteral("Program Halted"))) << logText().toStdString();
}

}  // namespace
