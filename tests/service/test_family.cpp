// The real zephlink program: its command line, its start-up guards, and the
// family end to end on both engines with fake modules: bring-up, a killed
// connector started again, the stop through control.zephlink_run and the
// registry's Stop switch; with the real mail server, a stop that waits for
// the mail in its data.
#include "FamilyFixture.h"

#include "support/FixtureModes.h"
#include "shared/process/OsUser.h"
#include "support/UdpCatcher.h"
#include "support/ports/TestPorts.h"

#include <QMap>
#include <QRegularExpression>
#include <QTcpSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

class Family : public FamilyDb {};

TEST_P(Family, CommandLineTable)
{
    const QString unit = path(QStringLiteral("units/zephlink.service"));
    // Long enough not to turn up by chance in the unit's paths.
    const QString kPassword = QStringLiteral("zl-unit-secret-7f3");
    struct Case {
        QStringList args;
        bool unitAfter;     // the unit file exists afterwards
        QString user;       // its User= line, empty for none
        QString logLine;    // a log line written, empty for none
    };
    const QList<Case> cases = {
        {{QStringLiteral("install")}, true, QString(), QString()},
        {{QStringLiteral("uninstall"), QStringLiteral("x")}, false, QString(), QString()},
        {{QStringLiteral("install"), QStringLiteral("nobody"), kPassword, QStringLiteral("words")}, true,
         QStringLiteral("nobody"), QString()},
        {{QStringLiteral("uninstall")}, false, QString(), QString()},
        {{QStringLiteral("install"), QStringLiteral("DOM\\nobody")}, true, QStringLiteral("nobody"), QString()},
        {{QStringLiteral("uninstall")}, false, QString(), QString()},
        {{QStringLiteral("install"), QStringLiteral("zl-no-such-user"), QStringLiteral("pw")}, false, QString(),
         QStringLiteral("Unable to install. No such local account... exiting")},
        {{QStringLiteral("Install")}, false, QString(), QStringLiteral("Invalid commandline option... exiting")},
        {{QStringLiteral("-install")}, false, QString(), QStringLiteral("Invalid commandline option... exiting")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        QFile::remove(path(QStringLiteral("Logs/Zephlink.log")));
        const RunResult r = run(prog + QStringLiteral("zephlink"), c.args, 30000);
        EXPECT_NE(r.err, QByteArray("timed out"));
        EXPECT_EQ(QFileInfo::exists(unit), c.unitAfter);
        const QString text = QString::fromUtf8(readFile(unit));
        if (c.unitAfter) {
            EXPECT_TRUE(text.contains(QStringLiteral("ExecStart=\"") + prog + QStringLiteral("zephlink\"")));
            EXPECT_TRUE(text.contains(QStringLiteral("KillMode=process")));
            EXPECT_TRUE(text.contains(QStringLiteral("TimeoutStopSec=200")));
            EXPECT_EQ(text.contains(QStringLiteral("User=") + c.user + QLatin1Char('\n')), !c.user.isEmpty());
            EXPECT_FALSE(text.contains(kPassword));
        }
        if (!c.logLine.isEmpty()) {
            EXPECT_TRUE(logHas(c.logLine));
        }
        // No verb starts the restart program.
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("zlrestart.marker"))));
    }
}

TEST_P(Family, StartUpGuards)
{
    // A second instance.
    {
        FixtureModes::Folder(path(QStringLiteral("run")));
        const int fd = ::open(path(QStringLiteral("run/Zephlink.lock")).toLocal8Bit().constData(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        const RunResult r = run(prog + QStringLiteral("zephlink"), {}, 20000);
        ::close(fd);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(logHas(QStringLiteral("Another instance of zephlink is already running... exiting")));
        // The terminal hears the reason too, with the lock that is held.
        EXPECT_TRUE(r.err.contains("Zephlink: Another instance of zephlink is already running... exiting (" +
                                   path(QStringLiteral("run/Zephlink.lock")).toUtf8() + ")"))
            << r.err.toStdString();
    }
    // A program folder without the program.
    put(mdlZLRegistry::ProductKey, "Prog_Dir", path(QStringLiteral("elsewhere/")));
    FixtureModes::Folder(path(QStringLiteral("elsewhere")));
    EXPECT_EQ(run(prog + QStringLiteral("zephlink"), {}, 20000).exitCode, 1);
    EXPECT_TRUE(logHas(QStringLiteral("Unable to start. Program or database folder is incorrect... exiting")));
    put(mdlZLRegistry::ProductKey, "Prog_Dir", prog);
    // A home that is not there: nothing can be logged, the terminal is told.
    {
        QProcess p;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("ZEPHLINK_HOME"), path(QStringLiteral("no-such-home")));
        p.setProcessEnvironment(env);
        p.start(prog + QStringLiteral("zephlink"), {});
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(p.readAllStandardError().contains("home folder not found (" + path(QStringLiteral("no-such-home")).toUtf8()));
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("no-such-home"))));
    }
    // No database at all: the restart program is started.
    put(mdlZLRegistry::ProductKey, "DB_Dir", path(QStringLiteral("nodb/")));
    FixtureModes::Folder(path(QStringLiteral("nodb")));
    RunResult noDb = run(prog + QStringLiteral("zephlink"), {}, 20000);
    EXPECT_EQ(noDb.exitCode, 1);
    EXPECT_TRUE(logHas(QStringLiteral("Unable to start. unable to access database file... exiting")));
    EXPECT_TRUE(noDb.err.contains("(" + path(QStringLiteral("nodb/zephlink.mdb")).toUtf8() + ")")) << noDb.err.toStdString();
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(path(QStringLiteral("zlrestart.marker"))); }, 5000));
    put(mdlZLRegistry::ProductKey, "DB_Dir", dbDir());
    // A service mode not started by systemd ends after about 5 s, silently.
    put(mdlZLRegistry::ServicesKey, "Run_Type", QStringLiteral("ZLService"));
    QFile::remove(path(QStringLiteral("Logs/Zephlink.log")));
    QElapsedTimer t;
    t.start();
    const RunResult r = run(prog + QStringLiteral("zephlink"), {}, 20000);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_GE(t.elapsed(), 4500);
    EXPECT_FALSE(logHas(QStringLiteral("Module Started")));
    // A schema of another version: stopped without a restart, the run flag kept.
    put(mdlZLRegistry::ServicesKey, "Run_Type", QStringLiteral("Application"));
    QFile::remove(path(QStringLiteral("zlrestart.marker")));
    exec(QStringLiteral("UPDATE \"settings\" SET \"dbversion\" = 999"));
    exec(QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" = FALSE"));
    EXPECT_EQ(run(prog + QStringLiteral("zephlink"), {}, 20000).exitCode, 1);
    EXPECT_TRUE(logHas(QStringLiteral("Module stopped. Database version conflict")));
    EXPECT_FALSE(flag(QStringLiteral("SELECT \"zephlink_run\" FROM \"control\"")));
    // A wrongly started restart program had its chance (the wait ends when
    // its marker appears).
    waitFor([&] { return QFileInfo::exists(path(QStringLiteral("zlrestart.marker"))); }, 300);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("zlrestart.marker"))));
}

TEST_P(Family, BringUpRestartAndStop)
{
    UdpCatcher monitor;
    ASSERT_TRUE(monitor.ok());
    fake(QStringLiteral("zlconnector3"));
    fake(QStringLiteral("zlgascii"));
    using namespace mdlZLRegistry;
    put(ServicesKey, "Sched_Run", QStringLiteral("false"));
    put(ServicesKey, "Connector3_Run", QStringLiteral("True"));
    put(ServicesKey, "RizEdavi_Run", QStringLiteral("true"));
    put(MonitorKey, "ZLM_Enabled", QStringLiteral("True"));
    put(MonitorKey, "ZLM_Port", QString::number(monitor.port()));
    exec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 2, \"log_to_disk\" = TRUE, \"rizedavi_enabled\" = FALSE"));
    exec(QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" = FALSE, \"rizedavi_run\" = TRUE, \"zephlink_state\" = TRUE"));
    exec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = FALSE"));
    startZephlink();
    ASSERT_TRUE(waitFor([&] { return flag(QStringLiteral("SELECT \"zephlink_run\" FROM \"control\"")); }, 5000));
    const QString state3 = QStringLiteral("SELECT \"state\" FROM \"dialers\" WHERE \"num\" = 3");
    ASSERT_TRUE(waitFor([&] { return flag(state3); }, 20000)) << log().toStdString();
    EXPECT_FALSE(flag(QStringLiteral("SELECT \"rizedavi_run\" FROM \"control\"")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"dialers\" WHERE \"run\" = TRUE")), QStringLiteral("1"));
    EXPECT_TRUE(flag(QStringLiteral("SELECT \"run\" FROM \"dialers\" WHERE \"num\" = 3")));
    ASSERT_TRUE(waitFor([&] { return logHas(QStringLiteral("Connector3 start detected")); }, 5000));
    EXPECT_TRUE(logHas(QStringLiteral("Module Started (v")));
    EXPECT_TRUE(logHas(QStringLiteral("Asking Connector3 module to start")));
    const QList<TestSignal::Process> connector3 = ourRunning(QStringLiteral("zlconnector3"));
    ASSERT_EQ(connector3.size(), 1);
    const QList<qint64> first = {connector3[0].pid};

    // Killed: seen stopped, asked again a pass later, running again.
    ASSERT_TRUE(TestSignal::Send(connector3[0], SIGKILL));
    ASSERT_TRUE(waitFor([&] { return logHas(QStringLiteral("Connector3 stop detected")); }, 10000));
    ASSERT_TRUE(waitFor([&] { return logCount(QStringLiteral("Asking Connector3 module to start")) == 2; }, 10000));
    ASSERT_TRUE(waitFor([&] {
        const QList<qint64> now = ourProcesses(QStringLiteral("zlconnector3"));
        return now.size() == 1 && now[0] != first[0] && flag(state3);
    }, 15000));
    EXPECT_TRUE(QString::fromUtf8(readFile(path(QStringLiteral("fakemodule.calls")))).contains(QStringLiteral("zlconnector3")));
    EXPECT_FALSE(QString::fromUtf8(readFile(path(QStringLiteral("fakemodule.calls")))).contains(QStringLiteral("zlgascii")));
    // The sign of life, every main pass.
    const QList<QByteArray> got = monitor.take(2, 8000);
    const QRegularExpression running(QStringLiteral(R"(^Zephlink\|[^|]+\|running\|\r$)"));
    int beats = 0;
    for (const QByteArray& d : got)
        beats += running.match(QString::fromLatin1(d)).hasMatch() ? 1 : 0;
    EXPECT_GE(beats, 2);

    // The stop.
    exec(QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" = FALSE"));
    ASSERT_TRUE(zephlink->waitForFinished(30000));
    EXPECT_TRUE(waitFor([&] { return ourProcesses(QStringLiteral("zlconnector3")).isEmpty(); }, 10000));
    EXPECT_TRUE(logHas(QStringLiteral("Asking Connector3 service to stop")));
    EXPECT_TRUE(logHas(QStringLiteral("Module Stopped")));
    EXPECT_FALSE(flag(QStringLiteral("SELECT \"run\" FROM \"dialers\" WHERE \"num\" = 3")));
    EXPECT_FALSE(flag(state3));
    // Sched_Run off: the service's own state flag is left as it was.
    EXPECT_TRUE(flag(QStringLiteral("SELECT \"zephlink_state\" FROM \"control\"")));
    bool stopped = false;
    for (const QByteArray& d : monitor.take(0, 500))
        stopped = stopped || QString::fromLatin1(d).contains(QStringLiteral("|stopped|"));
    EXPECT_TRUE(stopped);
}

// The family in the "Application" run mode is a desktop start: the
// scheduler it starts keeps the session's input method, scale and language;
// started by root, no theme, no desktop session of the user's and no base
// folder; never the session manager or the toolkit's plugin path, and HOME
// the account's own whatever the caller's said. zephlink itself looks for
// no plugin where the caller's QT_PLUGIN_PATH says.
TEST_P(Family, AnApplicationModeChildKeepsTheDesktopSessionsNames)
{
    fake(QStringLiteral("zlsched"));
    using namespace mdlZLRegistry;
    put(ServicesKey, "Sched_Run", QStringLiteral("True"));
    const QString theirs = path(QStringLiteral("theirs"));
    ASSERT_TRUE(FixtureModes::Folder(theirs, 0755));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 4242, 4242), 0);
    }
    const QList<std::pair<QByteArray, QByteArray>> kept{
        {"QT_IM_MODULE", "xim"}, {"XMODIFIERS", "@im=none"}, {"QT_SCALE_FACTOR", "1"}, {"LANGUAGE", "de:en"},
        {"GTK_IM_MODULE", "xim"}, {"GDK_SCALE", "1"}};
    const QList<std::pair<QByteArray, QByteArray>> userOnly{
        {"GTK_THEME", "Adwaita"}, {"XDG_CURRENT_DESKTOP", "GNOME"}, {"DESKTOP_SESSION", "gnome"}};
    const QList<std::pair<QByteArray, QByteArray>> never{
        {"SESSION_MANAGER", "local/host:@/tmp/.ICE-unix/1"}, {"QT_PLUGIN_PATH", QFile::encodeName(theirs)},
        {"GTK_MODULES", "gail"}, {"XDG_DATA_DIRS", QFile::encodeName(theirs)}};
    zephlink = std::make_unique<QProcess>();
    QProcessEnvironment env = environment();
    env.remove(QStringLiteral("INVOCATION_ID"));
    for (const auto& list : {kept, userOnly, never})
        for (const auto& [name, value] : list)
            env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    if (root)
        env.insert(QStringLiteral("HOME"), theirs);
    // The toolkit names each plugin folder it looks in: the one the caller
    // named is never among them.
    ASSERT_TRUE(FixtureModes::Folder(theirs + QStringLiteral("/sqldrivers"), 0755));
    env.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));
    zephlink->setProcessEnvironment(env);
    zephlink->start(prog + QStringLiteral("zephlink"), {});
    ASSERT_TRUE(zephlink->waitForStarted(5000));
    QMap<QByteArray, QByteArray> got;
    ASSERT_TRUE(waitFor([&] {
        const QList<qint64> sched = ourProcesses(QStringLiteral("zlsched"));
        if (sched.size() != 1)
            return false;
        // Read once the exec is done: a copy between fork and exec has
        // zephlink's own.
        if (ProgramProcesses::ProgramOf(sched[0]) != prog + QStringLiteral("zlsched"))
            return false;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(sched[0]));
        if (!environ.open(QIODevice::ReadOnly))
            return false;
        got.clear();
        for (const QByteArray& entry : environ.readAll().split('\0'))
            if (const qsizetype eq = entry.indexOf('='); eq > 0)
                got.insert(entry.left(eq), entry.mid(eq + 1));
        return got.contains("ZEPHLINK_HOME");
    }, 20000)) << log().toStdString();
    for (const auto& [name, value] : kept)
        EXPECT_EQ(got.value(name), value) << name.constData();
    for (const auto& [name, value] : userOnly)
        EXPECT_EQ(got.contains(name), !root) << name.constData();
    for (const auto& [name, value] : never)
        EXPECT_FALSE(got.contains(name)) << name.constData();
    if (root) {
        EXPECT_EQ(QString::fromLocal8Bit(got.value("HOME")), mdlZLCommon::OsUserHome());
    }
    exec(QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" = FALSE"));
    EXPECT_TRUE(zephlink->waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(zephlink->readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("/sqldrivers"))) << err.toStdString();
    EXPECT_FALSE(err.contains(theirs)) << err.toStdString();
}

TEST_P(Family, StopSwitchAndSigtermEndTheFamily)
{
    fake(QStringLiteral("zlconnector3"));
    // The start-up batch file, run at every start.
    writeFile(prog + QStringLiteral("auxstart.sh"), "echo ran >> \"$ZEPHLINK_HOME/aux.marker\"\n");
    using namespace mdlZLRegistry;
    put(ServicesKey, "Connector3_Run", QStringLiteral("TRUE"));
    exec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 2, \"log_to_disk\" = TRUE"));
    for (const QString& how : {QStringLiteral("switch"), QStringLiteral("sigterm")}) {
        SCOPED_TRACE(how.toStdString());
        put(ServicesKey, "Stop", QStringLiteral("false"));
        QFile::remove(path(QStringLiteral("Logs/Zephlink.log")));
        startZephlink();
        ASSERT_TRUE(waitFor([&] { return flag(QStringLiteral("SELECT \"state\" FROM \"dialers\" WHERE \"num\" = 3")); }, 20000))
            << log().toStdString();
        if (how == QLatin1String("switch"))
            put(ServicesKey, "Stop", QStringLiteral("TRUE"));
        else
            zephlink->terminate();
        ASSERT_TRUE(zephlink->waitForFinished(30000));
        EXPECT_TRUE(waitFor([&] { return ourProcesses(QStringLiteral("zlconnector3")).isEmpty(); }, 10000));
        EXPECT_TRUE(logHas(QStringLiteral("Module Stopped")));
        EXPECT_FALSE(flag(QStringLiteral("SELECT \"zephlink_run\" FROM \"control\"")));
        zephlink.reset();
    }
    EXPECT_EQ(readFile(path(QStringLiteral("aux.marker"))), QByteArray("ran\nran\n"));
    // The module marks of every start.
    for (const char* name : {"ZLGAscii", "ZLSched", "ZLConnector1", "ZLConnector16"})
        EXPECT_EQ(QueryValueLM(ProductKey, QLatin1String(name)), QStringLiteral("1")) << name;
}

TEST_P(Family, StartedBySystemdInZLServiceRunsAndStopsOnSigterm)
{
    fake(QStringLiteral("zlconnector3"));
    using namespace mdlZLRegistry;
    put(ServicesKey, "Run_Type", QStringLiteral("ZLService"));
    put(ServicesKey, "Connector3_Run", QStringLiteral("True"));
    exec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 2, \"log_to_disk\" = TRUE"));
    exec(QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" = FALSE"));
    zephlink = std::make_unique<QProcess>();
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("INVOCATION_ID"), QStringLiteral("0123456789abcdef"));
    zephlink->setProcessEnvironment(env);
    zephlink->start(prog + QStringLiteral("zephlink"), {});
    ASSERT_TRUE(zephlink->waitForStarted(5000));
    // The Start event ran the start: the run flag, and the module as a plain process.
    ASSERT_TRUE(waitFor([&] { return flag(QStringLiteral("SELECT \"zephlink_run\" FROM \"control\"")); }, 5000));
    ASSERT_TRUE(waitFor([&] { return flag(QStringLiteral("SELECT \"state\" FROM \"dialers\" WHERE \"num\" = 3")); }, 20000))
        << log().toStdString();
    EXPECT_TRUE(logHas(QStringLiteral("Asking Connector3 module to start")));
    zephlink->terminate();  // systemd's stop
    ASSERT_TRUE(zephlink->waitForFinished(30000));
    EXPECT_TRUE(logHas(QStringLiteral("Asking Connector3 service to stop")));
    EXPECT_TRUE(logHas(QStringLiteral("Module Stopped")));
    EXPECT_TRUE(waitFor([&] { return ourProcesses(QStringLiteral("zlconnector3")).isEmpty(); }, 10000));
}

// A client that begins a mail, says READY with half of its data sent, and
// sends the rest and the end when a line comes on its input.
const char* const HeldMail = R"(
import smtplib, sys
s = smtplib.SMTP('127.0.0.1', int(sys.argv[1]), timeout=90)
s.ehlo('client.test')
s.mail('<sender@ext.test>')
s.rcpt('<ops@example.test>')
s.putcmd('DATA')
s.getreply()
s.sock.sendall(b'Subject: held\r\n\r\nfirst half\r\n')
print('READY', flush=True)
sys.stdin.readline()
s.sock.sendall(b'second half\r\n.\r\n')
print('REPLY', *s.getreply(), flush=True)
)";

// The stop, by SIGTERM and by the run flag, with a mail in its data: the
// mail server takes the mail's end and answers 250, and zephlink ends only
// after it; the family started next serves SMTP at once (the stopped one's
// server no longer counts as running). Each round's new family is the next
// round's.
TEST_P(Family, TheStopWaitsForTheMailServerSoTheNextFamilyServesAtOnce)
{
    fake(QStringLiteral("zlgmail"));
    copy(binDir() + QStringLiteral("/zlmailserver"), QStringLiteral("zlmailserver"));
    for (const char* sub : {"MailIn", "MailOut", "MailBoxes"})
        FixtureModes::Folder(dbDir() + QLatin1String(sub));
    using namespace mdlZLRegistry;
    const quint16 smtpPort = ZlTestPorts::FreePort();
    put(ServicesKey, "RovErid_Run", QStringLiteral("true"));
    SetValue(ProductKey, QStringLiteral("SMTP_Port"), VbValue(qint32(smtpPort)), REG_DWORD);
    SetValue(ProductKey, QStringLiteral("POP_Port"), VbValue(qint32(0)), REG_DWORD);
    SetValue(ProductKey, QStringLiteral("SMTP_Delivery_Port"), VbValue(qint32(0)), REG_DWORD);
    SetValue(ProductKey, QStringLiteral("POP_Collection_Port"), VbValue(qint32(0)), REG_DWORD);
    exec(QStringLiteral("UPDATE \"settings\" SET \"domain\" = 'example.test', \"roverid_enabled\" = TRUE, "
                        "\"postmaster\" = '', \"dns1\" = '0.0.0.0', \"dns2\" = '0.0.0.0', \"log_level\" = 2, "
                        "\"log_to_disk\" = TRUE"));
    // One mail server of this family, and it greets.
    const auto smtpServed = [&] {
        if (ourProcesses(QStringLiteral("zlmailserver")).size() != 1)
            return false;
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), smtpPort);
        if (!s.waitForConnected(500))
            return false;
        QByteArray greeting;
        while (!greeting.contains('\n') && s.waitForReadyRead(2000))
            greeting += s.readAll();
        s.write("QUIT\r\n");
        s.waitForBytesWritten(1000);
        return greeting.startsWith("220 ");
    };
    startZephlink();
    ASSERT_TRUE(waitFor(smtpServed, 60000)) << log().toStdString();
    for (const bool sigterm : {true, false}) {
        SCOPED_TRACE(sigterm ? "SIGTERM" : "the run flag");
        const QStringList filedBefore = QDir(dbDir() + QStringLiteral("MailIn")).entryList(QDir::Files);
        QProcess client;
        client.start(QStringLiteral("python3"), {QStringLiteral("-c"), QLatin1String(HeldMail), QString::number(smtpPort)});
        ASSERT_TRUE(waitFor([&] { client.waitForReadyRead(20); return client.peek(1 << 16).contains("READY\n"); }, 30000))
            << client.readAllStandardError().toStdString();
        if (sigterm)
            zephlink->terminate();
        else
            exec(QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" = FALSE"));
        // The stop has reached both: the listener is closed, the mail input
        // has ended. Only the mail's open data holds the mail server now,
        // and zephlink with it.
        ASSERT_TRUE(waitFor([&] { return !ZlTestPorts::Listening(smtpPort); }, 30000)) << log().toStdString();
        ASSERT_TRUE(waitFor([&] { return ourProcesses(QStringLiteral("zlgmail")).isEmpty(); }, 30000));
        EXPECT_FALSE(zephlink->waitForFinished(3000)) << "zephlink ended while the mail server read a mail";
        client.write("go\n");
        ASSERT_TRUE(client.waitForFinished(30000));
        EXPECT_TRUE(client.readAllStandardOutput().contains("REPLY 250 b'Message Accepted'"));
        EXPECT_EQ(QDir(dbDir() + QStringLiteral("MailIn")).entryList(QDir::Files).size(), filedBefore.size() + 1);
        ASSERT_TRUE(zephlink->state() == QProcess::NotRunning || zephlink->waitForFinished(30000)) << log().toStdString();
        EXPECT_EQ(zephlink->exitCode(), 0);
        EXPECT_TRUE(ourProcesses(QStringLiteral("zlmailserver")).isEmpty()) << "zephlink ended before the mail server";
        EXPECT_TRUE(logHas(QStringLiteral("Module Stopped")));

        // The next family, started at once, has its own mail server up
        // within its first passes.
        QFile::remove(path(QStringLiteral("Logs/Zephlink.log")));
        startZephlink();
        EXPECT_TRUE(waitFor(smtpServed)) << log().toStdString();
        ASSERT_TRUE(waitFor(smtpServed, 60000)) << log().toStdString();
    }
}

ZL_DB_ENGINES(Family);

}  // namespace
