/*
 * Judges a program, script or library before it is started or loaded, and decides which variables
 * a child inherits. StartOrLoad settles the path, asks ProgramRule for a refusal line, and only
 * without one takes the road the request's way names. Detached starts and starts on a caller's
 * QProcess get ChildEnvironment, which begins empty, admits names through KeptForChild, has its
 * folders corrected by JudgeAccountFolders and ends with the judged PATH. TakeFromCaller applies
 * that folder judgement to this process's own environment, so it changes what later reads of the
 * environment see.
 */
#include "shared/process/ProgramStart.h"

#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/OsUser.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/ProgramRule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QProcess>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace ProgramStart {

namespace {

// Serves both Detached and Script: for a script the shell is the program and the script's path
// leads the arguments. The QProcess only carries the settings; the child outlives it. 0 means
// nothing started.
qint64 startDetached(const QString& program, const QStringList& args, const Request& request)
{
    QProcess p;
    p.setProcessEnvironment(ChildEnvironment());
    p.setProgram(program);
    p.setArguments(args);
    if (!request.workingFolder.isEmpty())
        p.setWorkingDirectory(request.workingFolder);
    p.setStandardInputFile(QProcess::nullDevice());
    // Without hidden, the child goes on writing to this program's own output and error streams.
    if (request.hidden) {
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
    }
    qint64 pid = 0;
    return p.startDetached(&pid) ? pid : 0;  // a missing program starts nothing
}

// Sets either result.library or result.loadError, never both.
void load(const QString& path, Result& result)
{
    // Only the full path: a library found by the usual search could be any
    // file of that name on the library path.
    auto library = std::make_shared<QLibrary>(path);
    if (library->load())
        result.library = std::move(library);
    else
        result.loadError = library->errorString();
}

// The default takes in every way that runs the file itself, so that its "#!" line is judged. A new
// way that gives the file to a shell or loads it needs a case here and an exclusion in
// StartOrLoad's runsItself.
ProgramRule::ProgramUse useOf(Way way)
{
    switch (way) {
    case Way::Script:
        return ProgramRule::ProgramUse::Shell;
    case Way::ScriptToItsEnd:
        return ProgramRule::ProgramUse::OperatorScript;
    case Way::Library:
        return ProgramRule::ProgramUse::Load;
    default:
        return ProgramRule::ProgramUse::Run;
    }
}

// The path a named program is started by, a bare name found on the
// system's path; empty when there is none to start.
QString namedPath(const QString& file)
{
    if (file.isEmpty())
        return QString();
    if (!file.contains(QLatin1Char('/')))
        return ProgramRule::FindOnSystemPath(file);
    // A relative path is taken from this program's current folder, not from the request's
    // workingFolder: "bin/tool" in /srv becomes /srv/bin/tool. Cleaning also takes out "..",
    // without which "<program folder>/../x" would pass inProgramFolder's prefix test.
    return QDir::cleanPath(QDir::current().absoluteFilePath(file));
}

// Compares text only, so path must already be absolute and cleaned. The added "/" keeps a
// neighbour out: with the folder /opt/zl, /opt/zlother/x does not count.
bool inProgramFolder(const QString& path)
{
    const QString folder = QDir::cleanPath(mdlZLCommon::ProgramFolder());
    return path.startsWith(folder + QLatin1Char('/'));
}

}  // namespace

// Works on a copy of the request, because a named file is replaced by its settled path; that same
// path is then judged and started. Every way passes the judgement before the switch.
Result StartOrLoad(const Request& given)
{
    Result result;
    Request request = given;
    if (request.from == From::Named) {
        request.file = namedPath(given.file);
        // Nothing of that name: nothing starts, as for a missing program.
        if (request.file.isEmpty()) {
            // The outcome is NotStarted with no refusal line, which is how a caller tells a name
            // that was not found from a program that was refused.
            result.run.outcome = mdlZLCommon::BoundedRun::NotStarted;
            return result;
        }
        // Where the file lies chooses the rule, not who named it: an operator's command inside the
        // program folder is still held to the family's rule.
        result.refusal = inProgramFolder(request.file) ? ProgramRule::ProgramRefusal(request.file, useOf(request.way))
                                                       : ProgramRule::SystemProgramRefusal(request.file);
    } else {
        // No lookup and no test of the place here: the path is used as given and must pass the
        // program folder's rule.
        result.refusal = ProgramRule::ProgramRefusal(request.file, useOf(request.way));
    }
    // A program run as itself (no shell reads it, nothing loads it) may
    // hand a name on to be found: that name is judged too.
    const bool runsItself = request.way != Way::Script && request.way != Way::ScriptToItsEnd &&
                            request.way != Way::Library;
    // With /usr/bin/env and the argument NAME, env itself has passed by now and NAME decides.
    // Asked only when nothing was refused yet, so an earlier refusal line is not overwritten.
    if (!result.Refused() && runsItself)
        result.refusal = ProgramRule::HandedOnRefusal(request.file, request.args);
    // The one line goes into three fields, so that a caller that reads only run or only loadError
    // still learns the reason.
    if (result.Refused()) {
        result.run.outcome = mdlZLCommon::BoundedRun::NotStarted;
        result.run.startError = result.refusal;
        result.loadError = result.refusal;
        return result;
    }
    switch (request.way) {
    case Way::Detached:
        result.pid = startDetached(request.file, request.args, request);
        break;
    case Way::WithLines:
        result.lines = StartLines::Start(request.file, request.args, request.workingFolder);
        result.pid = result.lines.pid;
        break;
    case Way::Script:
        result.pid = startDetached(QString::fromLatin1(kShell), QStringList{request.file} + request.args, request);
        break;
    // A caller without a wait step gets one that waits at most 100 ms a call, so control returns
    // to RunBounded while the program is still running.
    case Way::ToItsEnd:
        result.run = mdlZLCommon::RunBounded(
            request.file, request.args, request.limitSeconds,
            request.waitStep ? request.waitStep : [](QProcess& p) { p.waitForFinished(100); }, request.stopWanted);
        break;
    case Way::ScriptToItsEnd:
        result.run = mdlZLCommon::RunBounded(
            QString::fromLatin1(kShell), QStringList{request.file} + request.args, request.limitSeconds,
            request.waitStep ? request.waitStep : [](QProcess& p) { p.waitForFinished(100); }, request.stopWanted);
        break;
    case Way::Library:
        load(request.file, result);
        break;
    case Way::OnProcess:
        if (request.process) {
            // The family's choice, whatever the caller's process was given,
            // and what this start sets itself.
            QProcessEnvironment env = ChildEnvironment();
            // Inserted after the family's choice, so a variable of the request wins over one of
            // the same name, PATH included.
            for (const auto& [name, value] : request.variables)
                env.insert(name, value);
            request.process->setProcessEnvironment(env);
            request.process->start(request.file, request.args);
            // start does not wait for the program to be running, so an id here is no proof of
            // success; the caller still has to ask the process, as ServiceStates does with
            // waitForStarted.
            result.pid = request.process->processId();
        }
        break;
    }
    return result;
}

namespace {

// A desktop session's theme: the toolkit's platform theme loads GTK's,
// which loads the modules the user's settings name.
const QStringList& themeNames()
{
    static const QStringList names{QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("QT_STYLE_OVERRIDE"),
                                   QStringLiteral("GTK_THEME"), QStringLiteral("XCURSOR_THEME"),
                                   QStringLiteral("XCURSOR_SIZE")};
    return names;
}

// These values are folders. KeptForChild admits them, JudgeAccountFolders removes those that are
// not the account's own, and TakeFromCaller writes the outcome back, so a name added here takes
// part in all three.
const QStringList& baseFolderNames()
{
    static const QStringList names{QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("XDG_DATA_HOME"),
                                   QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("XDG_STATE_HOME")};
    return names;
}

// Why path is not the running account's own folder; empty when it is.
QString notOwnFolder(const QString& path)
{
    // The answer is a phrase that follows the path in a message, as in "HOME rel is no full path".
    if (!path.startsWith(QLatin1Char('/')))
        return path.isEmpty() ? QStringLiteral("is empty") : QStringLiteral("is no full path");
    const OwnFolder folder(path, OwnFolder::Rule::Account);
    if (folder.IsOpen())
        return QString();
    if (!folder.Why().isEmpty())
        return folder.Why();
    // Empty means accepted, so a folder that failed to open without a reason must still yield some
    // text.
    return QStringLiteral("cannot be opened");
}

std::atomic<bool> g_noHomeSaid{false};

}  // namespace

// A list of what may pass: a name found in none of the lists, such as LD_PRELOAD, is dropped.
// LC_TIME reaches every child, DISPLAY only a desktop's, and GTK_THEME only a desktop's that does
// not run as root.
bool KeptForChild(const QString& name, bool desktop, bool root)
{
    static const QStringList kept{QStringLiteral("HOME"),          QStringLiteral("USER"),
                                  QStringLiteral("LOGNAME"),       QStringLiteral("LANG"),
                                  QStringLiteral("LANGUAGE"),      QStringLiteral("TZ"),
                                  QStringLiteral("INVOCATION_ID"), QStringLiteral("NOTIFY_SOCKET"),
                                  QStringLiteral("JOURNAL_STREAM")};
    // The display, the input method and the scale: without them a window
    // opens elsewhere, takes no typing of an input method, or comes
    // unscaled.
    static const QStringList display{
        QStringLiteral("DISPLAY"),                     QStringLiteral("WAYLAND_DISPLAY"),
        QStringLiteral("XDG_RUNTIME_DIR"),             QStringLiteral("XAUTHORITY"),
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),    QStringLiteral("QT_QPA_PLATFORM"),
        QStringLiteral("QT_IM_MODULE"),                QStringLiteral("QT_IM_MODULES"),
        QStringLiteral("XMODIFIERS"),                  QStringLiteral("GTK_IM_MODULE"),
        QStringLiteral("QT_SCALE_FACTOR"),             QStringLiteral("QT_SCREEN_SCALE_FACTORS"),
        QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"), QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"),
        QStringLiteral("QT_FONT_DPI"),                 QStringLiteral("GDK_SCALE"),
        QStringLiteral("GDK_DPI_SCALE")};
    static const QStringList session{QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("XDG_SESSION_TYPE"),
                                     QStringLiteral("XDG_SESSION_DESKTOP"), QStringLiteral("DESKTOP_SESSION")};
    if (kept.contains(name) || name.startsWith(QLatin1String("LC_")) || name.startsWith(QLatin1String("ZEPHLINK_")))
        return true;
    if (!desktop)
        return false;
    if (display.contains(name))
        return true;
    return !root && (themeNames().contains(name) || session.contains(name) || baseFolderNames().contains(name));
}

bool DesktopStart()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // The class is asked for by name, which needs no link to the GUI library. Before an
    // application object exists, the run mode alone decides.
    return (app != nullptr && app->inherits("QGuiApplication")) || ctx().Run_Type == QLatin1String("Application");
}

// With fill, HOME, USER and LOGNAME are added when absent; without it, only names already in env
// are corrected or removed.
void JudgeAccountFolders(QProcessEnvironment& env, bool fill)
{
    const QString homeName = QStringLiteral("HOME");
    const bool handed = env.contains(homeName);
    const QString given = env.value(homeName);
    const QString givenWhy = handed ? notOwnFolder(given) : QStringLiteral("is not set");
    // A HOME that passes is left alone. One that fails, or is absent under fill, gives way to the
    // account database's home if that passes the same test; otherwise env ends up with no HOME.
    if ((handed || fill) && !givenWhy.isEmpty()) {
        const QString account = mdlZLCommon::OsUserHome();
        const QString accountWhy = account.isEmpty() ? QStringLiteral("is not in the account database")
                                                     : notOwnFolder(account);
        if (accountWhy.isEmpty()) {
            env.insert(homeName, account);
        } else {
            env.remove(homeName);
            // Said for a HOME taken away; none handed has nothing to say.
            if (handed && !g_noHomeSaid.exchange(true)) {
                const QString told = given.isEmpty() ? QStringLiteral("HOME %1").arg(givenWhy)
                                                     : QStringLiteral("HOME %1 %2").arg(given, givenWhy);
                const QString line = QStringLiteral("%1, and the account's home %2 %3 - HOME removed, the user's "
                                                    "settings store not used")
                                         .arg(told, account.isEmpty() ? QStringLiteral("(none)") : account, accountWhy);
                std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.toLocal8Bit().constData());
            }
        }
    }
    // No replacement is needed: programs that follow the XDG convention fall back to folders under
    // HOME, which is settled above.
    for (const QString& name : baseFolderNames())
        if (env.contains(name) && !notOwnFolder(env.value(name)).isEmpty())
            env.remove(name);
    // These two are not compared but overwritten with the account's name, or removed when it has
    // none.
    const QString user = mdlZLCommon::OsUserName();
    for (const QString& name : {QStringLiteral("USER"), QStringLiteral("LOGNAME")}) {
        if (!fill && !env.contains(name))
            continue;
        if (user.isEmpty())
            env.remove(name);
        else
            env.insert(name, user);
    }
}

// Helps only against what is read afterwards, so it belongs before the application object is made
// and plugins are looked up.
void TakeFromCaller()
{
    static const QStringList loads{QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"),
                                   QStringLiteral("QML_IMPORT_PATH"), QStringLiteral("QML2_IMPORT_PATH")};
    static const QStringList rootLoads{QStringLiteral("GTK_MODULES"), QStringLiteral("GTK_PATH"),
                                       QStringLiteral("GIO_EXTRA_MODULES"), QStringLiteral("GIO_MODULE_DIR")};
    QStringList dropped = loads;
    // Under other accounts this process keeps its theme and GTK module variables; KeptForChild
    // still hands the module ones to no child.
    if (::geteuid() == 0)
        dropped << themeNames() << rootLoads;
    for (const QString& name : dropped)
        qunsetenv(name.toLatin1().constData());
    // Only what was handed is judged: a name added here would reach what the
    // program writes of its own environment (a CGI's request file).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    JudgeAccountFolders(env, false);
    QStringList judged = baseFolderNames();
    judged << QStringLiteral("HOME") << QStringLiteral("USER") << QStringLiteral("LOGNAME");
    for (const QString& name : judged) {
        // env is a copy, so each judged name is carried back by hand; unsetting one that was never
        // there changes nothing.
        if (env.contains(name))
            qputenv(name.toLatin1().constData(), env.value(name).toLocal8Bit());
        else
            qunsetenv(name.toLatin1().constData());
    }
}

QProcessEnvironment ChildEnvironment()
{
    const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    const bool desktop = DesktopStart();
    const bool root = ::geteuid() == 0;
    QProcessEnvironment env;
    for (const QString& name : inherited.keys())
        if (KeptForChild(name, desktop, root))
            env.insert(name, inherited.value(name));
    // Judged again: the environment may have changed since the start, and
    // a program that made no start of its own still hands on only this.
    JudgeAccountFolders(env, true);
    // Never empty: an empty one would have the child inherit everything.
    env.insert(QStringLiteral("PATH"), ProgramRule::SystemPath());
    return env;
}

// Follows the operator's links, which InstallCopy refuses.
bool ReadScript(const QString& path, QByteArray& bytes, QString* refusal)
{
    return ProgramRule::ReadProgramFile(path, bytes, refusal, QStringLiteral("Script"));
}

bool InstallCopy(const QString& source, const QString& target, bool served, const QString& what, QString* refusal)
{
    struct stat st {};
    const int fd = ProgramRule::OpenProgramFile(source, st, refusal, what, false);
    if (fd < 0)
        return false;
    // Copies from the descriptor that was judged, so a file put at source's path meanwhile is not
    // the one copied. A failure here leaves refusal untouched.
    const bool ok = mdlZLCommon::CopyOpenedFile(fd, target, served);
    ::close(fd);
    return ok;
}

// Returns only when the exec failed, with errno set. /proc/self/exe names the running program even
// if its file was since replaced on disk, and envp goes on as given, without ChildEnvironment.
void RunAgain(char* const argv[], char* const envp[])
{
    ::execve("/proc/self/exe", argv, envp);
}

}  // namespace ProgramStart
