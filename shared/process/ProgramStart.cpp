#include "shared/process/ProgramStart.h"

#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/ProgramRule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

namespace ProgramStart {

namespace {

qint64 startDetached(const QString& program, const QStringList& args, const Request& request)
{
    QProcess p;
    p.setProcessEnvironment(ChildEnvironment());
    p.setProgram(program);
    p.setArguments(args);
    if (!request.workingFolder.isEmpty())
        p.setWorkingDirectory(request.workingFolder);
    p.setStandardInputFile(QProcess::nullDevice());
    if (request.hidden) {
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
    }
    qint64 pid = 0;
    return p.startDetached(&pid) ? pid : 0;  // a missing program starts nothing
}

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
    return QDir::cleanPath(QDir::current().absoluteFilePath(file));
}

bool inProgramFolder(const QString& path)
{
    const QString folder = QDir::cleanPath(mdlZLCommon::ProgramFolder());
    return path.startsWith(folder + QLatin1Char('/'));
}

}  // namespace

Result StartOrLoad(const Request& given)
{
    Result result;
    Request request = given;
    if (request.from == From::Named) {
        request.file = namedPath(given.file);
        // Nothing of that name: nothing starts, as for a missing program.
        if (request.file.isEmpty()) {
            result.run.outcome = mdlZLCommon::BoundedRun::NotStarted;
            return result;
        }
        result.refusal = inProgramFolder(request.file) ? ProgramRule::ProgramRefusal(request.file, useOf(request.way))
                                                       : ProgramRule::SystemProgramRefusal(request.file);
    } else {
        result.refusal = ProgramRule::ProgramRefusal(request.file, useOf(request.way));
    }
    // A program run as itself (no shell reads it, nothing loads it) may
    // hand a name on to be found: that name is judged too.
    const bool runsItself = request.way != Way::Script && request.way != Way::ScriptToItsEnd &&
                            request.way != Way::Library;
    if (!result.Refused() && runsItself)
        result.refusal = ProgramRule::HandedOnRefusal(request.file, request.args);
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
            for (const auto& [name, value] : request.variables)
                env.insert(name, value);
            request.process->setProcessEnvironment(env);
            request.process->start(request.file, request.args);
            result.pid = request.process->processId();
        }
        break;
    }
    return result;
}

bool KeptForChild(const QString& name, bool desktop)
{
    static const QStringList kept{QStringLiteral("HOME"),          QStringLiteral("USER"),
                                  QStringLiteral("LOGNAME"),       QStringLiteral("LANG"),
                                  QStringLiteral("TZ"),            QStringLiteral("INVOCATION_ID"),
                                  QStringLiteral("NOTIFY_SOCKET"), QStringLiteral("JOURNAL_STREAM")};
    static const QStringList display{QStringLiteral("DISPLAY"),         QStringLiteral("WAYLAND_DISPLAY"),
                                     QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("XAUTHORITY"),
                                     QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("QT_QPA_PLATFORM")};
    return kept.contains(name) || name.startsWith(QLatin1String("LC_")) ||
           name.startsWith(QLatin1String("ZEPHLINK_")) || (desktop && display.contains(name));
}

bool DesktopStart()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return (app != nullptr && app->inherits("QGuiApplication")) || ctx().Run_Type == QLatin1String("Application");
}

QProcessEnvironment ChildEnvironment()
{
    const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    const bool desktop = DesktopStart();
    QProcessEnvironment env;
    for (const QString& name : inherited.keys())
        if (KeptForChild(name, desktop))
            env.insert(name, inherited.value(name));
    // Never empty: an empty one would have the child inherit everything.
    env.insert(QStringLiteral("PATH"), ProgramRule::SystemPath());
    return env;
}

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
    const bool ok = mdlZLCommon::CopyOpenedFile(fd, target, served);
    ::close(fd);
    return ok;
}

void RunAgain(char* const argv[], char* const envp[])
{
    ::execve("/proc/self/exe", argv, envp);
}

}  // namespace ProgramStart
