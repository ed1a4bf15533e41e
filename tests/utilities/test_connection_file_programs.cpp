// The database folder's connection file as the programs take it, run as an
// operator would. One that stands there and that the rule passes over (its
// group may write it, as a file made under umask 002 is) opens no database,
// never the SQLite file in its place: zlsetup makes none and ends 1, and every
// program that opens the database refuses its start with the file's own line
// on standard error and in its log, and starts no restart program (a file
// does not mend itself). One whose text is empty or blanks only names no
// server: zlsetup makes the SQLite file, saying so.
#include "support/FixtureModes.h"
#include "support/ZlTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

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
    // opened something and is ended (-1).
    RunResult runProgram(const QString& name, int deadlineMs) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(program(name), {});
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
    const struct {
        const char* program;
        const char* module;
    } cases[] = {
        {"zephlink", "Zephlink"},       {"zlsched", "ZLSched"},         {"zlconnector1", "ZLConnector1"},
        {"zlgmail", "ZLGMail"},         {"zlmailserver", "ZLMailServer"},
    };
    for (const auto& c : cases) {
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

}  // namespace
