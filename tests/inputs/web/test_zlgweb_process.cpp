// The real zlgweb program on both engines, over the full schema, fed form
// files as the web-form programs write them (".tmp" renamed to ".msg"):
// rows for a list and an ad-hoc user with the black list of the database
// folder; the pause while running ending the program ("Running cleanup
// routine"); a start while paused waiting, resuming and then queueing; the
// cleared run flag; a second instance; the unit that install writes; a batch
// of forms stopped by the Stop event again and again in the middle of a
// form: each stop waits for the form in work, and every form is queued once.
// The real formdock on the same folder: a form posted in either code page is
// queued for the recipient formdock accepted, with its text as typed, and
// one formdock accepted but the interface sets aside gets a notice.
#include "inputs/InputProgramTest.h"
#include "servers/cgi/CgiRunner.h"
#include "shared/text/Cp1252.h"
#include "shared/webpages/WebPages.h"
#include "support/FixtureModes.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>

namespace {

class ZlgWebProcess : public InputProgramTest {
protected:
    void SetUp() override
    {
        InputProgramTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(install({"prog", "Logs/badmsg", "Cgi"}));
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 2, \"log_to_disk\" = TRUE, \"retry_interval\" = 60, "
                               "\"zovera_poll\" = 1, \"zoveracgi_path\" = '%1'")
                    .arg(cgi()));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"zovera_run\" = TRUE, \"zovera_pause\" = FALSE, "
                               "\"zovera_state\" = TRUE, \"sched_state\" = FALSE"));
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"web_service\") VALUES ('alice', TRUE), ('bob', TRUE)"));
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"web_service\", \"ad_hoc\") VALUES ('pagers', TRUE, TRUE)"));
    }
    QString cgi() const { return path(QStringLiteral("Cgi/")); }
    void start()
    {
        launch(proc, QStringLiteral("zlgweb"));
    }
    void drop(const QString& name, const QByteArray& user, const QByteArray& subject, const QByteArray& msg)
    {
        const QByteArray content = "# formdock\r\n# 127.0.0.1\r\n\r\nUSER=" + user + "\r\nSUBJECT=" + subject +
                                   "\r\nFRM=web desk\r\nMSG=" + msg + "\r\n";
        writeFile(cgi() + name + QStringLiteral(".tmp"), content);
        ASSERT_TRUE(QFile::rename(cgi() + name + QStringLiteral(".tmp"), cgi() + name));
    }
    QStringList log() const { return logLines(QStringLiteral("ZLGWeb.log")); }
    QString logText() const { return log().join(QLatin1Char('\n')); }
    bool logHas(const QString& line) const { return log().contains(line); }
    bool cgiEmpty() const { return QDir(cgi()).entryList({QStringLiteral("*.msg")}, QDir::Files).isEmpty(); }
    bool stateFalse()
    {
        const QString s = rawValue(QStringLiteral("SELECT \"zovera_state\" FROM \"control\"")).toLower();
        return s == QLatin1String("0") || s == QLatin1String("false");
    }

};

TEST_P(ZlgWebProcess, FormsQueuedThenAPauseEndsTheProgram)
{
    writeFile(dbDir() + QStringLiteral("blacklist"), "55\r\n");
    drop(QStringLiteral("1.msg"), "Alice", "bob", "Server down");
    drop(QStringLiteral("2.msg"), "pagers", "551 055", "Page me");
    start();
    ASSERT_TRUE(waitFor([&] { return cgiEmpty() && rowCount() == 3; }, 60000)) << logText().toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT \"user\" || '|' || \"pin\" || '|' || \"original_recipient\" || '|' || "
                                    "\"message\" || '|' || \"frm\" || '|' || \"creator_name\" FROM \"messages\" "
                                    "ORDER BY \"message_id\"")),
              (QStringList{QStringLiteral("alice||alice|Server down\r\n|web desk|ZovEra"),
                           QStringLiteral("bob||bob|Server down\r\n|web desk|ZovEra"),
                           QStringLiteral("pagers|055|pagers-055|Page me\r\n|web desk|ZovEra")}));
    EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT \"station\" FROM \"messages\"")), QStringList{QStringLiteral("4")});
    rawExec(QStringLiteral("UPDATE \"control\" SET \"zovera_pause\" = TRUE"));
    ASSERT_TRUE(proc.waitForFinished(30000)) << logText().toStdString();
    EXPECT_TRUE(logHas(QStringLiteral("Running cleanup routine"))) << logText().toStdString();
    EXPECT_TRUE(logHas(QStringLiteral("Module Stopped")));
    EXPECT_TRUE(stateFalse());
}

TEST_P(ZlgWebProcess, StartedPausedWaitsThenQueuesAndStopsOnTheRunFlag)
{
    rawExec(QStringLiteral("UPDATE \"control\" SET \"zovera_pause\" = TRUE"));
    drop(QStringLiteral("1.msg"), "alice", "", "hello");
    start();
    ASSERT_TRUE(waitFor([&] { return stateFalse(); }, 30000)) << logText().toStdString();
    EXPECT_EQ(rowCount(), 0);
    rawExec(QStringLiteral("UPDATE \"control\" SET \"zovera_pause\" = FALSE"));
    ASSERT_TRUE(waitFor([&] { return rowCount() == 1; }, 30000)) << logText().toStdString();
    EXPECT_TRUE(waitFor([&] { return logHas(QStringLiteral("Module resumed")); })) << logText().toStdString();
    EXPECT_FALSE(stateFalse());
    rawExec(QStringLiteral("UPDATE \"control\" SET \"zovera_run\" = FALSE"));
    ASSERT_TRUE(proc.waitForFinished(30000)) << logText().toStdString();
    EXPECT_TRUE(logHas(QStringLiteral("Module Stopped")));
}

TEST_P(ZlgWebProcess, SecondInstanceAndTheUnit)
{
    start();
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("Module Started")); })) << logText().toStdString();
    RunResult second = run(QStringLiteral("zlgweb"), {}, 15000);
    EXPECT_NE(second.exitCode, -1);
    EXPECT_TRUE(logHas(QStringLiteral("Another instance of ZLGWeb is already running... exiting"))) << logText().toStdString();
    EXPECT_EQ(proc.state(), QProcess::Running);
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(15000));
    EXPECT_TRUE(logHas(QStringLiteral("Module Stopped")));

    const QString units = path(QStringLiteral("units"));
    FixtureModes::Folder(units);
    qputenv("ZEPHLINK_UNIT_DIR", units.toUtf8());
    const RunResult r = run(QStringLiteral("zlgweb"), {QStringLiteral("install")}, 15000);
    qunsetenv("ZEPHLINK_UNIT_DIR");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString unit = QString::fromUtf8(readFile(units + QStringLiteral("/zlgweb.service")));
    EXPECT_TRUE(unit.contains(QStringLiteral("Description=Zephlink ZovEra"))) << unit.toStdString();
}

TEST_P(ZlgWebProcess, StoppedMidBatchEveryFormIsQueuedOnce)
{
    // Twenty rows a form: alice and the nineteen of its subject line.
    constexpr int kForms = 40, kRows = 20;
    QStringList others;
    for (int i = 1; i < kRows; ++i) {
        others << QStringLiteral("u%1").arg(i, 2, 10, QLatin1Char('0'));
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"web_service\") VALUES ('%1', TRUE)").arg(others.last()));
    }
    const auto text = [](int f) { return QStringLiteral("form %1").arg(f, 2, 10, QLatin1Char('0')); };
    for (int f = 0; f < kForms; ++f)
        ASSERT_NO_FATAL_FAILURE(drop(QStringLiteral("%1.msg").arg(f), "alice", others.join(QLatin1Char(' ')).toLatin1(),
                                     text(f).toLatin1()));
    int stops = 0;
    while (!cgiEmpty() && stops < 8) {
        const int before = rowCount();
        start();
        // The stop as soon as a form has some of its rows.
        waitFor([&] {
            const int n = rowCount();
            return (n > before && n % kRows != 0) || cgiEmpty();
        }, 60000);
        proc.terminate();
        ASSERT_TRUE(proc.waitForFinished(30000)) << logText().toStdString();
        EXPECT_EQ(proc.exitCode(), 0);
        ++stops;
        // The form in work was finished and deleted before the end.
        EXPECT_EQ(rowCount() % kRows, 0) << "stop " << stops;
        EXPECT_EQ(log().count(QStringLiteral("Module Stopped")), stops);
    }
    EXPECT_GE(stops, 2);  // the batch outlasted more than one stop
    start();
    ASSERT_TRUE(waitFor([&] { return cgiEmpty() && rowCount() == kForms * kRows; }, 60000)) << logText().toStdString();
    rawExec(QStringLiteral("UPDATE \"control\" SET \"zovera_run\" = FALSE"));
    ASSERT_TRUE(proc.waitForFinished(30000));
    const QStringList messages = column(QStringLiteral("SELECT \"message\" FROM \"messages\""));
    for (int f = 0; f < kForms; ++f)
        EXPECT_EQ(messages.count(text(f) + QStringLiteral("\r\n")), kRows) << text(f).toStdString();
    EXPECT_EQ(messages.size(), kForms * kRows);
}

// The server's counters table held by another program (a table lock, which
// no row lock's NOWAIT covers) while a form is in work and the Stop event
// comes: the form's number falls back after 101 attempts of a tenth of a
// second at most, the form is queued, and the program ends within the
// family's wait for an input.
TEST_P(ZlgWebProcess, StoppedUnderATableLockOnTheCountersEndsWithinTheFamilysWait)
{
    if (!pg())
        GTEST_SKIP() << "SQLite's one lock is the database's";
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3"));
    const qint64 ms = stoppedWhileTheCountersTableIsHeld(QStringLiteral("ZLGWeb.log"), [&] { start(); },
                                                         [&] { drop(QStringLiteral("held.msg"), "alice", "", "While held"); });
    ASSERT_GE(ms, 0) << logText().toStdString();
    EXPECT_LT(ms, FamilyWaitForAnInputMs) << logText().toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT \"message\" FROM \"messages\"")), QStringList{QStringLiteral("While held\r\n")});
    EXPECT_TRUE(cgiEmpty());
}

// What a browser posts from a page it read in Windows-1252 although it was
// written in UTF-8: the hidden recipient in the page's own bytes, the typed
// text in Windows-1252 (with no letter that code page lacks: a browser would
// send "&#322;" for one). From a page it read right, everything in UTF-8.
TEST_P(ZlgWebProcess, FormsFromFormdockInEitherCodePageAreQueuedAsTyped)
{
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"roverid_enabled\" = TRUE"));
    rawExec(QString::fromUtf8("INSERT INTO \"users\" (\"user\", \"web_service\") VALUES ('\u0142ukasz', TRUE), ('jos\u00e9', TRUE)"));
    writeFile(path(QStringLiteral("prog/failurenotifylist.txt")), "ops@example.com");
    writeFile(path(QStringLiteral("prog/failure.mtp")), "Subject: Rejected\r\n\r\n%Recipient%: %ErrorMessage%\r\n%Message%");
    {
        // The list as the page writers keep it.
        auto conn = openDb();
        WebPages::UpdateCgiUserList(*conn);
    }
    const struct {
        const char* name;
        QByteArray user, text;  // as posted, form-encoded
        const char* recipient;
        const char* message;    // as typed
    } posts[] = {
        {"UTF-8 for łukasz", "%C5%82ukasz", "Gr%C3%BC%C3%9Fe+%E2%80%93+%C5%81%C3%B3d%C5%BA", "łukasz", "Grüße – Łódź"},
        {"Windows-1252 for łukasz", "%C5%82ukasz", "Gr%FC%DFe+%96+Pumpe+2", "łukasz", "Grüße – Pumpe 2"},
        {"UTF-8 for josé", "jos%C3%A9", "Ol%C3%A9+%E2%82%AC5", "josé", "Olé €5"},
        {"Windows-1252 for josé", "jos%E9", "Ol%E9+%805", "josé", "Olé €5"},
    };
    for (const auto& p : posts) {
        const QByteArray body = "USER=" + p.user + "&FRM=desk&MSG=" + p.text;
        const CgiResult r = RunCgi(program(QStringLiteral("formdock")), cgi(), PostEnv(body), body);
        ASSERT_TRUE(r.page().contains("MESSAGE ACCEPTED!")) << p.name << "\n" << r.out.constData();
    }
    // Accepted with the check off for a key that is no recipient: set aside,
    // with a notice.
    const QByteArray aside = "USER=zo%EB&FRM=desk&MSG=Gr%FC%DFe&VALIDATE_USER=FALSE";
    ASSERT_TRUE(RunCgi(program(QStringLiteral("formdock")), cgi(), PostEnv(aside), aside).page().contains("MESSAGE ACCEPTED!"));

    start();
    ASSERT_TRUE(waitFor([&] { return cgiEmpty() && rowCount() == 4; }, 60000)) << logText().toStdString();
    QStringList expected;
    for (const auto& p : posts)
        expected << QString::fromUtf8(p.recipient) + QLatin1Char('|') + QString::fromUtf8(p.message) + QStringLiteral("\r\n|desk");
    QStringList queued = column(QStringLiteral("SELECT \"user\" || '|' || \"message\" || '|' || \"frm\" FROM \"messages\""));
    queued.sort();
    expected.sort();
    EXPECT_EQ(queued, expected);

    ASSERT_TRUE(waitFor([&] { return !QDir(dbDir() + QStringLiteral("MailOut")).entryList({QStringLiteral("*.msg")}).isEmpty(); }, 30000))
        << logText().toStdString();
    const QStringList notices = QDir(dbDir() + QStringLiteral("MailOut")).entryList({QStringLiteral("*.msg")});
    ASSERT_EQ(notices.size(), 1);
    const QString notice = Cp1252::decodeOutside(readFile(dbDir() + QStringLiteral("MailOut/") + notices[0]));
    EXPECT_TRUE(notice.contains(QString::fromUtf8("zoë: Recipient record not found"))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QString::fromUtf8("Grüße"))) << notice.toStdString();
    EXPECT_EQ(QDir(path(QStringLiteral("Logs/badmsg"))).entryList(QDir::Files).size(), 1);
}

ZL_DB_ENGINES(ZlgWebProcess);

}  // namespace
