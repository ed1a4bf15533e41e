// The outside filters of the drop-file reader on both engines: the raw and
// the interface filter as the filter program (a zlfilter script) and as the
// filter library (the stub libzlfilter.so), "~~~UNCHANGED~~~", deletion,
// missing parts, a failing library, UseFilterDllFile and the time limit.
#include "AsciiTest.h"

#include "inputs/FilterProgram.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/process/mdlZLCommonFilterProgram.h"
#include "support/ProgramFaults.h"
#include "support/FixtureModes.h"
#include "support/TrustedFolder.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps one folder, prog, with a settings file for each filter mode. A test picks the program or
// the library by pointing Prog_Dir at the folder that holds it, names mode and kind in the
// template settings, and only then calls run(), which drops a file and polls once. Each Prog_Dir
// value set here ends in a slash.
class AsciiFilterTest : public AsciiTest {
protected:
    void SetUp() override
    {
        AsciiTest::SetUp();
        addCast();
        prog = path("prog/");
        FixtureModes::Folder(prog);
        // No missing.flt is written, so a test naming that mode gets a settings file that does not
        // exist.
        for (const char* m : {"upper", "delete", "empty", "slow", "unchanged", "echo"})
            writeFile(prog + m + ".flt", "x");
    }
    void useProgram()
    {
        writeFilterProgram(prog, kFilterScript);
        ctx().Prog_Dir = prog;
    }
    // Without an argument the library comes from the test binaries' own folder; a test wanting
    // another build of it passes that folder.
    void useLibrary(const QString& folder = QString())
    {
        ctx().Prog_Dir = folder.isEmpty() ? binDir() + "/" : folder;
    }
    // Must come before run(). Tests that poll more than once call it again under the same key and
    // count on the newest settings being the ones applied.
    void templateSettings(const QString& settings)
    {
        mdlDatabase::SaveTemplate(10, "rizedavi", settings, QString(), QString(), *db);
    }
    // The default text has no line break after "hello", which lets the tests see whether a filter
    // path adds one. A failed ASSERT here leaves only run(), so the calling test still goes on to
    // its own checks.
    void run(const QByteArray& content = "john\r\nops\r\nhello")
    {
        writeDrop("in.asc", content);
        ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    }
    QString prog;
};

TEST_P(AsciiFilterTest, RawFilterProgram)
{
    useProgram();
    struct Case {
        const char* mode;
        QStringList users;
        QString message;
        const char* logLine;
    } cases[] = {
        // "JOHN" is queued under the key its users row stores.
        {"upper", {"john"}, "HELLO", "Applying raw interface filter: "},
        {"delete", {}, "", "Message aborted - the filter has deleted the original message"},
        {"empty", {}, "", "Filter requested abort"},
        {"missing", {"john"}, "hello", " not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Rows of the case before would otherwise be counted in this one.
        db->Execute("DELETE FROM \"messages\"");
        // For "upper" this gives prog/upper.flt. For "missing" the path leads nowhere, and the
        // message is expected to go through unfiltered.
        templateSettings(QStringLiteral("RawInterfaceFilter = %1%2.flt\r\nUseFilterDll = False\r\n").arg(prog, c.mode));
        run();
        EXPECT_EQ(column("user"), c.users);
        // The delete and empty cases queue no row, so there is no text to compare.
        if (!c.users.isEmpty()) {
            EXPECT_EQ(column("message").value(0), c.message);
        }
        EXPECT_TRUE(log().contains(QLatin1String(c.logLine)));
        // A message the filter removes is dropped without a rejection, and a missing settings file
        // does not cause one either.
        EXPECT_TRUE(notices.isEmpty());
    }
    EXPECT_TRUE(filesIn("P/bad").isEmpty());
}

TEST_P(AsciiFilterTest, FilterProgramGetsAnArgumentListAndTheExchangeFile)
{
    useProgram();
    // The one arg() call fills both %1 markers. The /APPEND ending is no part of the debug file's
    // name: it must arrive as an argument of its own, debugappend=true, with debugfile ending at
    // dbg.txt.
    templateSettings(QStringLiteral("InterfaceFilter = %1upper.flt\r\nInterfaceFilterDebugFile = %1dbg.txt /APPEND\r\n"
                                    "UseFilterDll = False\r\n").arg(prog));
    // The semicolon and the command after it would matter to a shell; here they must come back as
    // plain message text.
    run("john\r\nops\r\nhello; rm -rf /");
    const QList<Row> r = rows();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].value("user"), "john");  // "JOHN", queued under its stored key
    EXPECT_EQ(r[0].value("frm"), "OPS");
    // The interface filter's text ends in a line break the drop file did not have; the raw
    // filter's "HELLO" gets none.
    EXPECT_EQ(r[0].value("message"), "HELLO; RM -RF /\r\n");
    // The script leaves one argument a line; skipping empty parts drops the piece after the last
    // line break.
    const QStringList args = QString::fromUtf8(readFile(prog + "args.txt")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(args.size(), 4);
    EXPECT_EQ(args[0], "settingsfile=" + prog + "upper.flt");
    EXPECT_EQ(args[1], "debugfile=" + prog + "dbg.txt");
    EXPECT_EQ(args[2], "debugappend=true");
    EXPECT_TRUE(args[3].startsWith(state->temp_folder));
    // The exchange file is gone afterwards.
    EXPECT_TRUE(filesIn("tmp").isEmpty());
}

TEST_P(AsciiFilterTest, FilterProgramTimeLimitIsAFilterError)
{
    useProgram();
    // The function returns a reference, so this assignment sets the limit itself, to one second.
    mdlZLCommon::FilterTimeLimitSeconds() = 1;
    templateSettings(QStringLiteral("RawInterfaceFilter = %1slow.flt\r\nUseFilterDll = False\r\n").arg(prog));
    run();
    EXPECT_EQ(column("user"), QStringList{"john"});
    // The line says "Interface Filter" although the raw filter ran; only the "not found" lines
    // tell the two apart.
    EXPECT_TRUE(log().contains("Unable to apply Interface Filter: Filter program did not end in time"));
}

TEST_P(AsciiFilterTest, MissingProgramAndLibrary)
{
    ctx().Prog_Dir = prog;  // neither zlfilter nor libzlfilter.so there
    // UseFilterDll is left out here, and the program is then the one looked for.
    templateSettings(QStringLiteral("RawInterfaceFilter = %1upper.flt\r\nInterfaceFilter = %1upper.flt\r\n").arg(prog));
    run();
    EXPECT_EQ(column("user"), QStringList{"john"});
    EXPECT_TRUE(log().contains("Unable to apply Raw Interface Filter - zlfilter.exe not found"));
    EXPECT_TRUE(log().contains("Unable to apply Interface Filter - zlfilter.exe not found"));
    db->Execute("DELETE FROM \"messages\"");
    templateSettings(QStringLiteral("RawInterfaceFilter = %1upper.flt\r\nUseFilterDll = True\r\n").arg(prog));
    run();
    EXPECT_EQ(column("user"), QStringList{"john"});
    EXPECT_TRUE(log().contains("Unable to apply Raw Interface Filter - zlfilter.dll not found"));
}

TEST_P(AsciiFilterTest, LibraryUnchangedRawVersusInterface)
{
    useLibrary();
    templateSettings(QStringLiteral("RawInterfaceFilter = %1unchanged.flt\r\nUseFilterDll = True\r\n").arg(prog));
    run();
    EXPECT_EQ(column("user"), QStringList{"john"});
    EXPECT_EQ(column("message"), QStringList{"hello"});
    db->Execute("DELETE FROM \"messages\"");
    // From the interface filter the same text has no line break: empty
    // recipients, sender and text, so the message is rejected.
    templateSettings(QStringLiteral("InterfaceFilter = %1unchanged.flt\r\nUseFilterDll = True\r\n").arg(prog));
    run();
    EXPECT_TRUE(rows().isEmpty());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].reason, "Not a valid Zephlink recipient");
    EXPECT_EQ(notices[0].message, " ");
}

TEST_P(AsciiFilterTest, LibraryUpperDeleteAndUseFilterDllFile)
{
    useLibrary();
    templateSettings(QStringLiteral("InterfaceFilter = %1upper.flt\r\nUseFilterDll = True\r\n").arg(prog));
    run();
    EXPECT_EQ(column("user"), QStringList{"john"});  // "JOHN", queued under its stored key
    db->Execute("DELETE FROM \"messages\"");
    // The library's deletion is logged as "Filter requested abort", the line the program gives for
    // its empty mode, not for its delete mode.
    templateSettings(QStringLiteral("RawInterfaceFilter = %1delete.flt\r\nUseFilterDll = True\r\n").arg(prog));
    run();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(log().contains("Filter requested abort"));
    // With UseFilterDllFile the library gets the drop file's path and no text.
    templateSettings(QStringLiteral("RawInterfaceFilter = %1echo.flt\r\nRawInterfaceFilterDebugFile = %1echo.txt\r\n"
                                    "UseFilterDll = True\r\nUseFilterDllFile = True\r\n").arg(prog));
    run();
    const QString echo = QString::fromUtf8(readFile(prog + "echo.txt"));
    // The path is that of the dropped file itself, not of an exchange file in the temporary
    // folder.
    EXPECT_TRUE(echo.contains("exchange=" + path("P/in.asc"))) << echo.toStdString();
    EXPECT_TRUE(echo.contains("text=\n"));
}

// Without the home's exchange folder the library is never handed a relative
// name to write in the working folder: the filter fails and the text stays.
TEST_P(AsciiFilterTest, NoExchangeFolderFailsTheLibraryFilter)
{
    useLibrary();
    state->temp_folder.clear();
    for (const char* key : {"RawInterfaceFilter", "InterfaceFilter"}) {
        SCOPED_TRACE(key);
        db->Execute("DELETE FROM \"messages\"");
        // A file left by the first round would make the second look as if the library had been
        // called.
        QFile::remove(prog + "echo.txt");
        // With the key RawInterfaceFilter, %1DebugFile becomes RawInterfaceFilterDebugFile, so
        // each round sets the filter and its own debug file.
        templateSettings(QStringLiteral("%1 = %2echo.flt\r\n%1DebugFile = %2echo.txt\r\nUseFilterDll = True\r\n")
                             .arg(QLatin1String(key), prog));
        run();
        EXPECT_FALSE(QFileInfo::exists(prog + "echo.txt")) << readFile(prog + "echo.txt").toStdString();
        // Only the start is compared, as the interface filter's path may add a line break to the
        // text.
        EXPECT_TRUE(column("message").value(0).startsWith("hello"));
        EXPECT_TRUE(log().contains("Unable to apply Interface Filter: Path not found")) << log().toStdString();
    }
}

TEST_P(AsciiFilterTest, FailingLibraryKeepsTheText)
{
    useLibrary(binDir() + "/../peers-bin/noentry/");
    templateSettings(QStringLiteral("RawInterfaceFilter = %1upper.flt\r\nUseFilterDll = True\r\n").arg(prog));
    run();
    EXPECT_EQ(column("user"), QStringList{"john"});
    EXPECT_EQ(column("message"), QStringList{"hello"});
    EXPECT_TRUE(log().contains("Unable to apply Interface Filter: "));
}

// The filter program and the filter library run with the input's rights:
// from a program folder its group may write, or as a file its group may
// write or another account's, neither runs nor loads, and the input's log
// names the program rule's line; the message keeps its text.
TEST_P(AsciiFilterTest, NoFilterOthersMayChangeRunsOrLoads)
{
    const QString me = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    const QString loaded = path("loaded");
    // The library and the script below both leave their trace in this one file, so a single check
    // at the end covers either kind.
    qputenv("ZLFILTER_LOAD_MARK", QFile::encodeName(loaded));
    // Unset on every way out, also when an ASSERT ends the test early.
    const auto unset = qScopeGuard([] { qunsetenv("ZLFILTER_LOAD_MARK"); });
    using Fault = ProgramFault;
    for (const bool library : {false, true}) {
        for (const Fault fault : {Fault::OpenFolder, Fault::OpenFile, Fault::ForeignFile}) {
            SCOPED_TRACE(std::string(library ? "library, " : "program, ") + std::to_string(int(fault)));
            // Giving a file to another account needs root.
            if (fault == Fault::ForeignFile && ::geteuid() != 0)
                continue;
            db->Execute("DELETE FROM \"messages\"");
            const QString file = prog + (library ? "libzlfilter.so" : "zlfilter");
            // Both go, so that nothing of the last round's fault stays, and because QFile::copy
            // does not overwrite an existing file.
            QFile::remove(prog + "zlfilter");
            QFile::remove(prog + "libzlfilter.so");
            if (library)
                ASSERT_TRUE(QFile::copy(binDir() + "/libzlfilter.so", file));
            else
                writeFilterProgram(prog, ("#!/bin/sh\necho ran >> " + QFile::encodeName(loaded) + "\n").constData());
            ctx().Prog_Dir = prog;
            // Planted only once the file is in place, as the fault may lie in the file's own mode
            // or owner. The result is the line the log must show.
            const QString line = PlantProgramFault(fault, prog, file, me);
            ASSERT_FALSE(line.isEmpty());
            templateSettings(QStringLiteral("RawInterfaceFilter = %1upper.flt\r\nUseFilterDll = %2\r\n")
                                 .arg(prog, library ? "True" : "False"));
            run();
            // Puts the folder's mode back, or an open folder would hide the next round's file
            // fault.
            ASSERT_EQ(::chmod(QFile::encodeName(prog).constData(), 0755), 0);
            EXPECT_EQ(column("user"), QStringList{"john"});
            EXPECT_EQ(column("message"), QStringList{"hello"});
            // A refused program has "Filter program could not be started: " before the rule's
            // line; a refused library has the rule's line directly.
            EXPECT_TRUE(log().contains(QStringLiteral("Unable to apply Interface Filter: ") +
                                       (library ? QString() : QStringLiteral("Filter program could not be started: ")) +
                                       line))
                << log().toStdString();
            EXPECT_FALSE(QFileInfo::exists(loaded)) << readFile(loaded).toStdString();
        }
    }
}

// TEST_P bodies run only once the suite is instantiated with its parameters, here the engines.
ZL_DB_ENGINES(AsciiFilterTest);

}  // namespace
