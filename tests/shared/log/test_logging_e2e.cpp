// The log module end to end: the registry set with zlreg, a real zldiag
// process logging, failing and halting, loopback catchers for the monitor,
// the log files on disk, trigger commands and the database-login watcher.
#include "support/TrustedFolder.h"
#include "support/UdpCatcher.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include "shared/forms/WindowMessages.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The time is optional, so 2024-03-01 matches as well as 2024-03-01 09:05:00. The pattern has no
// anchors of its own; the tests insert it into larger ones with arg().
const QString kDt = QStringLiteral(R"(\d{4}-\d\d-\d\d( \d\d:\d\d:\d\d)?)");
const QString kProduct = QStringLiteral("HKLM\\SOFTWARE\\Tessarin\\Zephlink");
const QString kServices = QStringLiteral("HKLM\\SOFTWARE\\Tessarin\\Zephlink\\Services");
const QString kMonitor = QStringLiteral("HKLM\\SOFTWARE\\Tessarin\\Zephlink\\Monitor");

// Settings are written by one process and read by another, so a test must make its reg() calls
// before it starts zldiag. The child processes meet the test only through what lies under home(),
// the UDP catchers, window messages and their own output.
class LoggingEndToEnd : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        // These two values have to agree with the paths the tests use themselves: logFile() reads
        // below Logs/, and the trigger tests write their rules to Database/LogMonitorInfo.txt.
        reg(kProduct, QStringLiteral("DB_Dir"), home() + QStringLiteral("/Database/"));
        reg(kProduct, QStringLiteral("Log_Dir"), home() + QStringLiteral("/Logs/"));
    }
    // Stores one REG_SZ value by running zlreg. A failed ASSERT_EQ returns from this helper only,
    // so the failure is recorded while the calling test carries on.
    void reg(const QString& key, const QString& name, const QString& value)
    {
        const RunResult r = run(QStringLiteral("zlreg"), {QStringLiteral("set"), key, name, QStringLiteral("REG_SZ"), value});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    // The monitor on P at 127.0.0.1 and at 127.0.0.2 (target 1).
    void monitorOn()
    {
        local = std::make_unique<UdpCatcher>();
        ASSERT_TRUE(local->ok());
        extra = std::make_unique<UdpCatcher>(QStringLiteral("127.0.0.2"), local->port());
        ASSERT_TRUE(extra->ok());
        reg(kMonitor, QStringLiteral("ZLM_Enabled"), QStringLiteral("True"));
        reg(kMonitor, QStringLiteral("ZLM_Port"), QString::number(local->port()));
        reg(kMonitor, QStringLiteral("ZLM_IP1"), QStringLiteral("127.0.0.2"));
    }
    RunResult zldiag(const QStringList& args)
    {
        QStringList a = args;
        return run(QStringLiteral("zldiag"), a, 60000);
    }
    // Latin-1 turns each byte into exactly one character, so carriage returns and odd bytes reach
    // the comparisons unchanged.
    QString logFile(const QString& name) { return QString::fromLatin1(readFile(path(QStringLiteral("Logs/") + name))); }

    // Runs zldiag while this process keeps its event loop going, so that a
    // window of the test can answer it.
    RunResult zldiagWithEvents(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = environment();
        // Goes into the copy handed to the child; the environment of the test process itself stays
        // as it was.
        env.insert(QStringLiteral("ZL_FAST_PAUSE"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        QEventLoop loop;
        // Connected before start() so that no signal is missed. QProcess does not emit finished
        // when a program fails to start, so without errorOccurred such a run would sit out the
        // whole minute.
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        p.start(program(QStringLiteral("zldiag")), args);
        loop.exec();
        RunResult r;
        // Still running here means the timer ended the loop. The child is killed and waited for
        // before p goes out of scope, and the error text tells this case from a halt.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
            r.err = "timed out";
            return r;
        }
        // exitCode() means nothing after a crash, so a crash is reported as -1.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    std::unique_ptr<UdpCatcher> local;
    std::unique_ptr<UdpCatcher> extra;
};

// One call with three destinations has to leave two datagrams at each catcher and one line in each
// of two files: one copy under the module's own name, one under Zephlink.
TEST_F(LoggingEndToEnd, OneCallToMonitorDiskAndMessage)
{
    monitorOn();
    const RunResult r = zldiag({QStringLiteral("log"), QStringLiteral("--module"), QStringLiteral("ZLSched"),
                                QStringLiteral("--level"), QStringLiteral("general"), QStringLiteral("--dest"),
                                QStringLiteral("monitor/disk/message"), QStringLiteral("--event"),
                                QStringLiteral("general"), QStringLiteral("--text"), QStringLiteral("a|b\r\n")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The bar separates the fields and \r ends the datagram, so in the text both must appear as
    // decimal codes: "a|b\r\n" arrives as a<124>b<13><10>.
    const QRegularExpression own(QStringLiteral("^ZLSched\\|%1\\|general\\|a<124>b<13><10>\\r$").arg(kDt));
    const QRegularExpression msg(QStringLiteral("^Zephlink\\|%1\\|general\\|a<124>b<13><10>\\r$").arg(kDt));
    for (UdpCatcher* c : {local.get(), extra.get()}) {
        // The order counts: the monitor copy comes first, the message copy second.
        const QList<QByteArray> got = c->take(2);
        ASSERT_EQ(got.size(), 2);
        EXPECT_TRUE(own.match(QString::fromLatin1(got[0])).hasMatch()) << got[0].toStdString();
        EXPECT_TRUE(msg.match(QString::fromLatin1(got[1])).hasMatch()) << got[1].toStdString();
    }
    // Without the multiline option ^ and $ span the whole text, so this also shows that the file
    // holds this line and no second one.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1  a<124>b<13><10>\\r\\n$").arg(kDt))
                    .match(logFile(QStringLiteral("ZLSched.log")))
                    .hasMatch())
        << logFile(QStringLiteral("ZLSched.log")).toStdString();
    // The shared file names the module in front of the text, which the Zephlink datagram above
    // does not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1  ZLSched a<124>b<13><10>\\r\\n$").arg(kDt))
                    .match(logFile(QStringLiteral("Zephlink.log")))
                    .hasMatch())
        << logFile(QStringLiteral("Zephlink.log")).toStdString();

    // A detail line at log level 1: nothing anywhere.
    QFile::remove(path(QStringLiteral("Logs/ZLSched.log")));
    QFile::remove(path(QStringLiteral("Logs/Zephlink.log")));
    const RunResult d = zldiag({QStringLiteral("log"), QStringLiteral("--module"), QStringLiteral("ZLSched"),
                                QStringLiteral("--level"), QStringLiteral("detail"), QStringLiteral("--log-level"),
                                QStringLiteral("1"), QStringLiteral("--dest"), QStringLiteral("monitor/disk/message"),
                                QStringLiteral("--event"), QStringLiteral("general"), QStringLiteral("--text"),
                                QStringLiteral("x")});
    ASSERT_EQ(d.exitCode, 0);
    // take() still counts the two datagrams of the first call. Asking for three and getting two
    // after the short wait therefore means that the detail line added none.
    EXPECT_EQ(local->take(3, 300).size(), 2);
    EXPECT_EQ(extra->take(3, 300).size(), 2);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Logs/ZLSched.log"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Logs/Zephlink.log"))));
}

// A lock error is retried quietly: twelve failures leave one warning and one halt line, not twelve
// lines. Twenty are asked for, so it is the halt and not the count that ends the run.
TEST_F(LoggingEndToEnd, PersistentLockHaltsOnCallTwelve)
{
    monitorOn();
    reg(kServices, QStringLiteral("Run_Type"), QStringLiteral("Application"));
    const RunResult r = zldiagWithEvents(
        {QStringLiteral("error"), QStringLiteral("--module"), QStringLiteral("ZLConnector3"), QStringLiteral("--number"),
         QStringLiteral("3260"), QStringLiteral("--description"), QStringLiteral("Could not update; currently locked"),
         QStringLiteral("--procedure"), QStringLiteral("GetNextMessage"), QStringLiteral("--times"),
         QStringLiteral("20")});
    EXPECT_NE(r.exitCode, 0);
    // The number is printed before the call that halts, so 12 must appear and 13 must not.
    EXPECT_TRUE(r.out.contains("failure 12\n")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("failure 13"));
    // The two leading spaces belong to the layout of the file, where they follow the date. The
    // datagrams lack them, hence mid(2) further down.
    const QString warn = QStringLiteral("  Warning. Unable to access database: Procedure: GetNextMessage. Retrying...");
    const QString halt = QStringLiteral(
        "  Program Halted. Database error: 3260 Could not update; currently locked in Procedure: GetNextMessage");
    const QStringList lines = logFile(QStringLiteral("ZLConnector3.log")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << logFile(QStringLiteral("ZLConnector3.log")).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1").arg(kDt)).match(lines[0]).hasMatch());
    EXPECT_TRUE(lines[0].endsWith(warn));
    EXPECT_TRUE(lines[1].endsWith(halt));
    for (UdpCatcher* c : {local.get(), extra.get()}) {
        const QList<QByteArray> got = c->take(3);
        ASSERT_EQ(got.size(), 3);
        // The texts contain full stops, which escape() keeps literal. The two-argument arg() fills
        // both markers in one pass, so nothing in the inserted texts is taken for a marker.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^ZLConnector3\\|%1\\|general\\|%2\\r$")
                                           .arg(kDt, QRegularExpression::escape(warn.mid(2))))
                        .match(QString::fromLatin1(got[0]))
                        .hasMatch())
            << got[0].toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^ZLConnector3\\|%1\\|general\\|%2\\r$")
                                           .arg(kDt, QRegularExpression::escape(halt.mid(2))))
                        .match(QString::fromLatin1(got[1]))
                        .hasMatch())
            << got[1].toStdString();
        // The halt is followed by a stopped event with an empty text, and it has to be the last of
        // the three.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^ZLConnector3\\|%1\\|stopped\\|\\r$").arg(kDt))
                        .match(QString::fromLatin1(got[2]))
                        .hasMatch())
            << got[2].toStdString();
    }
}

TEST_F(LoggingEndToEnd, ServiceProgramHaltRestartsAndClosesTheWatcher)
{
    const QString marker = path(QStringLiteral("restarted"));
    // Takes the place of the restart program in the folder that Prog_Dir names below. It writes
    // its argument count to the marker, so the "0" checked later means it was started without
    // arguments.
    writeFile(path(QStringLiteral("prog/zlrestart")), QStringLiteral("#!/bin/sh\necho \"$#\" > '%1'\n").arg(marker).toUtf8());
    QFile::setPermissions(path(QStringLiteral("prog/zlrestart")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    reg(kProduct, QStringLiteral("Prog_Dir"), path(QStringLiteral("prog/")));
    reg(kServices, QStringLiteral("Run_Type"), QStringLiteral("Application"));

    // Declared before the watcher, whose callback writes to it, so that it is destroyed after it.
    QList<quint32> messages;
    WindowEndpoint watcher(QStringLiteral("ZL DB Monitor"), [&](quint32 m, quint32, const QByteArray&) {
        messages << m;
        return 0u;
    });
    // Must listen before zldiag starts, or the halt finds no window to send to. The callback runs
    // from this process's event loop, which is why zldiagWithEvents is used.
    ASSERT_TRUE(watcher.listen());

    const RunResult r = zldiagWithEvents(
        {QStringLiteral("error"), QStringLiteral("--module"), QStringLiteral("Zephlink"), QStringLiteral("--number"),
         QStringLiteral("3000"), QStringLiteral("--description"), QStringLiteral("Reserved error"),
         QStringLiteral("--procedure"), QStringLiteral("OpenDb"), QStringLiteral("--times"), QStringLiteral("5")});
    EXPECT_NE(r.exitCode, 0);
    // Error 3000 halts on the first failure, where 3260 above lasted until the twelfth; the other
    // four of the five calls are never reached.
    EXPECT_TRUE(r.out.contains("failure 1\n"));
    EXPECT_FALSE(r.out.contains("failure 2"));
    EXPECT_EQ(messages, QList<quint32>{16});
    // Started detached; its one write is the whole line.
    waitFor([&] { return !readFile(marker).isEmpty(); });
    EXPECT_EQ(readFile(marker), QByteArray("0\n"));
    EXPECT_TRUE(logFile(QStringLiteral("Zephlink.log"))
                    .endsWith(QStringLiteral("  Program Halted. Database error: 3000 Reserved error in Procedure: OpenDb\r\n")));
}

TEST_F(LoggingEndToEnd, TriggersRunWithoutAShell)
{
    const QString t = home();
    // A command outside the program folder runs only from a folder nobody
    // but root (or the service) may write, all the way from "/".
    const auto trusted = TrustedFolder::Make();
    if (!trusted)
        GTEST_SKIP() << "no folder whose way nobody else may write";
    const QString argc = trusted->path() + QStringLiteral("/argc.sh");
    // Records how many arguments arrived and the first of them. arg() replaces each %1 and leaves
    // %s alone, since its markers need a digit.
    writeFile(argc, QStringLiteral("#!/bin/sh\nprintf '%s\\n%s\\n' \"$#\" \"$1\" > '%1/args.part' && mv '%1/args.part' '%1/args'\n").arg(t).toUtf8());
    QFile::setPermissions(argc, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString rulesFile = path(QStringLiteral("Database/LogMonitorInfo.txt"));
    // Each rule holds a module, a text to look for, a command and a flag. %Module% and %Message%
    // pass through arg() untouched and are filled in by the program: one inside a file name, one
    // as an argument.
    writeFile(rulesFile, QStringLiteral("ZLSched,carrier failed,/usr/bin/touch %1/fired-%Module%,True\r\n"
                                        "ZLSched,carrier failed,%2 %Message%,True\r\n")
                             .arg(t, argc)
                             .toUtf8());
    // Contains the text both rules look for, plus a semicolon, a command substitution and quotes.
    // A shell would act on these and create pwned or pwned2.
    const QString text = QStringLiteral("carrier failed; touch %1/pwned $(touch %1/pwned2) \"q\"").arg(t);
    // The text stays the same in each call, so only the module and the event decide whether a rule
    // fires.
    auto logAs = [&](const QString& module, const QString& event) {
        const RunResult r = zldiag({QStringLiteral("log"), QStringLiteral("--module"), module, QStringLiteral("--level"),
                                    QStringLiteral("general"), QStringLiteral("--dest"), QStringLiteral("disk"),
                                    QStringLiteral("--event"), event, QStringLiteral("--text"), text});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    };
    // Neither another module nor a heartbeat fires anything.
    logAs(QStringLiteral("ZLGAscii"), QStringLiteral("general"));
    logAs(QStringLiteral("ZLSched"), QStringLiteral("running"));
    // Detached commands may still come: the check gives them their chance
    // and ends as soon as a file appears.
    const auto fired = [&] { return QDir(t).entryList({QStringLiteral("fired-*"), QStringLiteral("args")}); };
    waitFor([&] { return !fired().isEmpty(); }, 300);
    EXPECT_TRUE(fired().isEmpty());

    logAs(QStringLiteral("ZLSched"), QStringLiteral("general"));
    const QString args = t + QStringLiteral("/args");
    // The script's file appears whole (written aside, then renamed).
    waitFor([&] { return QFileInfo::exists(args) && QFileInfo::exists(t + QStringLiteral("/fired-ZLSched")); }, 20000);
    EXPECT_TRUE(QFileInfo::exists(t + QStringLiteral("/fired-ZLSched")));
    // The message must arrive as a single argument in spite of its blanks, with the semicolon and
    // $( ) intact; only the double quotes are dropped.
    QString expected = text;
    expected.remove(QLatin1Char('"'));
    EXPECT_EQ(QString::fromUtf8(readFile(args)), QStringLiteral("1\n") + expected + QLatin1Char('\n'));
    waitFor([&] { return QFileInfo::exists(t + QStringLiteral("/pwned")) || QFileInfo::exists(t + QStringLiteral("/pwned2")); },
            200);
    EXPECT_FALSE(QFileInfo::exists(t + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFileInfo::exists(t + QStringLiteral("/pwned2")));
}

// A folder of the system's path that others may write (here /usr/local/sbin,
// another folder mounted over it in a mount namespace of the run's own, so
// that nothing of the machine changes) is left out: a trigger's bare name
// found only there starts nothing, and the program says which folder and
// why, once however many names it looks up, in its log and on standard
// error.
TEST_F(LoggingEndToEnd, AFolderLeftOutOfTheSystemsPathIsSaidOnce)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a mount namespace needs root";
    const QString open = path(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(open));
    // The mode given at creation is cut by the umask, so the folder is opened to everyone
    // explicitly.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    const QString ran = path(QStringLiteral("probe-ran"));
    const QString probe = open + QStringLiteral("/zlprobe");
    writeFile(probe, QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(ran).toUtf8());
    ASSERT_EQ(::chmod(QFile::encodeName(probe).constData(), 0755), 0);
    const QString touched = path(QStringLiteral("touched"));
    const QString rulesFile = path(QStringLiteral("Database/LogMonitorInfo.txt"));
    // touch is the counterpart to zlprobe: it shows that triggers do run here, and it makes a
    // second name to look up, without which "once" would prove little.
    writeFile(rulesFile, QStringLiteral("ZLSched,carrier failed,zlprobe,True\r\nZLSched,carrier failed,touch %1,True\r\n")
                             .arg(touched)
                             .toUtf8());
    ASSERT_EQ(::chmod(QFile::encodeName(rulesFile).constData(), 0640), 0);
    QProcess p;
    p.setProcessEnvironment(environment());
    const QStringList log{QStringLiteral("log"),     QStringLiteral("--module"), QStringLiteral("ZLSched"),
                          QStringLiteral("--level"), QStringLiteral("general"),  QStringLiteral("--dest"),
                          QStringLiteral("disk"),    QStringLiteral("--event"),  QStringLiteral("general"),
                          QStringLiteral("--text"),  QStringLiteral("carrier failed")};
    // The shell takes "sh" as $0 and the open folder as $1. After the shift "$@" is zldiag with
    // its arguments, and exec puts it in the shell's place, so the exit code read below is
    // zldiag's own.
    p.start(QStringLiteral("/usr/bin/unshare"),
            QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                        QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                        QStringLiteral("mount --bind \"$1\" /usr/local/sbin && shift && exec \"$@\""), QStringLiteral("sh"),
                        open, program(QStringLiteral("zldiag"))} +
                log);
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray err = p.readAllStandardError();
    // If the mount is refused, the && chain stops before zldiag starts, and the complaint on
    // standard error names mount.
    if (p.exitCode() != 0 && err.contains("mount"))
        GTEST_SKIP() << "no mount namespace here: " << err.toStdString();
    ASSERT_EQ(p.exitCode(), 0) << err.toStdString();
    // Waiting for touch first makes the short wait after it meaningful: the zlprobe rule stands
    // earlier in the file.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(touched); }, 20000));
    EXPECT_FALSE(waitFor([&] { return QFileInfo::exists(ran); }, 300));
    // A bind mount shows the owner and mode of the folder mounted, hence root and 0777 for
    // /usr/local/sbin.
    const QString line = QStringLiteral("Folder is writable by its group or others - not used: /usr/local/sbin (owner "
                                        "root, mode 0777; fix: the family finds no program in it by name; to have it "
                                        "searched, make it and every folder above it root's, that neither group nor "
                                        "others may write)");
    EXPECT_EQ(logFile(QStringLiteral("ZLSched.log")).count(line), 1) << logFile(QStringLiteral("ZLSched.log")).toStdString();
    EXPECT_EQ(QString::fromLocal8Bit(err).count(line), 1) << err.toStdString();
}

TEST_F(LoggingEndToEnd, SettingAndScramble)
{
    reg(kMonitor, QStringLiteral("ZLM_IP2"), QStringLiteral("10.1.2.3"));
    // The setting is asked for as ZLMonitor_IP2 but stored as ZLM_IP2, so this covers the mapping
    // between the two names as well.
    const RunResult s = zldiag({QStringLiteral("setting"), QStringLiteral("ZLMonitor_IP2")});
    EXPECT_EQ(s.exitCode, 0);
    EXPECT_EQ(s.out.trimmed(), QByteArray("10.1.2.3"));
    const RunResult sc = zldiag({QStringLiteral("scramble"), QStringLiteral("abc")});
    // Both directions are held to the same literal. A change to the two that still round-trips
    // would fail here.
    EXPECT_EQ(sc.out.trimmed(), QByteArray("198070134"));
    const RunResult un = zldiag({QStringLiteral("unscramble"), QStringLiteral("198070134")});
    EXPECT_EQ(un.out.trimmed(), QByteArray("abc"));
    const RunResult d = zldiag({QStringLiteral("dates")});
    EXPECT_EQ(d.exitCode, 0);
    // The multiline option lets ^ and $ match at any line of the output, so other lines may stand
    // around this one.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^now %1$").arg(kDt), QRegularExpression::MultilineOption)
                    .match(QString::fromUtf8(d.out))
                    .hasMatch())
        << d.out.toStdString();
}

}  // namespace
