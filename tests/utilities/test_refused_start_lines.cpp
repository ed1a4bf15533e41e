// Where a refused start says why. A module that zephlink starts outside
// service mode into a home whose folder it checks is open to its group:
// its line reaches the module's own log, zephlink's log and standard error,
// and the monitor's datagram of that module, once per start. A home whose
// folders fail one after another (the home itself among them) has every
// failing folder named once in one run, by the programs and by zlsetup.
#include "support/FixtureModes.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUdpSocket>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class RefusedStartLines : public ZlTest {
protected:
    void TearDown() override
    {
        if (zephlink_.state() != QProcess::NotRunning) {
            zephlink_.kill();
            zephlink_.waitForFinished(5000);
        }
        ZlTest::TearDown();
    }
    QProcessEnvironment envOf(const QString& home) const
    {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("ZEPHLINK_HOME"), home);
        return env;
    }
    // zlsetup's home, with only the modules of the case switched on.
    void prepare(const QString& home, const QStringList& servicesOn, const QString& sql, quint16 monitorPort)
    {
        const QProcessEnvironment env = envOf(home);
        ASSERT_EQ(runIn(env, QStringLiteral("zlsetup"), {}).code, 0);
        const QString services = QStringLiteral("HKLM\\SOFTWARE\\Tessarin\\Zephlink\\Services");
        QStringList off{QStringLiteral("Sched_Run"), QStringLiteral("RizEdavi_Run"), QStringLiteral("RovErid_Run")};
        for (int n = 1; n <= 16; ++n)
            off << QStringLiteral("Connector%1_Run").arg(n);
        for (const QString& name : std::as_const(off))
            ASSERT_EQ(runIn(env, QStringLiteral("zlreg"),
                            {QStringLiteral("set"), services, name, QStringLiteral("REG_SZ"),
                             servicesOn.contains(name) ? QStringLiteral("true") : QStringLiteral("false")})
                          .code,
                      0)
                << name.toStdString();
        ASSERT_EQ(runIn(env, QStringLiteral("zlreg"),
                        {QStringLiteral("set"), QStringLiteral("HKLM\\SOFTWARE\\Tessarin\\Zephlink\\Monitor"),
                         QStringLiteral("ZLM_Port"), QStringLiteral("REG_SZ"), QString::number(monitorPort)})
                      .code,
                  0);
        QProcess q;
        q.start(QStringLiteral("sqlite3"), {home + QStringLiteral("/Database/zephlink.mdb"),
                                            QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = 1;") + sql});
        ASSERT_TRUE(q.waitForFinished(30000));
        ASSERT_EQ(q.exitCode(), 0) << q.readAllStandardError().toStdString();
    }
    struct Ran {
        int code = -1;
        QString said;
    };
    static Ran runIn(const QProcessEnvironment& env, const QString& name, const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program(name), args);
        Ran r;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(5000);
            return r;
        }
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.said = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        return r;
    }
    static QString me()
    {
        const passwd* pw = ::getpwuid(::geteuid());
        return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
    }
    static int count(const QString& text, const QString& what) { return int(text.count(what)); }

    QProcess zephlink_;
};

struct RefusedModule {
    const char* folder;  // relative to the home, made 0775
    const char* program;
    const char* name;  // its module name: log file, line prefix, monitor field
    const char* asked;  // what zephlink logs before each start
    QStringList switches;
    const char* sql;
};

TEST_F(RefusedStartLines, AModuleZephlinkStartsIntoARefusedFolderSaysWhyInEveryLogOncePerStart)
{
    const RefusedModule cases[] = {
        {"Database/MailBoxes/", "zlsched", "ZLSched", "Asking Scheduler module to start", {"Sched_Run"}, ""},
        {"Database/Filters/", "zlmailserver", "ZLMailServer", "Asking MailServer module to start", {"RovErid_Run"},
         "UPDATE \"settings\" SET \"roverid_enabled\" = 1; UPDATE \"control\" SET \"roverid_run\" = 1, \"roverid_pause\" = 0;"},
    };
    int n = 0;
    for (const RefusedModule& c : cases) {
        SCOPED_TRACE(c.program);
        QUdpSocket monitor;
        ASSERT_TRUE(monitor.bind(QHostAddress::LocalHost, 0));
        const QString home = path(QStringLiteral("home%1").arg(++n));
        prepare(home, c.switches, QLatin1String(c.sql), monitor.localPort());
        ASSERT_FALSE(HasFatalFailure());
        const QString folder = home + QLatin1Char('/') + QLatin1String(c.folder);
        ASSERT_TRUE(FixtureModes::Folder(folder, 0750));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0775), 0);
        const QString line = QStringLiteral("Folder is writable by its group - not used: %1 (owner %2, mode 0775; fix: chmod g-w,o-w %1, then remove the entries another account put in it)")
                                 .arg(folder, me());
        const QString own = home + QStringLiteral("/Logs/") + QLatin1String(c.name) + QStringLiteral(".log");
        const QString service = home + QStringLiteral("/Logs/Zephlink.log");
        const QString prefixed = QLatin1String(c.name) + QStringLiteral(": ") + line;

        zephlink_.setProcessEnvironment(envOf(home));
        zephlink_.setStandardOutputFile(QProcess::nullDevice());
        zephlink_.start(program(QStringLiteral("zephlink")), {});
        ASSERT_TRUE(zephlink_.waitForStarted(5000));
        QByteArray datagrams;
        const auto monitored = [&] {
            while (monitor.hasPendingDatagrams()) {
                QByteArray d(int(monitor.pendingDatagramSize()), Qt::Uninitialized);
                monitor.readDatagram(d.data(), d.size());
                datagrams += d;
            }
            return datagrams.contains(QByteArray(c.name) + "|") &&
                   datagrams.contains("|general|" + line.toLatin1() + "\r");
        };
        const bool said = waitFor([&] {
            return count(QString::fromLatin1(readFile(service)), prefixed) >= 1 &&
                   count(QString::fromLatin1(readFile(own)), line) >= 1 && monitored();
        }, 120000);
        zephlink_.terminate();
        const bool stopped = zephlink_.waitForFinished(60000);
        if (!stopped)
            zephlink_.kill();
        zephlink_.waitForFinished(5000);
        const QString serviceLog = QString::fromLatin1(readFile(service));
        const QString ownLog = QString::fromLatin1(readFile(own));
        const QString terminal = QString::fromLocal8Bit(zephlink_.readAllStandardError());
        EXPECT_TRUE(said) << serviceLog.toStdString() << "\n--- " << ownLog.toStdString() << "\n--- "
                          << datagrams.toStdString();
        EXPECT_TRUE(stopped);
        // Once per start: each start asked for has at most one line in the
        // module's log, and the service logs at most what the module wrote.
        const int asked = count(serviceLog, QLatin1String(c.asked));
        const int inOwn = count(ownLog, line);
        const int inService = count(serviceLog, prefixed);
        EXPECT_GE(inService, 1);
        EXPECT_LE(inService, inOwn);
        EXPECT_LE(inOwn, asked) << serviceLog.toStdString();
        EXPECT_EQ(count(terminal, prefixed), inService) << terminal.toStdString();
    }
}

TEST_F(RefusedStartLines, OneRunNamesEveryFolderThatFailsOnce)
{
    const QString home = path(QStringLiteral("home"));
    ASSERT_EQ(runIn(envOf(home), QStringLiteral("zlsetup"), {}).code, 0);
    // The home, the registry, the database folder and the logs open to the
    // group; a restored copy of the home looks so.
    const QStringList loose{home + QLatin1Char('/'), home + QStringLiteral("/registry/"), home + QStringLiteral("/Database/"),
                            home + QStringLiteral("/Logs/")};
    for (const QString& f : loose)
        ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0775), 0) << f.toStdString();
    for (const char* name : {"zephlink", "zlsched", "zlsetup"}) {
        SCOPED_TRACE(name);
        const Ran r = runIn(envOf(home), QLatin1String(name), {});
        EXPECT_EQ(r.code, 1);
        for (const QString& f : loose) {
            const QString line = QStringLiteral("Folder is writable by its group - not used: %1 (owner %2, mode 0775; fix: chmod g-w,o-w %1, then remove the entries another account put in it)")
                                     .arg(f, me());
            EXPECT_EQ(count(r.said, line), 1) << r.said.toStdString();
        }
        // Nothing else: a folder refused for the home on its way adds no
        // line of its own for that.
        EXPECT_EQ(count(r.said, QStringLiteral("not used:")), loose.size()) << r.said.toStdString();
    }
    // Nothing was written into the refused log folder.
    EXPECT_TRUE(QDir(home + QStringLiteral("/Logs")).entryList({QStringLiteral("ZLSched.log")}, QDir::Files).isEmpty());
}

// Logs/badmsg/, where a connector or the scheduler records a message it
// gave up for good, is judged with the home's other folders: open to its
// group (made by hand under umask 002), the start of each program that
// writes there is refused with its line and fix, zlsetup's check too,
// rather than every give-up failing later without saying why.
TEST_F(RefusedStartLines, ABadMessageFolderOpenToItsGroupRefusesTheStartsThatWriteThere)
{
    const QString home = path(QStringLiteral("home"));
    ASSERT_EQ(runIn(envOf(home), QStringLiteral("zlsetup"), {}).code, 0);
    const QString folder = home + QStringLiteral("/Logs/badmsg/");
    ASSERT_TRUE(FixtureModes::Folder(folder, 0750));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0775), 0);
    const QString line = QStringLiteral("Folder is writable by its group - not used: %1 (owner %2, mode 0775; fix: chmod g-w,o-w %1, then remove the entries another account put in it)")
                             .arg(folder, me());
    for (const char* name : {"zlsched", "zlconnector1", "zlgmail", "zlgweb", "zlmailserver", "zlsetup"}) {
        SCOPED_TRACE(name);
        const Ran r = runIn(envOf(home), QLatin1String(name), {});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(count(r.said, line), 1) << r.said.toStdString();
        EXPECT_EQ(count(r.said, QStringLiteral("not used:")), 1) << r.said.toStdString();
    }
    // Mended as its line says, the folder is the family's again.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_EQ(runIn(envOf(home), QStringLiteral("zlsetup"), {}).code, 0);
}

// zlrestart's new service refused by its home: the restart ends 1 with
// the service's line, where it was asked, instead of a clean end.
TEST_F(RefusedStartLines, ARestartIntoARefusedHomeEndsWithTheServicesLine)
{
    const QString home = path(QStringLiteral("home"));
    ASSERT_EQ(runIn(envOf(home), QStringLiteral("zlsetup"), {}).code, 0);
    const QString logs = home + QStringLiteral("/Logs/");
    ASSERT_EQ(::chmod(QFile::encodeName(logs).constData(), 0775), 0);
    QProcess restart;
    // No runtime folder, as under a root login: the toolkit's note about it
    // is none of the service's lines.
    QProcessEnvironment env = envOf(home);
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    restart.setProcessEnvironment(env);
    restart.start(program(QStringLiteral("zlrestart")), {});
    ASSERT_TRUE(restart.waitForStarted(5000));
    // Its own waits come first: 30 s before the new start.
    const bool ended = restart.waitForFinished(120000);
    if (!ended) {
        restart.kill();
        restart.waitForFinished(5000);
    }
    ASSERT_TRUE(ended);
    const QString err = QString::fromLocal8Bit(restart.readAllStandardError());
    EXPECT_EQ(restart.exitCode(), 1) << err.toStdString();
    EXPECT_EQ(count(err, QStringLiteral("Zephlink: Folder is writable by its group - not used: %1 (owner %2, mode 0775; fix: chmod g-w,o-w %1, then remove the entries another account put in it)")
                              .arg(logs, me())),
              1)
        << err.toStdString();
    // The service's own lines only, each as it wrote it.
    for (const QString& l : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        EXPECT_TRUE(l.startsWith(QStringLiteral("Zephlink: ")) || l.startsWith(QStringLiteral("zlrestart: ")))
            << err.toStdString();
}

}  // namespace
