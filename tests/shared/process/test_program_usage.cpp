// Every program of the family, run from a terminal: "--help" alone prints a
// usage on standard output, ends with 0 and writes nothing into the home; an
// option it does not know prints that usage on standard error and ends with
// 2 (zlverify 1) instead of running (or exiting silently).
#include "support/ZlTest.h"

#include <QDirIterator>
#include <QProcess>

namespace {

class ProgramUsageTest : public ZlTest {
protected:
    QStringList homeFiles() const
    {
        QStringList files;
        QDirIterator it(home(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        return files;
    }
    // Without a display, as from a terminal over ssh (zlverify would show a
    // message box on one); the desktop programs whose command line is
    // free text read it only once their application (and display) exists.
    RunResult runFromTerminal(const char* name, const QString& option) const
    {
        QProcess p;
        QProcessEnvironment env = environment();
        const bool display =
            QByteArray(name) == "zladmin" || QByteArray(name) == "zlmonitor" || QByteArray(name) == "zlc";
        if (!display)
            for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                env.remove(QLatin1String(v));
        p.setProcessEnvironment(env);
        // The CGIs write into their current folder: the home, where the
        // test looks for what a run wrote.
        p.setWorkingDirectory(home());
        p.start(program(QLatin1String(name)), {option});
        RunResult r;
        if (!p.waitForStarted(10000) || !p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished(2000);
            r.err = "did not end";
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
};

// The programs as they are started; beepsend32 keeps its own answer to a
// wrong line (its usage on standard output with status 255), zlverify its
// status 1.
const char* const kPrograms[] = {
    "zlconnector1", "zlsched",  "zlgweb",      "zlgmail",    "zlgascii",        "zlgserial", "zlgtap",
    "zephlink",     "zltcp",    "zltapip",     "zludp",      "zlsnpp",          "zlmailserver", "formdock",
    "formdock-old", "formdata", "beepsend32",  "verpeek",    "zlsetup",         "tokenfetch", "zldbmonitor",
    "zlverify",     "zlstray",  "zlsetuplauncher", "zlreg",  "zlrestart",       "zlmonitor", "zladmin",
    "zlc",          "zldiag",
};

TEST_F(ProgramUsageTest, HelpPrintsTheUsageAndWritesNothing)
{
    const QStringList before = homeFiles();
    for (const char* name : kPrograms) {
        SCOPED_TRACE(name);
        const RunResult r = runFromTerminal(name, QStringLiteral("--help"));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith("usage: ")) << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        EXPECT_EQ(homeFiles(), before);
    }
}

TEST_F(ProgramUsageTest, AnUnknownOptionIsRefusedWithTheUsage)
{
    for (const char* name : kPrograms) {
        SCOPED_TRACE(name);
        const RunResult r = runFromTerminal(name, QStringLiteral("--no-such-option"));
        if (QByteArray(name) == "beepsend32") {
            EXPECT_EQ(r.exitCode, 255);
            EXPECT_TRUE(r.out.contains("usage: beepsend")) << r.out.toStdString();
            continue;
        }
        // zlverify's callers take any status but 0 as a failed step; it ends
        // with 1 as its "Invalid Commandline Option" always did.
        EXPECT_EQ(r.exitCode, QByteArray(name) == "zlverify" ? 1 : 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("unknown option \"--no-such-option\"")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("usage: ")) << r.err.toStdString();
    }
}

}  // namespace
