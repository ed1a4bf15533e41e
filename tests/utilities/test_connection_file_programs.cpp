// The database folder's connection file as the programs take it, run as an
// operator would. One that stands there and that the rule passes over (its
// group may write it, as a file made under umask 002 is) opens no database,
// never the SQLite file in its place: zlsetup makes none and ends 1, and every
// program that opens the database refuses its start with the file's own line
// on standard error and in its log, and starts no restart program (a file
// does not mend itself). One whose text is empty or blanks only names no
// server: zlsetup makes the SQLite file, saying so. The database folder
// is judged before the file: one refused by the rule or that the family's
// account may not search holds nothing for it, and every such program
// refuses its start with the folder's line, naming the folder and its
// cause, and starts no restart (a folder does not mend itself either); a
// folder that is not there keeps the road of a folder without a database,
// the service's restart included.
#include "support/FixtureModes.h"
#include "support/Plantings.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ConnectionFilePrograms : public ZlTest {
protected:
    QString dbFolder() const { return path(QStringLiteral("Database/")); }
    QString connectionFile() const { return dbFolder() + QStringLiteral("SqlServerConnectionString.txt"); }
    QString database() const { return dbFolder() + QStringLiteral("zephlink.mdb"); }
    static QString ConnectionFileName() { return QStringLiteral("SqlServerConnectionString.txt"); }
    // The file as an editor under umask 002 leaves it.
    void plantGroupWritable() const
    {
        writeFile(connectionFile(), "host=127.0.0.1 port=1 dbname=none user=none\r\n");
        ASSERT_EQ(::chmod(QFile::encodeName(connectionFile()).constData(), 0664), 0);
    }
    // The rule's line for it, up to its fix.
    QString passedOverLine() const
    {
        const passwd* pw = ::getpwuid(::geteuid());
        const QString me = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
        return QStringLiteral("File is writable by its group - passed over: %1 (owner %2, mode 0664; fix: ")
            .arg(connectionFile(), me);
    }
    QString logOf(const QString& module) const
    {
        return QString::fromUtf8(readFile(path(QStringLiteral("Logs/")) + module + QStringLiteral(".log")));
    }
    // The restart programs running for this home (by their program file and
    // their ZEPHLINK_HOME), each ended here once found.
    int restartsRunning() const
    {
        const QByteArray exe = QFile::encodeName(QFileInfo(program(QStringLiteral("zlrestart"))).canonicalFilePath());
        const QByteArray mark = "ZEPHLINK_HOME=" + QFile::encodeName(home());
        int found = 0;
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const int id = pid.toInt(&number);
            if (!number)
                continue;
            if (QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)).toLocal8Bit() != exe)
                continue;
            QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
            if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(mark))
                continue;
            ++found;
            ::kill(id, SIGKILL);
        }
        return found;
    }
    // A run of one program with a deadline: one that goes on running has
    // opened something and is ended (-1). With account, the program runs
    // under that uid and its own group (setpriv), as a family installed
    // under an account of its own does.
    RunResult runProgram(const QString& name, int deadlineMs, uid_t account = 0) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        if (account == 0)
            p.start(program(name), {});
        else
            p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(account),
                                                QStringLiteral("--regid=%1").arg(account),
                                                QStringLiteral("--clear-groups"), QStringLiteral("--"), program(name)});
        RunResult r;
        if (!p.waitForStarted(10000))
            return r;
        if (!p.waitForFinished(deadlineMs)) {
            p.kill();
            p.waitForFinished(5000);
        } else if (p.exitStatus() == QProcess::NormalExit) {
            r.exitCode = p.exitCode();
        }
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
};

// The programs that open the database, each with its module's name.
struct DatabaseProgram {
    const char* program;
    const char* module;
};
constexpr DatabaseProgram kDatabasePrograms[] = {
    {"zephlink", "Zephlink"},       {"zlsched", "ZLSched"},         {"zlconnector1", "ZLConnector1"},
    {"zlgmail", "ZLGMail"},         {"zlmailserver", "ZLMailServer"},
};

TEST_F(ConnectionFilePrograms, ZlsetupMakesNoDatabaseBesideAPassedOverFile)
{
    ASSERT_TRUE(FixtureModes::Folder(dbFolder()));
    plantGroupWritable();
    const RunResult r = run(QStringLiteral("zlsetup"), {}, 60000);
    const QString err = QString::fromLocal8Bit(r.err);
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("zlsetup: ") + passedOverLine())) << err.toStdString();
    // Nothing else said why: the road to a SQLite file is never taken.
    EXPECT_FALSE(err.contains(QStringLiteral("zephlink.mdb"))) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(database()));
    // Its log holds the line: it is flushed before the setup returns.
    EXPECT_TRUE(logOf(QStringLiteral("ZLSetup")).contains(passedOverLine())) << logOf(QStringLiteral("ZLSetup")).toStdString();
}

TEST_F(ConnectionFilePrograms, AnEmptyOrBlankFileLeavesTheDatabaseToTheSqliteFile)
{
    ASSERT_TRUE(FixtureModes::Folder(dbFolder()));
    const QString line =
        QStringLiteral("File holds no connection text - the SQLite database of its folder is used: ") + connectionFile();
    for (const QByteArray& text : {QByteArray(), QByteArray(" \r\n\t\r\n")}) {
        SCOPED_TRACE(text.toStdString());
        QFile::remove(database());
        writeFile(connectionFile(), text);
        const RunResult r = run(QStringLiteral("zlsetup"), {}, 60000);
        const QString out = QString::fromLocal8Bit(r.out);
        EXPECT_EQ(r.exitCode, 0) << out.toStdString() << r.err.toStdString();
        EXPECT_EQ(out.count(line), 1) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("created "))) << out.toStdString();
        EXPECT_TRUE(QFileInfo(database()).isFile());
        EXPECT_TRUE(QFileInfo(connectionFile()).isFile());  // the operator's file stays
    }
}

// A home whose SQLite file exists, then a connection file passed over beside
// it: every program that opens the database refuses to start, names the
// file, opens neither and starts no restart.
TEST_F(ConnectionFilePrograms, APassedOverFileBesideTheSqliteFileOpensNeither)
{
    const RunResult setup = run(QStringLiteral("zlsetup"), {}, 60000);
    ASSERT_EQ(setup.exitCode, 0) << setup.out.toStdString() << setup.err.toStdString();
    ASSERT_TRUE(QFileInfo(database()).isFile());
    plantGroupWritable();
    for (const DatabaseProgram& c : kDatabasePrograms) {
        SCOPED_TRACE(c.program);
        const QString module = QLatin1String(c.module);
        const QString before = logOf(module);
        const RunResult r = runProgram(QLatin1String(c.program), 30000);
        const QString err = QString::fromLocal8Bit(r.err);
        EXPECT_EQ(r.exitCode, 1) << err.toStdString();
        EXPECT_EQ(err.count(module + QStringLiteral(": ") + passedOverLine()), 1) << err.toStdString();
        const QString written = logOf(module).mid(before.size());
        EXPECT_EQ(written.count(passedOverLine()), 1) << written.toStdString();
        // No database opened: the start line comes before the opening.
        EXPECT_FALSE(written.contains(QStringLiteral("Module Started"))) << written.toStdString();
        EXPECT_EQ(restartsRunning(), 0);
    }
    for (const char* side : {"zephlink.mdb-wal", "zephlink.mdb-shm", "zephlink.mdb-journal"})
        EXPECT_FALSE(QFileInfo::exists(dbFolder() + QLatin1String(side))) << side;
}

// The database folder of a home whose family runs under an account of its
// own: one that account may not search (root's, 0700, a real database in
// it), or one its group may write. Every program that opens the database
// refuses its start with the folder's own line (its path and its cause,
// never the connection file it would hold) on standard error and in its
// log, opens nothing and starts no restart.
TEST_F(ConnectionFilePrograms, ADatabaseFolderThatHoldsNothingRefusesTheStartWithItsLine)
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "running the family as another account needs root and setpriv";
    const RunResult setup = run(QStringLiteral("zlsetup"), {}, 60000);
    ASSERT_EQ(setup.exitCode, 0) << setup.out.toStdString() << setup.err.toStdString();
    ASSERT_TRUE(QFileInfo(database()).isFile());
    const uid_t family = Plantings::kOtherAccount;
    ASSERT_EQ(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(family), home()}), 0);
    const QByteArray folder = QFile::encodeName(dbFolder());
    const struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
        QString line;  // the folder's line, up to its owner and mode where it has them
    } cases[] = {
        {"a folder the family may not search", 0, 0700,
         QStringLiteral("Folder cannot be opened (Permission denied) - not used: ") + dbFolder()},
        {"a folder its group may write", family, 0770,
         QStringLiteral("Folder is writable by its group - not used: ") + dbFolder() + QStringLiteral(" (owner ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chown(folder.constData(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(folder.constData(), c.mode), 0);
        for (const DatabaseProgram& p : kDatabasePrograms) {
            SCOPED_TRACE(p.program);
            const QString module = QLatin1String(p.module);
            const QString before = logOf(module);
            const RunResult r = runProgram(QLatin1String(p.program), 30000, family);
            const QString err = QString::fromLocal8Bit(r.err);
            EXPECT_EQ(r.exitCode, 1) << err.toStdString();
            EXPECT_EQ(err.count(module + QStringLiteral(": ") + c.line), 1) << err.toStdString();
            EXPECT_FALSE(err.contains(ConnectionFileName())) << err.toStdString();
            EXPECT_FALSE(err.contains(QStringLiteral("Device I/O error"))) << err.toStdString();
            const QString written = logOf(module).mid(before.size());
            EXPECT_EQ(written.count(c.line), 1) << written.toStdString();
            EXPECT_FALSE(written.contains(QStringLiteral("Module Started"))) << written.toStdString();
            EXPECT_EQ(restartsRunning(), 0);
        }
    }
    for (const char* side : {"zephlink.mdb-wal", "zephlink.mdb-shm", "zephlink.mdb-journal"})
        EXPECT_FALSE(QFileInfo::exists(dbFolder() + QLatin1String(side))) << side;
}

// A database folder that is not there is a folder without a database: the
// service says so and starts the restart program, as before; a module's
// start ends with the file it could not find.
TEST_F(ConnectionFilePrograms, AMissingDatabaseFolderKeepsTheRestart)
{
    const RunResult setup = run(QStringLiteral("zlsetup"), {}, 60000);
    ASSERT_EQ(setup.exitCode, 0) << setup.out.toStdString() << setup.err.toStdString();
    ASSERT_TRUE(QDir(dbFolder()).removeRecursively());
    const RunResult service = runProgram(QStringLiteral("zephlink"), 30000);
    EXPECT_EQ(service.exitCode, 1) << service.err.toStdString();
    EXPECT_TRUE(logOf(QStringLiteral("Zephlink")).contains(QStringLiteral("Unable to start. unable to access database file... exiting")));
    EXPECT_TRUE(waitFor([this] { return restartsRunning() > 0; }, 10000));
    const RunResult module = runProgram(QStringLiteral("zlsched"), 30000);
    EXPECT_EQ(module.exitCode, 1) << module.err.toStdString();
    EXPECT_TRUE(module.err.contains("Failed to open database " + QFile::encodeName(database()) + ": 3024"))
        << module.err.toStdString();
    EXPECT_EQ(restartsRunning(), 0);
}

}  // namespace
