// The one road from the program folder, every way it starts or loads: a
// program left running, one with its first lines, a script the shell runs,
// a program run to its end and the filter library. A program folder its
// group may write, a program its group may write in a sound folder and
// another account's program (as root) run or load nothing of theirs, and
// the refusal is the program rule's line; a sound one runs.
#include "support/FixtureModes.h"
#include "support/HostilePath.h"
#include "support/TrustedFolder.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include "shared/files/BuildTree.h"
#include "shared/files/HomeFolders.h"
#include "shared/process/OsUser.h"
#include "shared/process/ProgramRule.h"
#include "shared/process/ProgramStart.h"
#include "support/paths/TestPaths.h"

#include <QDir>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QMap>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ProgramStart::Way;

QString accountName(uid_t uid)
{
    const passwd* pw = ::getpwuid(uid);
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

class ProgramStartRoad : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        marker = path(QStringLiteral("ran"));
        qputenv("ZLFILTER_LOAD_MARK", QFile::encodeName(marker));
    }
    void TearDown() override
    {
        qunsetenv("ZLFILTER_LOAD_MARK");
        ZlTest::TearDown();
    }
    // What the way runs or loads, at file: a script that notes its name in
    // the marker, or a copy of the test filter library, which notes its load.
    void plant(Way way, const QString& file, mode_t mode)
    {
        QFile::remove(file);
        if (way == Way::Library)
            ASSERT_TRUE(QFile::copy(binDir() + QStringLiteral("/libzlfilter.so"), file));
        else
            writeFile(file, "#!/bin/sh\necho \"$0\" >> " + QFile::encodeName(marker) + "\n");
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
    }
    QByteArray ran() const { return readFile(marker); }
    QString marker;
};

// A program of the build tree these programs came from is mended by a
// rebuild there, after its removal (a change of mode alone leaves it as new
// as its sources, and the build would have no work to do): its line says
// so. Anywhere else the fix is a fresh copy from the build.
TEST_F(ProgramStartRoad, AProgramOfTheBuildTreeIsMendedByARebuild)
{
    const QString tree = BuildTree::Folder();
    ASSERT_EQ(tree + QStringLiteral("/bin"), ZlTestPaths::BinDir());
    const QString me = accountName(::geteuid());
    QTemporaryDir inTree(tree + QStringLiteral("/zlt-XXXXXX"));
    ASSERT_TRUE(inTree.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(inTree.path()).constData(), 0755), 0);
    struct Case {
        const char* what;
        QString folder;
        QString fix;  // with %1 for the program
    };
    const Case cases[] = {
        {"in the build tree", inTree.path() + QLatin1Char('/'),
         QStringLiteral("rebuild it: rm %1 && cmake --build ") + tree},
        {"elsewhere", path(QStringLiteral("prog/")), QStringLiteral("replace %1 from the build (install, or reinstall)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FixtureModes::Folder(c.folder, 0755));
        const QString file = c.folder + QStringLiteral("zlprog");
        plant(Way::Detached, file, 0775);
        EXPECT_EQ(ProgramStart::StartOrLoad({.file = file, .way = Way::Detached}).refusal,
                  QStringLiteral("Program is writable by its group - not used: %1 (owner %2, mode 0775; fix: %3: "
                                 "another account may have changed it)")
                      .arg(file, me, c.fix.arg(file)));
    }
    EXPECT_TRUE(ran().isEmpty());
}

TEST_F(ProgramStartRoad, NothingOthersMayChangeRunsOrLoadsOnAnyWay)
{
    const QString me = accountName(::geteuid());
    enum class Fault { None, OpenFolder, OpenFile, ForeignFile };
    struct Case {
        const char* what;
        Fault fault;
    };
    const Case cases[] = {
        {"a program folder its group may write", Fault::OpenFolder},
        {"a program its group may write", Fault::OpenFile},
        {"another account's program", Fault::ForeignFile},
        {"a sound folder and program", Fault::None},
    };
    const struct {
        const char* name;
        Way way;
    } ways[] = {
        {"detached", Way::Detached}, {"withlines", Way::WithLines}, {"script", Way::Script},
        {"toitsend", Way::ToItsEnd}, {"library", Way::Library},
    };
    int n = 0;
    for (const Case& c : cases) {
        if (c.fault == Fault::ForeignFile && ::geteuid() != 0)
            continue;
        for (const auto& w : ways) {
            SCOPED_TRACE(std::string(c.what) + ", " + w.name);
            // A folder and file name of its own each time: a library loaded
            // once stays loaded under its name.
            const QString prog = path(QStringLiteral("prog%1/").arg(++n));
            ASSERT_TRUE(FixtureModes::Folder(prog, 0755));
            const QString file = prog + QLatin1String(w.name) + (w.way == Way::Library ? ".so" : "");
            const mode_t mode = c.fault == Fault::OpenFile ? 0775 : 0755;
            plant(w.way, file, mode);
            if (HasFatalFailure())
                return;
            QString line;
            if (c.fault == Fault::OpenFolder) {
                ASSERT_EQ(::chmod(QFile::encodeName(prog).constData(), 0775), 0);
                line = QStringLiteral("Folder is writable by its group - not used: %1 (owner %2, mode 0775; fix: "
                                      "chmod g-w,o-w %1, then remove the entries another account put in it)")
                           .arg(prog, me);
            } else if (c.fault == Fault::OpenFile) {
                line = QStringLiteral("Program is writable by its group - not used: %1 (owner %2, mode 0775; fix: "
                                      "replace %1 from the build (install, or reinstall): another account may have changed it)")
                           .arg(file, me);
            } else if (c.fault == Fault::ForeignFile) {
                ASSERT_TRUE(TrustedFolder::Foreign(file));
                line = QStringLiteral("Program is not owned by root or the service - not used: %1 (owner %2, mode "
                                      "0755; fix: replace %1 from the build (install, or reinstall): another account may "
                                      "have changed it)")
                           .arg(file, accountName(TrustedFolder::kNobody));
            }
            QFile::remove(marker);

            ProgramStart::Result r = ProgramStart::StartOrLoad({.file = file, .way = w.way, .limitSeconds = 20});
            if (!line.isEmpty()) {
                EXPECT_EQ(r.refusal, line);
                EXPECT_EQ(r.pid, 0);
                EXPECT_EQ(r.lines.fd, -1);
                EXPECT_EQ(r.run.outcome, mdlZLCommon::BoundedRun::NotStarted);
                EXPECT_EQ(r.run.startError, line);
                EXPECT_EQ(r.library, nullptr);
                // No process was made and nothing loaded: nothing can have
                // written the marker, now or later.
                EXPECT_TRUE(ran().isEmpty()) << ran().toStdString();
                continue;
            }
            EXPECT_TRUE(r.refusal.isEmpty()) << r.refusal.toStdString();
            switch (w.way) {
            case Way::Library:
                ASSERT_NE(r.library, nullptr) << r.loadError.toStdString();
                EXPECT_NE(r.library->resolve("RunFilter"), nullptr);
                EXPECT_EQ(ran(), "loaded\n");
                break;
            case Way::ToItsEnd:
                EXPECT_EQ(r.run.outcome, mdlZLCommon::BoundedRun::Ended);
                EXPECT_EQ(ran(), file.toLocal8Bit() + "\n");
                break;
            default:
                EXPECT_GT(r.pid, 0);
                if (w.way == Way::WithLines) {
                    EXPECT_GE(r.lines.fd, 0);
                    StartLines::ReadToEnd(r.lines, 20000);
                }
                EXPECT_TRUE(waitFor([&] { return !ran().isEmpty(); }, 20000));
                EXPECT_EQ(ran(), file.toLocal8Bit() + "\n");
                break;
            }
        }
    }
}

// A script is read whole or not at all: one larger than the bound is not
// cut to its first part, which would run as if it were the whole.
TEST_F(ProgramStartRoad, AScriptIsReadWholeOrNotAtAll)
{
    const QString prog = path(QStringLiteral("prog/"));
    ASSERT_TRUE(FixtureModes::Folder(prog, 0755));
    const QByteArray head("CREATE TABLE \"t\" (\"x\" INTEGER);\n");
    struct Row {
        const char* name;
        qint64 size;
        bool read;
    } rows[] = {
        {"small.sql", head.size(), true},
        {"bound.sql", qint64(1) << 26, true},
        {"larger.sql", (qint64(1) << 26) + 1, false},
    };
    for (const Row& r : rows) {
        const QString file = prog + QLatin1String(r.name);
        writeFile(file, head);
        ASSERT_TRUE(QFile::resize(file, r.size)) << r.name;  // the rest a hole of zeros
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
        QByteArray bytes;
        QString refusal;
        errno = 0;
        EXPECT_EQ(ProgramStart::ReadScript(file, bytes, &refusal), r.read) << r.name;
        EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        if (r.read) {
            EXPECT_EQ(bytes.size(), r.size) << r.name;
            EXPECT_TRUE(bytes.startsWith(head)) << r.name;
        } else {
            EXPECT_EQ(errno, EFBIG);
            EXPECT_TRUE(bytes.isEmpty());
        }
    }
}

// Whatever PATH the program inherited, every child starts with the
// system's own (its folders judged), on every way a child is started: a
// program's own lookups then find no program another account put first.
TEST_F(ProgramStartRoad, EveryChildStartsWithTheSystemsPath)
{
    if (!HostilePath::Possible())
        GTEST_SKIP() << "giving a folder to another account needs root";
    HostilePath hostile(path(QStringLiteral("theirs")));
    ASSERT_TRUE(hostile.Ok());
    const QString prog = path(QStringLiteral("prog/"));
    ASSERT_TRUE(FixtureModes::Folder(prog, 0755));
    const QString script = prog + QStringLiteral("path.sh");
    writeFile(script, "#!/bin/sh\nprintf '%s' \"$PATH\" > \"$1.part\" && mv \"$1.part\" \"$1\"\n");
    ASSERT_EQ(::chmod(QFile::encodeName(script).constData(), 0755), 0);

    const QString system = ProgramRule::SystemPath();
    EXPECT_TRUE(system.split(QLatin1Char(':')).contains(QStringLiteral("/usr/bin"))) << system.toStdString();
    EXPECT_FALSE(system.contains(hostile.Folder()));
    const struct {
        const char* name;
        Way way;
    } ways[] = {
        {"detached", Way::Detached}, {"withlines", Way::WithLines},         {"script", Way::Script},
        {"toitsend", Way::ToItsEnd}, {"scripttoitsend", Way::ScriptToItsEnd}, {"onprocess", Way::OnProcess},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.name);
        const QString out = path(QLatin1String(w.name));
        QProcess own;
        ProgramStart::Result r =
            ProgramStart::StartOrLoad({.file = script, .way = w.way, .args = {out}, .limitSeconds = 20, .process = &own});
        ASSERT_TRUE(r.refusal.isEmpty()) << r.refusal.toStdString();
        if (w.way == Way::WithLines)
            StartLines::ReadToEnd(r.lines, 20000);
        if (w.way == Way::OnProcess)
            own.waitForFinished(20000);
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(out); }, 20000));
        EXPECT_EQ(QString::fromLocal8Bit(readFile(out)), system);
    }
}

// Every way a child starts gives it the environment the family chose, as
// a service manager gives a service one: the kept names as this program
// has them, the system's PATH, what the start sets itself, and nothing
// else of what it inherited: no loader's or interpreter's variable, no
// PostgreSQL client's, whatever handed them on.
TEST_F(ProgramStartRoad, EveryWayGivesTheChildTheKeptNamesAlone)
{
    const QString prog = path(QStringLiteral("prog/"));
    ASSERT_TRUE(FixtureModes::Folder(prog, 0755));
    const QString script = prog + QStringLiteral("env.sh");
    writeFile(script, "#!/bin/sh\n/usr/bin/env -0 > \"$1.part\" && mv \"$1.part\" \"$1\"\n");
    ASSERT_EQ(::chmod(QFile::encodeName(script).constData(), 0755), 0);
    const QList<QByteArray> handed{"BASH_ENV",        "ENV",    "PYTHONPATH",    "PYTHONSTARTUP", "PERL5LIB",
                                   "PERL5OPT",        "RUBYOPT", "LD_PRELOAD",   "LD_LIBRARY_PATH", "PGHOST",
                                   "PGSERVICEFILE",   "ZLPROBE"};
    const QList<QByteArray> kept{"LANG",          "LANGUAGE",      "LC_ALL",        "TZ",           "ZEPHLINK_PROBE",
                                 "INVOCATION_ID", "NOTIFY_SOCKET", "JOURNAL_STREAM"};
    // Judged, not kept as handed: a HOME that is no folder of the account's
    // own is the account's home, and USER names the account.
    const QList<QByteArray> judged{"HOME", "USER"};
    const QList<QByteArray> all = handed + kept + judged;
    QMap<QByteArray, QByteArray> before;
    for (const QByteArray& name : all)
        if (qEnvironmentVariableIsSet(name.constData()))
            before.insert(name, qgetenv(name.constData()));
    const auto restore = qScopeGuard([&] {
        for (const QByteArray& name : all)
            if (before.contains(name))
                qputenv(name.constData(), before.value(name));
            else
                qunsetenv(name.constData());
    });
    for (const QByteArray& name : all)
        ASSERT_TRUE(qputenv(name.constData(), "/nonexistent/" + name));
    const struct {
        const char* name;
        Way way;
    } ways[] = {
        {"detached", Way::Detached}, {"withlines", Way::WithLines},         {"script", Way::Script},
        {"toitsend", Way::ToItsEnd}, {"scripttoitsend", Way::ScriptToItsEnd}, {"onprocess", Way::OnProcess},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.name);
        const QString out = path(QLatin1String(w.name));
        QProcess own;
        // The caller's own process environment counts for nothing.
        own.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        ProgramStart::Request request{.file = script, .way = w.way, .args = {out}, .limitSeconds = 20, .process = &own};
        request.variables = {{QStringLiteral("PGPASSWORD"), QStringLiteral("set by the start")}};
        ProgramStart::Result r = ProgramStart::StartOrLoad(request);
        ASSERT_TRUE(r.refusal.isEmpty()) << r.refusal.toStdString();
        if (w.way == Way::WithLines)
            StartLines::ReadToEnd(r.lines, 20000);
        if (w.way == Way::OnProcess)
            own.waitForFinished(20000);
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(out); }, 20000));
        QMap<QByteArray, QByteArray> got;
        for (const QByteArray& entry : readFile(out).split('\0'))
            if (const qsizetype eq = entry.indexOf('='); eq > 0)
                got.insert(entry.left(eq), entry.mid(eq + 1));
        for (const QByteArray& name : handed)
            EXPECT_FALSE(got.contains(name)) << name.constData();
        for (const QByteArray& name : kept)
            EXPECT_EQ(got.value(name), "/nonexistent/" + name) << name.constData();
        EXPECT_EQ(QString::fromLocal8Bit(got.value("HOME")), mdlZLCommon::OsUserHome());
        EXPECT_EQ(QString::fromLocal8Bit(got.value("USER")), mdlZLCommon::OsUserName());
        EXPECT_EQ(QString::fromLocal8Bit(got.value("PATH")), ProgramRule::SystemPath());
        EXPECT_EQ(got.contains("PGPASSWORD"), w.way == Way::OnProcess);
        // Nothing beyond the kept names, PATH and the shell's own.
        for (auto it = got.cbegin(); it != got.cend(); ++it) {
            const QString name = QString::fromLatin1(it.key());
            EXPECT_TRUE(ProgramStart::KeptForChild(name, ProgramStart::DesktopStart(), ::geteuid() == 0) ||
                        name == QLatin1String("PATH") ||
                        name == QLatin1String("PWD") || name == QLatin1String("PGPASSWORD") ||
                        name == QLatin1String(StartLines::kEnvironment))
                << it.key().constData();
        }
    }
}

// The names kept: for every start; for a desktop start also the session's
// display, input method and scale; and for a desktop child not run as root
// its theme, desktop and base folders. Never the session manager, nor a
// name of where code is loaded from.
TEST(ChildEnvironment, TheKeptNames)
{
    const struct {
        const char* name;
        bool kept;          // for every start
        bool forDesktop;    // for a desktop start by another account
        bool forRootDesktop;  // for a desktop start by root
    } rows[] = {
        {"HOME", true, true, true},
        {"USER", true, true, true},
        {"LOGNAME", true, true, true},
        {"LANG", true, true, true},
        {"LANGUAGE", true, true, true},
        {"LC_ALL", true, true, true},
        {"LC_TIME", true, true, true},
        {"TZ", true, true, true},
        {"ZEPHLINK_HOME", true, true, true},
        {"INVOCATION_ID", true, true, true},
        {"NOTIFY_SOCKET", true, true, true},
        {"JOURNAL_STREAM", true, true, true},
        {"DISPLAY", false, true, true},
        {"WAYLAND_DISPLAY", false, true, true},
        {"XDG_RUNTIME_DIR", false, true, true},
        {"XAUTHORITY", false, true, true},
        {"DBUS_SESSION_BUS_ADDRESS", false, true, true},
        {"QT_QPA_PLATFORM", false, true, true},
        {"QT_IM_MODULE", false, true, true},
        {"QT_IM_MODULES", false, true, true},
        {"XMODIFIERS", false, true, true},
        {"GTK_IM_MODULE", false, true, true},
        {"QT_SCALE_FACTOR", false, true, true},
        {"QT_SCREEN_SCALE_FACTORS", false, true, true},
        {"QT_AUTO_SCREEN_SCALE_FACTOR", false, true, true},
        {"QT_ENABLE_HIGHDPI_SCALING", false, true, true},
        {"QT_FONT_DPI", false, true, true},
        {"GDK_SCALE", false, true, true},
        {"GDK_DPI_SCALE", false, true, true},
        {"QT_QPA_PLATFORMTHEME", false, true, false},
        {"QT_STYLE_OVERRIDE", false, true, false},
        {"GTK_THEME", false, true, false},
        {"XCURSOR_THEME", false, true, false},
        {"XCURSOR_SIZE", false, true, false},
        {"XDG_CURRENT_DESKTOP", false, true, false},
        {"XDG_SESSION_TYPE", false, true, false},
        {"XDG_SESSION_DESKTOP", false, true, false},
        {"DESKTOP_SESSION", false, true, false},
        {"XDG_CONFIG_HOME", false, true, false},
        {"XDG_DATA_HOME", false, true, false},
        {"XDG_CACHE_HOME", false, true, false},
        {"XDG_STATE_HOME", false, true, false},
        {"SESSION_MANAGER", false, false, false},
        {"XDG_DATA_DIRS", false, false, false},
        {"XDG_CONFIG_DIRS", false, false, false},
        {"GTK_MODULES", false, false, false},
        {"GTK_PATH", false, false, false},
        {"GIO_EXTRA_MODULES", false, false, false},
        {"GIO_MODULE_DIR", false, false, false},
        {"QT_PLUGIN_PATH", false, false, false},
        {"QT_QPA_PLATFORM_PLUGIN_PATH", false, false, false},
        {"QML_IMPORT_PATH", false, false, false},
        {"QML2_IMPORT_PATH", false, false, false},
        {"PATH", false, false, false},
        {"LD_PRELOAD", false, false, false},
        {"LD_LIBRARY_PATH", false, false, false},
        {"BASH_ENV", false, false, false},
        {"ENV", false, false, false},
        {"PYTHONPATH", false, false, false},
        {"PYTHONUSERBASE", false, false, false},
        {"PERL5LIB", false, false, false},
        {"PERL5OPT", false, false, false},
        {"PGHOST", false, false, false},
        {"PGSERVICEFILE", false, false, false},
        {"TMPDIR", false, false, false},
        {"ZL_FAST_PAUSE", false, false, false},
        {"home", false, false, false},
        {"LC", false, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QString name = QLatin1String(r.name);
        EXPECT_EQ(ProgramStart::KeptForChild(name, false, false), r.kept);
        EXPECT_EQ(ProgramStart::KeptForChild(name, false, true), r.kept);
        EXPECT_EQ(ProgramStart::KeptForChild(name, true, false), r.forDesktop);
        EXPECT_EQ(ProgramStart::KeptForChild(name, true, true), r.forRootDesktop);
    }
}

// HOME and the base folders as a start takes them from its caller: kept
// only when the folder is the account's own (root's or its, nobody else may
// write it), else HOME is the account's home from the account database and
// a base folder is gone; USER and LOGNAME name the account whatever they
// said.
TEST_F(ProgramStartRoad, HomeAndTheBaseFoldersAreTheAccountsOwnOrNone)
{
    if (!HostilePath::Possible())
        GTEST_SKIP() << "giving a folder to another account needs root";
    const QString own = path(QStringLiteral("own"));
    const QString theirs = path(QStringLiteral("theirs"));
    const QString open = path(QStringLiteral("open"));
    for (const QString& f : {own, theirs, open})
        ASSERT_TRUE(FixtureModes::Folder(f, 0700));
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), HostilePath::kOther, HostilePath::kOther), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    const QString account = mdlZLCommon::OsUserHome();
    const QString name = mdlZLCommon::OsUserName();
    const struct {
        const char* what;
        QString given;  // null: not set
        QString home;   // HOME after the judgement
        bool baseKept;  // the same folder as XDG_CONFIG_HOME
    } rows[] = {
        {"the account's own", own, own, true},
        {"another account's", theirs, account, false},
        {"one others may write", open, account, false},
        {"/tmp", QStringLiteral("/tmp"), account, false},
        {"missing", path(QStringLiteral("missing")), account, false},
        {"relative", QStringLiteral("own"), account, false},
        {"empty", QStringLiteral(""), account, false},
        {"not set", QString(), account, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        QProcessEnvironment env;
        if (!r.given.isNull()) {
            env.insert(QStringLiteral("HOME"), r.given);
            for (const char* base : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
                env.insert(QLatin1String(base), r.given);
        }
        env.insert(QStringLiteral("USER"), QStringLiteral("someone"));
        ProgramStart::JudgeAccountFolders(env, true);
        EXPECT_EQ(env.value(QStringLiteral("HOME")), r.home);
        for (const char* base : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            EXPECT_EQ(env.contains(QLatin1String(base)), r.baseKept) << base;
            if (r.baseKept) {
                EXPECT_EQ(env.value(QLatin1String(base)), r.given) << base;
            }
        }
        EXPECT_EQ(env.value(QStringLiteral("USER")), name);
        EXPECT_EQ(env.value(QStringLiteral("LOGNAME")), name);
    }
    // The program's own environment gains nothing it was not handed (a CGI
    // writes its environment into its request file): only what is there
    // is judged.
    QProcessEnvironment programs;
    programs.insert(QStringLiteral("USER"), QStringLiteral("someone"));
    ProgramStart::JudgeAccountFolders(programs, false);
    EXPECT_FALSE(programs.contains(QStringLiteral("HOME")));
    EXPECT_FALSE(programs.contains(QStringLiteral("LOGNAME")));
    EXPECT_EQ(programs.value(QStringLiteral("USER")), name);
    programs.insert(QStringLiteral("HOME"), theirs);
    ProgramStart::JudgeAccountFolders(programs, false);
    EXPECT_EQ(programs.value(QStringLiteral("HOME")), account);
}

// What a program's own start drops of its caller's: the toolkit's plugin
// and import paths always, and as root the theme's names and GTK's and
// GIO's modules; HOME judged in its own environment, the rest left.
TEST_F(ProgramStartRoad, AStartDropsWhatWouldLoadTheCallersCode)
{
    const QList<QByteArray> dropped{"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QML_IMPORT_PATH",
                                    "QML2_IMPORT_PATH"};
    const QList<QByteArray> byRoot{"QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "GTK_THEME",       "XCURSOR_THEME",
                                   "XCURSOR_SIZE",         "GTK_MODULES",       "GTK_PATH",        "GIO_EXTRA_MODULES",
                                   "GIO_MODULE_DIR"};
    const QList<QByteArray> left{"QT_IM_MODULE", "QT_SCALE_FACTOR", "LANGUAGE"};
    const QList<QByteArray> all = dropped + byRoot + left + QList<QByteArray>{"HOME"};
    QMap<QByteArray, QByteArray> before;
    for (const QByteArray& n : all)
        if (qEnvironmentVariableIsSet(n.constData()))
            before.insert(n, qgetenv(n.constData()));
    const auto restore = qScopeGuard([&] {
        for (const QByteArray& n : all)
            if (before.contains(n))
                qputenv(n.constData(), before.value(n));
            else
                qunsetenv(n.constData());
    });
    for (const QByteArray& n : all)
        qputenv(n.constData(), QFile::encodeName(path(QStringLiteral("theirs/"))) + n);
    ProgramStart::TakeFromCaller();
    for (const QByteArray& n : dropped)
        EXPECT_FALSE(qEnvironmentVariableIsSet(n.constData())) << n.constData();
    for (const QByteArray& n : byRoot)
        EXPECT_EQ(qEnvironmentVariableIsSet(n.constData()), ::geteuid() != 0) << n.constData();
    for (const QByteArray& n : left)
        EXPECT_TRUE(qEnvironmentVariableIsSet(n.constData())) << n.constData();
    EXPECT_EQ(qEnvironmentVariable("HOME"), mdlZLCommon::OsUserHome());
}

// The search path leaves out a folder whose entries another account may
// add or change (Debian's /usr/local is 2775 root:staff on some hosts), and
// one reached through such a folder; a sound one stays, in its place.
TEST_F(ProgramStartRoad, ASearchPathFolderAnotherAccountMayAddToIsLeftOut)
{
    if (!HostilePath::Possible())
        GTEST_SKIP() << "giving a folder to another account needs root";
    const QString staff = path(QStringLiteral("staff"));
    const QString inner = staff + QStringLiteral("/bin");
    const QString sticky = path(QStringLiteral("sticky"));
    const QString theirs = path(QStringLiteral("theirs"));
    const QString sound = path(QStringLiteral("sound"));
    for (const QString& f : {staff, inner, sticky, theirs, sound})
        ASSERT_TRUE(FixtureModes::Folder(f, 0755));
    ASSERT_EQ(::chmod(QFile::encodeName(staff).constData(), 02775), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(sticky).constData(), 01777), 0);
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), HostilePath::kOther, HostilePath::kOther), 0);

    QStringList leftOut;
    EXPECT_EQ(ProgramRule::JudgedSearchPath(QStringList{staff, inner, sticky, theirs, sound, QStringLiteral("/usr/bin")}
                                                .join(QLatin1Char(':')),
                                            &leftOut),
              sound + QStringLiteral(":/usr/bin"));
    // Each folder left out has its line, naming it and why, in its place.
    QStringList lines;
    for (const QString& f : {staff, inner, sticky, theirs})
        lines << ProgramRule::SystemFolderRefusal(f);
    EXPECT_EQ(leftOut, lines);
    EXPECT_FALSE(lines.contains(QString()));
    const QString fix = QStringLiteral("the family finds no program in it by name; to have it searched, make it and "
                                       "every folder above it root's, that neither group nor others may write");
    EXPECT_EQ(ProgramRule::SystemFolderRefusal(staff),
              QStringLiteral("Folder is writable by its group or others - not used: %1 (owner root, mode 02775; fix: %2)")
                  .arg(staff, fix));
    EXPECT_EQ(ProgramRule::SystemFolderRefusal(inner),
              QStringLiteral("Folder is reached through a folder that is not root's alone - not used: %1 (%2/: owner "
                             "root, mode 02775; fix: %3)")
                  .arg(inner, staff, fix));
    EXPECT_EQ(ProgramRule::SystemFolderRefusal(theirs),
              QStringLiteral("Folder is not owned by root - not used: %1 (owner %2, mode 0755; fix: %3)")
                  .arg(theirs, accountName(HostilePath::kOther), fix));
}

// A name env hands on (a command's words, or a script's first line) is
// found on the system's path and judged: the system's own program runs
// whatever the inherited PATH puts first; a name found nowhere there, one
// sent to a search path of env's own and one named by a relative path are
// refused with their line, and nothing of the other account's runs.
TEST_F(ProgramStartRoad, ANameEnvHandsOnIsFoundOnTheSystemsPathAndJudged)
{
    if (!HostilePath::Possible())
        GTEST_SKIP() << "giving a folder to another account needs root";
    HostilePath hostile(path(QStringLiteral("theirs")));
    ASSERT_TRUE(hostile.Ok());
    for (const char* name : {"touch", "sh", "zlprobe"})
        ASSERT_TRUE(hostile.Plant(QLatin1String(name)));
    const QString env = QStringLiteral("/usr/bin/env");
    const QString fix = QStringLiteral("name the program by its full path: one of root's that neither group nor "
                                       "others may write, nor a folder above it");
    const QString nowhere = QStringLiteral("hands on a name found in no folder of the system's path (%1): zlprobe")
                                .arg(ProgramRule::SystemPath());
    const QString ownPath = QStringLiteral("hands on a name to a search path of its own: touch");
    const auto commandLine = [&](const QString& why) {
        return QStringLiteral("Program %1 - not used: %2 (fix: %3)").arg(why, env, fix);
    };
    struct Case {
        const char* what;
        QStringList words;  // before the mark's file
        QString why;        // empty: runs
    } commands[] = {
        {"a name", {"touch"}, {}},
        {"a name with options and an assignment", {"-u", "HOME", "--chdir=/", "--", "TZ=UTC", "LC_ALL=C", "touch"}, {}},
        {"a split string", {"-S", "touch"}, {}},
        {"a full path", {"/usr/bin/touch"}, {}},
        {"a name on no folder of the system's path", {"zlprobe"}, nowhere},
        {"a search path of its own", {"PATH=" + hostile.Folder(), "touch"}, ownPath},
        {"the environment emptied", {"-i", "touch"}, ownPath},
        {"PATH unset in a split string", {"-S", "--unset=PATH touch"}, ownPath},
        {"a relative path", {"./touch"}, QStringLiteral("hands on a program named by no full path: ./touch")},
        {"the locale and the zone set", {"LANG=C.UTF-8", "LC_ALL=C", "TZ=UTC", "touch"}, {}},
    };
    // What env sets, the program it starts inherits: a loader's or an
    // interpreter's variable (another account's file or folder) is refused,
    // for a full path and in a split string alike.
    const QString theirs = hostile.Folder() + QStringLiteral("/x");
    const auto setLine = [](const char* name, const char* program) {
        return QStringLiteral("sets a variable other than LANG, LC_* and TZ for the program it starts: %1 (%2)")
            .arg(QLatin1String(name), QLatin1String(program));
    };
    const struct {
        const char* name;
        QStringList words;
        const char* program;
    } sets[] = {
        {"BASH_ENV", {"BASH_ENV=" + theirs, "/bin/bash", "-c", "touch \"$0\""}, "/bin/bash"},
        {"PYTHONPATH", {"PYTHONPATH=" + theirs, "touch"}, "touch"},
        {"PERL5LIB", {"PERL5LIB=" + theirs, "touch"}, "touch"},
        {"PERL5OPT", {"-S", "PERL5OPT=-I" + theirs + " touch"}, "touch"},
        {"LD_PRELOAD", {"--", "LD_PRELOAD=" + theirs, "/usr/bin/touch"}, "/usr/bin/touch"},
        {"HOME", {"TZ=UTC", "HOME=" + theirs, "touch"}, "touch"},
    };
    int n = 0;
    for (const Case& c : commands) {
        SCOPED_TRACE(c.what);
        const QString out = path(QStringLiteral("command%1").arg(++n));
        const ProgramStart::Result r = ProgramStart::StartOrLoad({.file = env,
                                                                  .way = Way::ToItsEnd,
                                                                  .from = ProgramStart::From::Named,
                                                                  .args = c.words + QStringList{out},
                                                                  .limitSeconds = 20});
        EXPECT_EQ(r.refusal, c.why.isEmpty() ? QString() : commandLine(c.why));
        EXPECT_EQ(QFileInfo::exists(out), c.why.isEmpty());
    }
    for (const auto& s : sets) {
        SCOPED_TRACE(s.name);
        const QString out = path(QStringLiteral("set%1").arg(++n));
        const ProgramStart::Result r = ProgramStart::StartOrLoad({.file = env,
                                                                  .way = Way::ToItsEnd,
                                                                  .from = ProgramStart::From::Named,
                                                                  .args = s.words + QStringList{out},
                                                                  .limitSeconds = 20});
        EXPECT_EQ(r.refusal, QStringLiteral("Program %1 - not used: %2 (fix: set no variable in env's words but LANG, "
                                            "LC_* or TZ)")
                                 .arg(setLine(s.name, s.program), env));
        EXPECT_FALSE(QFileInfo::exists(out));
    }

    // A script's first line: what env is handed there is judged the same.
    const QString prog = path(QStringLiteral("prog/"));
    ASSERT_TRUE(FixtureModes::Folder(prog, 0755));
    const QString scriptFix = QStringLiteral("name in its first line an interpreter of root's by its full path that "
                                             "neither group nor others may write, nor a folder above it");
    struct Script {
        const char* what;
        QByteArray line;
        QString why;
    } scripts[] = {
        {"a name", "#!/usr/bin/env sh", {}},
        {"a split string", "#!/usr/bin/env -S sh -e", {}},
        {"a name on no folder of the system's path", "#!/usr/bin/env zlprobe", nowhere},
        {"a search path of its own", "#!/usr/bin/env -S PATH=/tmp touch",
         QStringLiteral("hands on a name to a search path of its own: touch")},
        {"an interpreter's variable", "#!/usr/bin/env -S PERL5OPT=-I/tmp touch", setLine("PERL5OPT", "touch")},
        {"the zone", "#!/usr/bin/env -S TZ=UTC sh", {}},
    };
    for (const Script& c : scripts) {
        SCOPED_TRACE(c.what);
        const QString script = prog + QStringLiteral("script%1").arg(++n);
        const QString out = path(QStringLiteral("script%1.out").arg(n));
        writeFile(script, c.line + "\n/usr/bin/touch \"$1\"\n");
        ASSERT_EQ(::chmod(QFile::encodeName(script).constData(), 0755), 0);
        const ProgramStart::Result r =
            ProgramStart::StartOrLoad({.file = script, .way = Way::ToItsEnd, .args = {out}, .limitSeconds = 20});
        EXPECT_EQ(r.refusal, c.why.isEmpty() ? QString()
                                             : QStringLiteral("Program %1 - not used: %2 (owner root, mode 0755; fix: %3)")
                                                   .arg(c.why, script, scriptFix));
        EXPECT_EQ(QFileInfo::exists(out), c.why.isEmpty());
    }
    EXPECT_EQ(hostile.Ran(), QByteArray());
}

// The operator's link (root's) into another account's folder: the folder
// is theirs to keep, so the line names the program and the link, and its
// fix removes the link; for a program started, a script read and a system
// program named by the link alike.
TEST_F(ProgramStartRoad, ALinkIntoAnotherAccountsFolderIsNamedAsTheLink)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another account needs root";
    const QString prog = path(QStringLiteral("prog/"));
    const QString theirs = path(QStringLiteral("theirs/"));
    ASSERT_TRUE(FixtureModes::Folder(prog, 0755));
    ASSERT_TRUE(FixtureModes::Folder(theirs, 0755));
    plant(Way::Detached, theirs + QStringLiteral("job"), 0755);
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), HostilePath::kOther, HostilePath::kOther), 0);
    const QString link = prog + QStringLiteral("job");
    ASSERT_TRUE(TrustedFolder::Link(theirs + QStringLiteral("job"), link));
    const auto line = [&](const char* what) {
        return QStringLiteral("%1 is reached through the link %2 into a folder that is not owned by root or the "
                              "service - not used: %2 (%3: owner %4, mode 0755; fix: remove the link %2)")
            .arg(QLatin1String(what), link, theirs, accountName(HostilePath::kOther));
    };
    const ProgramStart::Result r = ProgramStart::StartOrLoad({.file = link, .way = Way::ToItsEnd, .limitSeconds = 20});
    EXPECT_EQ(r.refusal, line("Program"));
    QByteArray bytes;
    QString refusal;
    EXPECT_FALSE(ProgramStart::ReadScript(link, bytes, &refusal));
    EXPECT_EQ(refusal, line("Script"));

    // Named as a system program (a trigger's command): the same line, with
    // the folder as the system-program rule holds it.
    const QString system = QStringLiteral("Program is reached through the link %1 into a folder that is not root's "
                                          "alone - not used: %1 (%2: owner %3, mode 0755; fix: remove the link %1)")
                               .arg(link, theirs, accountName(HostilePath::kOther));
    EXPECT_EQ(ProgramRule::SystemProgramRefusal(link), system);
    const ProgramStart::Result named = ProgramStart::StartOrLoad(
        {.file = link, .way = Way::ToItsEnd, .from = ProgramStart::From::Named, .limitSeconds = 20});
    EXPECT_EQ(named.refusal, system);
    EXPECT_TRUE(ran().isEmpty()) << ran().toStdString();
}

}  // namespace
