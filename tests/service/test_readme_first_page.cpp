// The README's "First page" walk-through as a newcomer runs it, so that it
// stays true: a home made by zlsetup and run by zephlink as scripts/run.sh
// does, then the section's three code blocks taken from README.md and run by
// bash as they stand (the mail sink, the sqlite3 statements, the drop file;
// only the sink's port is swapped for a free one), until the sink has
// printed the mail, its subject the page's text as zladmin's carrier gives
// it. On a PostgreSQL server the same, with the psql form of
// the statements from the README's PostgreSQL section. And the README's two
// commands as a desktop user with the umask 002 meets them: scripts/run.sh
// itself (its installs and build stood in for) makes the default home, the
// family comes up, and the walk-through's drop file is delivered with its
// copy kept.
#include "support/DbTest.h"
#include "support/ProgramProcesses.h"
#include "support/FixtureModes.h"
#include "support/ports/TestPorts.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <utility>

#include <csignal>
#include <sys/stat.h>
#include "support/paths/TestPaths.h"

namespace {

// The code blocks of the README section titled `title` (indented by
// `indent` blanks: 7 inside a numbered list), their indentation removed, in
// their order.
QStringList codeBlocks(const QString& title, int indentWidth = 7)
{
    QFile f(ZlTestPaths::SourceDir() + QStringLiteral("/README.md"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString all = QString::fromUtf8(f.readAll());
    const qsizetype start = all.indexOf(QStringLiteral("\n## ") + title + QLatin1Char('\n'));
    if (start < 0)
        return {};
    const qsizetype end = all.indexOf(QStringLiteral("\n## "), start + 1);
    QStringList blocks;
    QString current;
    const QString indent(indentWidth, QLatin1Char(' '));
    for (const QString& line : all.mid(start, end < 0 ? -1 : end - start).split(QLatin1Char('\n'))) {
        if (line.startsWith(indent)) {
            current += line.mid(indent.size()) + QLatin1Char('\n');
        } else if (!current.isEmpty()) {
            blocks << current;
            current.clear();
        }
    }
    if (!current.isEmpty())
        blocks << current;
    return blocks;
}

template <class Base>
class FirstPageRun : public Base {
protected:
    using Base::path;
    using Base::binDir;
    using Base::environment;
    using Base::run;
    using Base::readFile;
    using RunResult = typename Base::RunResult;

    void SetUp() override
    {
        Base::SetUp();
        if (this->HasFatalFailure() || this->IsSkipped())
            return;
        if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")}) != 0)
            GTEST_SKIP() << "python3-aiosmtpd is not installed (scripts/install-deps.sh)";
        if (!QFileInfo::exists(QStringLiteral("/usr/bin/sqlite3")))
            GTEST_SKIP() << "sqlite3 is not installed (scripts/install-deps.sh)";
        zlHome = Base::home();
        // Where scripts/run.sh finds the programs of a build folder.
        prog = path(QStringLiteral("build/bin/"));
        ASSERT_TRUE(FixtureModes::Folder(prog));
        for (const char* f : {"zephlink", "zlsched", "zlconnector", "zlgascii", "zlsetup", "zlreg",
                              "create-database-jet-1000.sql", "create-database-sql-1000.sql"}) {
            const QString from = binDir() + QLatin1Char('/') + QLatin1String(f);
            ASSERT_TRUE(QFile::copy(from, prog + QLatin1String(f))) << f;
            QFile::setPermissions(prog + QLatin1String(f), QFile::permissions(from));
        }
        for (int n = 1; n <= 16; ++n)
            ASSERT_TRUE(QFile::link(QStringLiteral("zlconnector"), prog + QStringLiteral("zlconnector%1").arg(n)));
        qputenv("ZEPHLINK_UNIT_DIR", path(QStringLiteral("units")).toUtf8());
    }
    void TearDown() override
    {
        // run.sh ends the family it started at SIGTERM, as at Ctrl-C.
        if (runSh.state() != QProcess::NotRunning) {
            runSh.terminate();
            if (!runSh.waitForFinished(30000))
                runSh.kill();
            runSh.waitForFinished(3000);
        }
        for (QProcess* p : {&zephlink, &sink})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(3000);
            }
        // The programs zephlink started, found by their program file.
        EndEveryProcessIn(prog);
        qunsetenv("ZEPHLINK_UNIT_DIR");
        Base::TearDown();
    }
    QProcessEnvironment shellEnvironment() const
    {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("ZEPHLINK_HOME"), zlHome);
        env.remove(QStringLiteral("INVOCATION_ID"));
        env.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
        // A fresh Debian machine's python3, where install-deps.sh put
        // aiosmtpd, whatever interpreter this machine's PATH prefers.
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:") + env.value(QStringLiteral("PATH")));
        return env;
    }
    RunResult bash(const QString& script)
    {
        QProcess p;
        p.setProcessEnvironment(shellEnvironment());
        asTheUser(p);
        p.start(QStringLiteral("/bin/bash"), {QStringLiteral("-euc"), script});
        RunResult r;
        if (!p.waitForStarted(10000) || !p.waitForFinished(60000))
            return r;
        r.exitCode = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
    // Started with the umask the user's shell has.
    void asTheUser(QProcess& p) const
    {
        if (desktopUmask)
            p.setChildProcessModifier([] { ::umask(002); });
    }
    static bool listening(quint16 port)
    {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), port);
        return s.waitForConnected(500);
    }

    // README's first command itself, from the test's source tree: the
    // installs and the build stood in for (every package there, the build
    // done: its programs are the test's copies), the home its default,
    // ~/zephlink, which it makes. Once it says the family is up, the home is
    // the walk-through's.
    void startRunSh()
    {
        ASSERT_NO_FATAL_FAILURE(launchRunSh());
        QByteArray out;
        const bool up = waitFor([&] {
            out += runSh.readAllStandardOutput();
            return out.contains("Zephlink is up") || runSh.state() == QProcess::NotRunning;
        }, 120000);
        ASSERT_TRUE(up && out.contains("Zephlink is up")) << out.toStdString() << runSh.readAllStandardError().toStdString();
        zlHome = Base::home() + QStringLiteral("/zephlink");
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(zlHome).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0750u);
    }
    void launchRunSh()
    {
        const QString standIns = path(QStringLiteral("stand-ins/"));
        Base::writeFile(standIns + QStringLiteral("dpkg-query"), "#!/bin/sh\nprintf 'install ok installed'\n");
        Base::writeFile(standIns + QStringLiteral("cmake"), "#!/bin/sh\nexit 0\n");
        for (const char* tool : {"dpkg-query", "cmake"})
            ASSERT_TRUE(QFile::setPermissions(standIns + QLatin1String(tool), QFile::ReadOwner | QFile::ExeOwner));
        QProcessEnvironment env = shellEnvironment();
        env.remove(QStringLiteral("ZEPHLINK_HOME"));
        env.insert(QStringLiteral("PATH"), standIns + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("ZL_BUILD_DIR"), path(QStringLiteral("build")));
        runSh.setProcessEnvironment(env);
        asTheUser(runSh);
        runSh.start(QStringLiteral("/bin/bash"), {ZlTestPaths::SourceDir() + QStringLiteral("/scripts/run.sh")});
        ASSERT_TRUE(runSh.waitForStarted(5000));
    }

    // The three blocks run in order against a family set up as run.sh
    // does (or by run.sh itself); the sink must print the mail.
    void walkThrough(QStringList blocks, bool byRunSh = false)
    {
        // The sink's port is the one thing changed: tests of several builds run
        // side by side on one machine, so the walk-through's 2525 becomes a free
        // port, in the sink's command and in the carrier alike.
        const quint16 port = ZlTestPorts::FreePort();
        ASSERT_NE(port, 0);
        for (auto [block, text] : {std::pair{0, "127.0.0.1:2525"}, std::pair{1, "'2525'"}}) {
            ASSERT_EQ(blocks[block].count(QLatin1String(text)), 1) << blocks[block].toStdString();
            blocks[block].replace(QLatin1String(text), QString::fromLatin1(text).replace(QStringLiteral("2525"), QString::number(port)));
        }

        if (byRunSh) {
            startRunSh();
            if (this->HasFatalFailure())
                return;
        } else {
            // What scripts/run.sh does after the build.
            const RunResult setup = run(prog + QStringLiteral("zlsetup"), {}, 60000);
            ASSERT_EQ(setup.exitCode, 0) << setup.out.toStdString() << setup.err.toStdString();
            zephlink.setProcessEnvironment(shellEnvironment());
            zephlink.start(prog + QStringLiteral("zephlink"), {});
            ASSERT_TRUE(zephlink.waitForStarted(5000));
        }

        // The programs write to the database now and then, most in their
        // first seconds, each waiting for the write lock another holds; the
        // sqlite3 shell gives up on it at once ("database is locked") unless
        // its start-up file, read from HOME (the test's home), tells it to
        // wait as they do.
        Base::writeFile(path(QStringLiteral(".sqliterc")), ".timeout 30000\n");

        // 1. The sink, 2. the statements, 3. the drop file.
        sink.setProcessEnvironment(shellEnvironment());
        asTheUser(sink);
        sink.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), QStringLiteral("exec ") + blocks[0]});
        ASSERT_TRUE(sink.waitForStarted(5000));
        ASSERT_TRUE(waitFor([&] { return listening(port); }, 30000)) << sink.readAllStandardError().toStdString();
        const RunResult sql = bash(blocks[1]);
        ASSERT_EQ(sql.exitCode, 0) << sql.err.toStdString();
        const RunResult drop = bash(blocks[2]);
        ASSERT_EQ(drop.exitCode, 0) << drop.err.toStdString();

        QByteArray printed;
        const bool arrived = waitFor([&] {
            printed += sink.readAllStandardOutput();
            return printed.contains("Server down") && printed.contains("me@example.test");
        }, 120000);
        // The sender's domain is the one the walk-through set; the subject
        // the carrier's template takes from the page, as zladmin's carrier's.
        EXPECT_TRUE(printed.contains("ops@example.test")) << printed.toStdString();
        EXPECT_TRUE(waitFor([&] {
            printed += sink.readAllStandardOutput();
            return printed.contains("\nSubject: Server down");
        }, 10000)) << printed.toStdString();
        EXPECT_TRUE(arrived) << printed.toStdString() << "\n"
                             << readFile(zlHome + QStringLiteral("/Logs/ZLGAscii.log")).toStdString()
                             << readFile(zlHome + QStringLiteral("/Logs/ZLSched.log")).toStdString();
        // The drop file's copy, kept once it was sent.
        EXPECT_TRUE(waitFor([&] { return QDir(zlHome + QStringLiteral("/Ascii/good")).entryList(QDir::Files).size() == 1; }, 30000))
            << readFile(zlHome + QStringLiteral("/Logs/ZLGAscii.log")).toStdString();
    }

    QString prog;
    QString zlHome;  // the family's home: the test's own, or run.sh's default
    bool desktopUmask = false;
    QProcess runSh;
    QProcess zephlink;
    QProcess sink;
};

class ReadmeFirstPage : public FirstPageRun<ZlTest> {};

// Only the server engine: the fixture's database and its connection file.
class ReadmeFirstPagePg : public FirstPageRun<DbTest> {
protected:
    void createTables() override {}
};
INSTANTIATE_TEST_SUITE_P(Engines, ReadmeFirstPagePg, ::testing::Values(SqlEngine::Postgres),
                         [](const ::testing::TestParamInfo<SqlEngine>&) { return "PostgreSQL"; });

TEST_F(ReadmeFirstPage, TheWalkThroughDeliversTheFirstPage)
{
    const QStringList blocks = codeBlocks(QStringLiteral("First page"));
    ASSERT_EQ(blocks.size(), 3) << blocks.join(QStringLiteral("----\n")).toStdString();
    ASSERT_TRUE(blocks[0].startsWith(QStringLiteral("/usr/bin/python3 -m aiosmtpd"))) << blocks[0].toStdString();
    ASSERT_TRUE(blocks[1].startsWith(QStringLiteral("sqlite3 "))) << blocks[1].toStdString();
    walkThrough(blocks);
}

// Debian gives a user whose group is their own the umask 002: what run.sh
// and the walk-through make must still be taken by the programs.
TEST_F(ReadmeFirstPage, BothCommandsDeliverUnderADesktopUmask)
{
    const QStringList blocks = codeBlocks(QStringLiteral("First page"));
    ASSERT_EQ(blocks.size(), 3);
    desktopUmask = true;
    walkThrough(blocks, true);
}

// A family that stops and cannot start again in its home (its log folder
// opened to the group meanwhile) is no clean stop: run.sh ends 1 with the
// folder's line.
TEST_F(ReadmeFirstPage, RunShEndsWithTheLineOfAHomeTheFamilyCannotStartIn)
{
    startRunSh();
    if (HasFatalFailure())
        return;
    const QString logs = zlHome + QStringLiteral("/Logs/");
    ASSERT_EQ(::chmod(QFile::encodeName(logs).constData(), 0775), 0);
    writeFile(path(QStringLiteral(".sqliterc")), ".timeout 30000\n");
    // SQLite answers "database is locked" at once, busy timeout or not, to a
    // statement whose read lock would have to become a write lock while a
    // program of the family waits to write: the statement is given again
    // until it takes.
    RunResult stop;
    waitFor([&] {
        stop = bash(QStringLiteral("sqlite3 \"$ZEPHLINK_HOME/Database/zephlink.mdb\" "
                                   "'UPDATE \"control\" SET \"zephlink_run\" = 0'"));
        return stop.exitCode == 0;
    }, 60000);
    ASSERT_EQ(stop.exitCode, 0) << stop.err.toStdString();
    ASSERT_TRUE(runSh.waitForFinished(120000));
    const QString err = QString::fromLocal8Bit(runSh.readAllStandardError());
    const QString out = QString::fromLocal8Bit(runSh.readAllStandardOutput());
    EXPECT_EQ(runSh.exitCode(), 1) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("zlsetup: Folder is writable by its group - not used: ") + logs)) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Zephlink has stopped and cannot start again (exit status 1)"))) << err.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("Zephlink has stopped (exit status 0)"))) << out.toStdString();
}

// A home zlsetup refuses or cannot prepare ends run.sh before anything
// starts, with zlsetup's own line and then the log to read, or, where it
// wrote none (it writes no log into a home it refuses), that it wrote none.
TEST_F(ReadmeFirstPage, RunShNamesTheLogOfAZlsetupThatEndsIt)
{
    const QString zlDefault = home() + QStringLiteral("/zephlink/");
    const struct {
        const char* what;
        std::function<void()> plant;
        QString setupLine;  // zlsetup's own, on standard error
        QString last;       // run.sh's line after it
    } rows[] = {
        {"a home its group may write",
         [&] {
             ASSERT_TRUE(FixtureModes::Folder(zlDefault, 0775));
             ASSERT_EQ(::chmod(QFile::encodeName(zlDefault).constData(), 0775), 0);
         },
         QStringLiteral("zlsetup: Folder is writable by its group - not used: ") + zlDefault,
         QStringLiteral("zlsetup ended with exit status 1 and wrote no log: the lines above say why.")},
        {"a connection file others may write",
         [&] {
             ASSERT_TRUE(FixtureModes::Folder(zlDefault + QStringLiteral("Database"), 0750));
             ASSERT_EQ(::chmod(QFile::encodeName(zlDefault).constData(), 0750), 0);
             const QString file = zlDefault + QStringLiteral("Database/SqlServerConnectionString.txt");
             writeFile(file, "host=127.0.0.1 dbname=none\n");
             ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
         },
         QStringLiteral("zlsetup: File is writable by others - passed over: ") + zlDefault +
             QStringLiteral("Database/SqlServerConnectionString.txt"),
         QStringLiteral("zlsetup ended with exit status 1: read ") + zlDefault +
             QStringLiteral("Logs/ZLSetup.log and the lines above.")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_NO_FATAL_FAILURE(r.plant());
        ASSERT_NO_FATAL_FAILURE(launchRunSh());
        ASSERT_TRUE(runSh.waitForFinished(120000));
        const QString err = QString::fromLocal8Bit(runSh.readAllStandardError());
        const QString out = QString::fromLocal8Bit(runSh.readAllStandardOutput());
        EXPECT_EQ(runSh.exitCode(), 1) << out.toStdString() << err.toStdString();
        EXPECT_TRUE(err.contains(r.setupLine)) << err.toStdString();
        EXPECT_TRUE(err.trimmed().endsWith(r.last)) << err.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("Zephlink starts from"))) << out.toStdString();
    }
}

TEST_P(ReadmeFirstPagePg, ThePsqlFormDeliversTheFirstPage)
{
    QStringList blocks = codeBlocks(QStringLiteral("First page"));
    ASSERT_EQ(blocks.size(), 3);
    const QStringList server = codeBlocks(QStringLiteral("Using a PostgreSQL server"), 4).filter(QRegularExpression("^psql "));
    ASSERT_EQ(server.size(), 1);
    blocks[1] = server[0];
    walkThrough(blocks);
}

}  // namespace
