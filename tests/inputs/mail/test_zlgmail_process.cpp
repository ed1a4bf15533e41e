// The real zlgmail program on both engines, over the full schema, fed MailIn
// files as the mail server writes them (".tmp" renamed to ".msg"): encoded
// and MIME mail queued for a mailbox's owner; a forged sender refused by the
// lists on its envelope address with its bad-message copy and notice; ad-hoc
// ids, subject lists and `ahm` ranges; a forward for an e-mail-only owner
// without the received X-TSTo lines; the cleared run flag; HTML mail with
// fixed-pitch text read by the program, which has no GUI application; a
// batch stopped by the Stop event again and again, each stop waiting for the
// mail in work.
#include "inputs/InputProgramTest.h"
#include "support/FixtureModes.h"
#include "support/QueueLock.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>

namespace {

class ZlgMailProcess : public InputProgramTest {
protected:
    void SetUp() override
    {
        InputProgramTest::SetUp();
        prog = path(QStringLiteral("prog/"));
        ASSERT_NO_FATAL_FAILURE(install({"prog", "Logs/badmsg", "Database/Filters"}));
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 2, \"log_to_disk\" = TRUE, \"roverid_enabled\" = TRUE, "
                               "\"domain\" = 'example.com', \"postmaster\" = '', \"retry_interval\" = 60, \"roverid_poll\" = 1"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"roverid_run\" = TRUE, \"roverid_pause\" = FALSE, "
                               "\"roverid_state\" = TRUE, \"sched_state\" = FALSE"));
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"mail_service\") VALUES ('jsmith', TRUE)"));
        rawExec(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"server\") VALUES ('JSmith', 'ops-desk', '')"));
    }
    void start()
    {
        launch(proc, QStringLiteral("zlgmail"));
    }
    void stop()
    {
        rawExec(QStringLiteral("UPDATE \"control\" SET \"roverid_run\" = FALSE"));
        ASSERT_TRUE(proc.waitForFinished(15000));
    }
    QString mailIn() const { return dbDir() + QStringLiteral("MailIn/"); }
    void drop(const QString& name, const QByteArray& message, const QByteArray& envelope = "ops@remote.example")
    {
        FixtureModes::Folder(mailIn());
        QByteArray m = message;
        m.replace("\r\n", "\n");
        m.replace("\n", "\r\n");
        const QByteArray content = "Received: from client.example (127.0.0.1)\r\nX-TSSender: " + envelope + "\r\n" + m;
        QString tmp = mailIn() + name;
        tmp.replace(QStringLiteral(".msg"), QStringLiteral(".tmp"));
        writeFile(tmp, content);
        ASSERT_TRUE(QFile::rename(tmp, mailIn() + name));
    }
    QStringList log() const { return logLines(QStringLiteral("ZLGMail.log")); }
    QString logText() const { return log().join(QLatin1Char('\n')); }
    QStringList filesIn(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }
    bool logHas(const QString& line) const { return log().contains(line); }

    QString prog;
};

TEST_P(ZlgMailProcess, EncodedMimeMailIsQueuedForTheMailboxOwner)
{
    drop(QStringLiteral("ops-desk$example.com$1.msg"),
         "From: \"Plant Ops\" <ops@remote.example>\n"
         "To: ops-desk@example.com\n"
         "Subject: =?utf-8?B?VGFuayA0IHZvbGw=?=\n"
         "Content-Type: multipart/alternative; boundary=\"b\"\n\n"
         "--b\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n"
         "Level=3D95% =E2=80=93 pump 2 off=\nline\n--b--\n");
    start();
    ASSERT_TRUE(waitFor([&] { return rowCount() == 1 && !QFile::exists(mailIn() + "ops-desk$example.com$1.msg"); }))
        << logText().toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT \"message\" FROM \"messages\"")),
              QStringList{QString::fromUtf8("Tank 4 voll:Level=95% – pump 2 offline")});
    EXPECT_EQ(column(QStringLiteral("SELECT \"user\" FROM \"messages\"")), QStringList{QStringLiteral("jsmith")});
    EXPECT_EQ(column(QStringLiteral("SELECT \"station\" FROM \"messages\"")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(column(QStringLiteral("SELECT \"mail_file\" FROM \"messages\"")),
              QStringList{QStringLiteral("ops-desk$example.com$1.pro")});
    EXPECT_TRUE(QFile::exists(mailIn() + QStringLiteral("ops-desk$example.com$1.pro")));
    ASSERT_TRUE(waitFor([&] { return logHas(QStringLiteral("Message accepted. Recipient: jsmith Sender: ops@remote.example")); }))
        << logText().toStdString();
    const QStringList lines = log();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        return QRegularExpression(QStringLiteral("^Module Started \\(v\\d+\\.\\d+\\.\\d+\\)$")).match(l).hasMatch();
    }));
    EXPECT_TRUE(QFileInfo(dbDir() + QStringLiteral("MailOut")).isDir());
    stop();
    const QString stateAfter = rawValue(QStringLiteral("SELECT \"roverid_state\" FROM \"control\"")).toLower();
    EXPECT_TRUE(stateAfter == QLatin1String("0") || stateAfter == QLatin1String("false")) << stateAfter.toStdString();
    EXPECT_TRUE(logHas(QStringLiteral("Module Stopped")));
}

TEST_P(ZlgMailProcess, ForgedSendersRefusedAdHocListsAndForwards)
{
    writeFile(dbDir() + QStringLiteral("Filters/Global.DontAllow"), "spam.example\r\n");
    writeFile(dbDir() + QStringLiteral("Filters/Global.Allow"), "partner.example\r\n");
    writeFile(prog + QStringLiteral("failurenotifylist.txt"), "ops@example.com");
    writeFile(prog + QStringLiteral("failure.mtp"), "Subject: Rejected\r\n\r\n%ErrorMessage%");
    rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"mail_service\", \"ad_hoc\") VALUES ('pagerco', TRUE, TRUE)"));
    rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"mail_service\", \"multi_page\") VALUES ('team', TRUE, TRUE)"));
    rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"mail_service\") VALUES ('alice', TRUE), ('bob', TRUE)"));
    rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"mail_service\", \"email_only\", \"forward\") "
                           "VALUES ('travel', TRUE, TRUE, 'alice@example.net')"));
    rawExec(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"server\") VALUES ('pagerco', 'pagerco', ''), "
                           "('team', 'team', ''), ('travel', 'travel', '')"));
    drop(QStringLiteral("ops-desk$example.com$1.msg"), "From: boss@partner.example\nSubject: s\n\nb\n", "x@spam.example");
    drop(QStringLiteral("5551234@pagerco$pagerco$3.msg"), "From: a@b.example\nSubject: Call\n\nops\n");
    drop(QStringLiteral("team$example.com$4.msg"), "From: a@b.example\nSubject: alice,bob;zed:Lunch\n\n");
    drop(QStringLiteral("travel$example.com$5.msg"),
         "From: a@b.example\nX-TSTo: <evil@attacker.test>\nTo: travel@example.com\nx-tsto: evil2@attacker.test\n"
         "Subject: trip\n\nX-TSTo: body line\n");
    start();
    ASSERT_TRUE(waitFor([&] { return QDir(mailIn()).entryList({QStringLiteral("*.msg")}, QDir::Files).isEmpty() && rowCount() == 3; }))
        << logText().toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT \"user\" || '|' || \"pin\" || '|' || \"original_recipient\" FROM \"messages\" "
                                    "ORDER BY \"message_id\"")),
              (QStringList{QStringLiteral("pagerco|5551234|pagerco-5551234"), QStringLiteral("alice||alice"),
                           QStringLiteral("bob||bob")}));
    // The blocked mail is the oldest, read first: a flush may have written
    // its line before the later mail's line was logged.
    ASSERT_TRUE(waitFor([&] {
        return logHas(QStringLiteral("Message source: x@spam.example is blocked")) &&
               logHas(QStringLiteral("Bad recipient 'zed' in subject line of message"));
    })) << logText().toStdString();
    EXPECT_TRUE(logHas(QStringLiteral("Bad recipient 'zed' in subject line of message")));
    EXPECT_EQ(filesIn(path(QStringLiteral("Logs/badmsg"))).size(), 1);
    // Two notices (the blocked sender, the bad entry) and one forward.
    QStringList forwards, notices;
    for (const QString& f : filesIn(dbDir() + QStringLiteral("MailOut"))) {
        const QString text = QString::fromUtf8(readFile(dbDir() + QStringLiteral("MailOut/") + f));
        (f.startsWith(QStringLiteral("travel$")) ? forwards : notices) << text;
    }
    EXPECT_EQ(notices.size(), 2);
    ASSERT_EQ(forwards.size(), 1);
    EXPECT_EQ(forwards[0].count(QStringLiteral("X-TSTo: <alice@example.net>")), 1);
    EXPECT_FALSE(forwards[0].contains(QStringLiteral("evil")));
    EXPECT_TRUE(forwards[0].contains(QStringLiteral("Resent-From: <>\r\nTo: travel@example.com")));
    EXPECT_TRUE(forwards[0].contains(QStringLiteral("\r\n\r\nX-TSTo: body line\r\n")));
    stop();
}

TEST_P(ZlgMailProcess, BadInputLeavesTheProgramRunning)
{
    QByteArray nested = "Subject: core\r\n\r\ncore";
    for (int i = 0; i < 1000; ++i)
        nested = "Subject: l\r\nContent-Type: message/rfc822\r\n\r\n" + nested;
    QByteArray garbage(4096, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919) & 0xFF);
    QByteArray big = "Subject: big\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                     "small text\r\n--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    big += QByteArray(20 * 1024 * 1024, 'A') + "\r\n--b--\r\n";
    drop(QStringLiteral("ops-desk$example.com$1.msg"), "Subject: t\r\nContent-Type: multipart/mixed; boundary=\"x\r\n\r\n--x\r\nConte");
    drop(QStringLiteral("ops-desk$example.com$2.msg"), garbage);
    drop(QStringLiteral("ops-desk$example.com$3.msg"), nested);
    drop(QStringLiteral("nodollar.msg"), "Subject: s\r\n\r\nx");
    drop(QStringLiteral("ops-desk$example.com$4.msg"), big);
    drop(QStringLiteral("ops-desk$example.com$5.msg"), "Subject: after\r\n\r\nall");
    start();
    ASSERT_TRUE(waitFor([&] { return QDir(mailIn()).entryList({QStringLiteral("*.msg")}, QDir::Files).isEmpty(); }, 60000))
        << logText().toStdString();
    ASSERT_TRUE(waitFor([&] { return logHas(QStringLiteral("Completed working on message: ops-desk$example.com$5.msg")); }))
        << logText().toStdString();
    EXPECT_TRUE(column(QStringLiteral("SELECT \"message\" FROM \"messages\"")).contains(QStringLiteral("after:all")));
    EXPECT_TRUE(column(QStringLiteral("SELECT \"message\" FROM \"messages\"")).contains(QStringLiteral("big:small text")));
    EXPECT_TRUE(logHas(QStringLiteral("Unrecognized mail message format")));
    EXPECT_FALSE(logText().contains(QStringLiteral("Program Halted")));
    EXPECT_EQ(proc.state(), QProcess::Running);
    stop();
    EXPECT_EQ(proc.exitCode(), 0);
}

// Qt's HTML reader sets "pre", "code" and their kin in the platform's fixed
// font, which the program has not got where it runs as a service: with no
// display it is a core application.
TEST_P(ZlgMailProcess, HtmlMailWithFixedPitchTextIsQueued)
{
    drop(QStringLiteral("ops-desk$example.com$1.msg"),
         "From: ops@remote.example\nSubject: Log\nContent-Type: text/html; charset=utf-8\n\n"
         "<html><body><p>Fehler in <code>pumpe.cfg</code>:</p><pre>Zeile 12  Druck &lt; 2 bar\nZeile 13</pre>"
         "<tt>Ende</tt></body></html>\n");
    QProcessEnvironment env = environment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    proc.setProcessEnvironment(env);
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.setStandardErrorFile(QProcess::nullDevice());
    proc.start(program(QStringLiteral("zlgmail")));
    ASSERT_TRUE(proc.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return rowCount() == 1; })) << logText().toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT \"message\" FROM \"messages\"")),
              QStringList{QStringLiteral("Log:Fehler in pumpe.cfg:\r\nZeile 12 Druck < 2 bar\r\nZeile 13\r\nEnde")});
    EXPECT_EQ(proc.state(), QProcess::Running);
    stop();
    EXPECT_EQ(proc.exitCode(), 0);
}

TEST_P(ZlgMailProcess, SecondInstanceStopSignalAndStartUpExits)
{
    start();
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("Module Started")); }))
        << logText().toStdString();
    RunResult second = run(QStringLiteral("zlgmail"), {}, 15000);
    EXPECT_NE(second.exitCode, -1);
    EXPECT_TRUE(logHas(QStringLiteral("Another instance of ZLGMail is already running... exiting"))) << logText().toStdString();
    EXPECT_EQ(proc.state(), QProcess::Running);
    // The state is cleared through the connection the first tick opens: a
    // stop before that tick leaves the column as it was.
    ASSERT_TRUE(waitFor([&] {
        for (const QByteArray& d : monitor->take(0, 100))
            if (d.contains("|running|"))
                return true;
        return false;
    }, 30000));
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(15000));
    EXPECT_TRUE(logHas(QStringLiteral("Module Stopped")));
    const QString state = rawValue(QStringLiteral("SELECT \"roverid_state\" FROM \"control\"")).toLower();
    EXPECT_TRUE(state == QLatin1String("0") || state == QLatin1String("false")) << state.toStdString();

    RunResult r = run(QStringLiteral("zlgmail"), {QStringLiteral("INSTALL")}, 10000);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(logHas(QStringLiteral("Invalid commandline option... exiting")));
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"dbversion\" = 999"));
    r = run(QStringLiteral("zlgmail"), {}, 15000);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(logHas(QStringLiteral("Module stopped. Database version conflict"))) << logText().toStdString();
}

TEST_P(ZlgMailProcess, StoppedMidPassEachStopWaitsForTheMailInWork)
{
    constexpr int kMails = 200;
    const auto subject = [](int i) { return QStringLiteral("mail %1").arg(i, 3, 10, QLatin1Char('0')); };
    for (int i = 0; i < kMails; ++i)
        ASSERT_NO_FATAL_FAILURE(drop(QStringLiteral("ops-desk$example.com$%1.msg").arg(i),
                                     "From: ops@remote.example\nSubject: " + subject(i).toLatin1() + "\n\nx\n"));
    const auto mailsLeft = [&] { return !QDir(mailIn()).entryList({QStringLiteral("*.msg")}, QDir::Files).isEmpty(); };
    int stops = 0;
    while (mailsLeft() && stops < 6) {
        const int before = rowCount();
        start();
        waitFor([&] { return rowCount() >= before + 5 || !mailsLeft(); }, 30000);
        proc.terminate();  // the service's Stop event, in the middle of the pass
        ASSERT_TRUE(proc.waitForFinished(30000)) << logText().toStdString();
        EXPECT_EQ(proc.exitCode(), 0);
        ++stops;
        // Every mail begun was finished before the end.
        const QString l = logText();
        EXPECT_EQ(l.count(QStringLiteral("Working on message: ")), l.count(QStringLiteral("Completed working on message: ")))
            << "stop " << stops;
        EXPECT_EQ(l.count(QStringLiteral("Module Stopped")), stops);
    }
    EXPECT_GE(stops, 2);  // the batch outlasted more than one stop
    start();
    ASSERT_TRUE(waitFor([&] { return !mailsLeft() && rowCount() >= kMails; }, 60000)) << logText().toStdString();
    stop();
    const QStringList messages = column(QStringLiteral("SELECT \"message\" FROM \"messages\""));
    for (int i = 0; i < kMails; ++i)
        EXPECT_EQ(messages.count(subject(i) + QStringLiteral(":x\r\n")), 1) << subject(i).toStdString();
    EXPECT_EQ(messages.size(), kMails);
}

// The server's counters table held by another program (a table lock, which
// no row lock's NOWAIT covers) while a mail is in work and the Stop event
// comes: the mail's number falls back after 101 attempts of a tenth of a
// second at most, the mail is queued, and the program ends within the
// family's wait for an input.
TEST_P(ZlgMailProcess, StoppedUnderATableLockOnTheCountersEndsWithinTheFamilysWait)
{
    if (!pg())
        GTEST_SKIP() << "SQLite's one lock is the database's";
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3"));
    const qint64 ms = stoppedWhileTheCountersTableIsHeld(QStringLiteral("ZLGMail.log"), [&] { start(); }, [&] {
        drop(QStringLiteral("ops-desk$example.com$held.msg"), "From: ops@remote.example\nSubject: While held\n\nx\n");
    });
    ASSERT_GE(ms, 0) << logText().toStdString();
    EXPECT_LT(ms, FamilyWaitForAnInputMs) << logText().toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT \"message\" FROM \"messages\"")), QStringList{QStringLiteral("While held:x\r\n")});
}

// A run killed while its mail is taken and its row waits behind another
// program's write lock on the queue: the next start gives the taken file
// back and queues it once, with its claimed copy.
TEST_P(ZlgMailProcess, ATakeCutShortByAKillIsQueuedOnceByTheNextStart)
{
    start();
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("Module Started")); }))
        << logText().toStdString();
    ASSERT_NO_FATAL_FAILURE(QueueLock::Hold(raw(), pg()));
    drop(QStringLiteral("ops-desk$example.com$7.msg"), "From: ops@remote.example\nSubject: Pump 2\n\nlevel low\n");
    const auto taken = [&] { return QDir(mailIn()).entryList({QStringLiteral("*.taken")}, QDir::Files); };
    ASSERT_TRUE(waitFor([&] { return !taken().isEmpty(); }, 40000)) << logText().toStdString();
    proc.kill();
    ASSERT_TRUE(proc.waitForFinished(10000));
    // A wait for the lock that ran out before the kill gave the file back
    // by itself (taken again at the next pass, or not yet): either way the
    // mail is queued once, and only a take the kill cut short is settled.
    const bool cutShort = !taken().isEmpty();
    ASSERT_NO_FATAL_FAILURE(QueueLock::Release(raw()));
    EXPECT_EQ(rowCount(), 0);

    start();
    ASSERT_TRUE(waitFor([&] { return rowCount() == 1 && taken().isEmpty() && filesIn(mailIn()).size() == 1; }))
        << logText().toStdString();
    stop();
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(filesIn(mailIn()), QStringList{QStringLiteral("ops-desk$example.com$7.pro")});
    EXPECT_EQ(column(QStringLiteral("SELECT \"mail_file\" FROM \"messages\"")), filesIn(mailIn()));
    EXPECT_EQ(logText().contains(QStringLiteral("Taken file not queued, returned: ") + mailIn() +
                                 QStringLiteral("ops-desk$example.com$7.msg")),
              cutShort)
        << logText().toStdString();
}

TEST_P(ZlgMailProcess, InstallWritesTheUnit)
{
    const QString units = path(QStringLiteral("units"));
    FixtureModes::Folder(units);
    qputenv("ZEPHLINK_UNIT_DIR", units.toUtf8());
    const RunResult r = run(QStringLiteral("zlgmail"), {QStringLiteral("install")}, 15000);
    qunsetenv("ZEPHLINK_UNIT_DIR");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString unit = QString::fromUtf8(readFile(units + QStringLiteral("/zlgmail.service")));
    EXPECT_TRUE(unit.contains(QStringLiteral("Description=Zephlink RovErid"))) << unit.toStdString();
}

ZL_DB_ENGINES(ZlgMailProcess);

}  // namespace
