// The one road by which the family starts or loads anything from its program
// folder: a program (left running, with or without its first lines to read,
// or run to its end within a bound), a script the shell runs, the filter
// library. StartOrLoad first judges the file by the program rule
// (ProgramRule::ProgramRefusal): what runs or loads from there runs with the
// caller's rights, root's where the family runs as root, so a file another
// account could have put or changed is neither started nor loaded. Its
// refusal line comes back for the caller to show the way its program shows
// refusals (a box in a desktop program, a line in a module's log). A
// program a file of the family names (a log trigger's command) comes this
// way too, judged where it lies: in the program folder by the program rule,
// elsewhere only as a system program of root's (ProgramRule::
// SystemProgramRefusal), and so do the outside programs the family itself
// names (systemctl, pg_dump, efax). A bare name is found on the system's
// path, a name that env hands on is judged as well, and every child starts
// with that path as its PATH and with an environment the family chose
// (ChildEnvironment): what the environment this program inherited says
// never picks what runs. Nothing here throws.
#pragma once

#include "shared/process/StartLines.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QLibrary;
class QProcess;

namespace ProgramStart {

enum class Way {
    // Started and left running, standard input on the null device; hidden
    // puts its output there too.
    Detached,
    // Started and left running, its first lines to read (StartLines::Start).
    WithLines,
    // The file is a script: /bin/sh runs it with args, left running as
    // Detached.
    Script,
    // Run to its end, at most limitSeconds (mdlZLCommon::RunBounded).
    ToItsEnd,
    // The file is the operator's script (a drop or response folder's batch
    // file): /bin/sh runs it with args to its end, as ToItsEnd; a refusal's
    // fix is to write it anew, there being no build it comes from.
    ScriptToItsEnd,
    // Loaded into this process by its full path, never searched for.
    Library,
    // Started on the caller's own QProcess (Request::process), whose
    // channels, signals and waits stay the caller's: a program whose output
    // is read, or whose end is met by a signal.
    OnProcess,
};

// Where the file to start comes from.
enum class From {
    // The family's own: a program, script or library of the program folder
    // (or wherever the caller placed it), judged by the program rule.
    ProgramFolder,
    // Named by a file the operator writes (a log trigger's command): a bare
    // name is looked up on the system's path (ProgramRule::
    // FindOnSystemPath), never the inherited PATH, a relative one in the working
    // folder; what is found is judged by the program rule when it lies in
    // the program folder, else as a system program, and that very path is
    // started.
    Named,
};

struct Request {
    QString file{};  // the program, script or library the rule judges
    Way way = Way::Detached;
    From from = From::ProgramFolder;
    QStringList args{};
    QString workingFolder{};  // Detached, WithLines, Script: empty keeps ours
    bool hidden = true;     // Detached, Script
    double limitSeconds = 60;  // ToItsEnd, ScriptToItsEnd
    std::function<void(QProcess&)> waitStep{};  // ToItsEnd, ScriptToItsEnd: each wait (a short one when unset)
    std::function<bool()> stopWanted{};         // ToItsEnd, ScriptToItsEnd
    QProcess* process = nullptr;                // OnProcess: set up by the caller, started here
    // OnProcess: what this start sets in the child's environment on top of
    // ChildEnvironment (pg_dump's PGPASSWORD); the caller's process is
    // given no environment of its own.
    std::vector<std::pair<QString, QString>> variables{};
};

struct Result {
    // The program rule's line: nothing was started or loaded.
    QString refusal;
    // Detached, WithLines, Script: the process started, 0 when none did.
    qint64 pid = 0;
    // WithLines: the pipe of its first lines (pid as above).
    StartLines::Started lines;
    // ToItsEnd, ScriptToItsEnd: how the run ended; a refusal is NotStarted with its line as
    // the start error.
    mdlZLCommon::BoundedRun run;
    // Library: the loaded library, or null with loadError saying why.
    std::shared_ptr<QLibrary> library;
    QString loadError;

    bool Refused() const { return !refusal.isEmpty(); }
};

// Judges request.file by the program rule and, only when it passes, starts
// or loads it the way asked.
Result StartOrLoad(const Request& request);

// The statements of a script the family runs (the database creation's and
// the upgrade's): read whole only when the program rule takes the file
// (ProgramRule::ReadProgramFile: its folder held as the program folder is,
// opened without following a link, one name, root's or the service's,
// neither group nor others may write it). False with the refusal line in
// *refusal, or with errno for a missing or unreadable file.
bool ReadScript(const QString& path, QByteArray& bytes, QString* refusal);

// Copies a file of the program folder or Database/ out for another program
// to run or serve (a sender, a CGI program, a page of the web server's):
// the source is opened by the program rule (ProgramRule::OpenProgramFile;
// what names it in the line, "Program" or "File") and what was opened and
// judged is what is copied (mdlZLCommon::CopyOpenedFile, served as there).
// False with the refusal line in *refusal, or with an empty one when the
// source is missing or the copy failed.
bool InstallCopy(const QString& source, const QString& target, bool served, const QString& what, QString* refusal);

// The environment every program the family starts is given, as a service
// manager gives a service one: PATH the system's (ProgramRule::
// SystemPath), never the one inherited, and of what this program
// inherited only the names KeptForChild keeps, HOME and the base folders
// as JudgeAccountFolders leaves them; nothing else, so no loader's or
// interpreter's variable (LD_PRELOAD, BASH_ENV, PYTHONPATH, PERL5OPT, ...)
// handed to the family reaches what it starts. A start that needs a
// variable of its own sets it (Request::variables).
QProcessEnvironment ChildEnvironment();

// Whether a child is given the variable name as this program has it: HOME,
// USER, LOGNAME, LANG, LANGUAGE, LC_*, TZ, the family's own ZEPHLINK_*,
// and the service manager's INVOCATION_ID, NOTIFY_SOCKET and
// JOURNAL_STREAM. A desktop start (desktop) also keeps what a desktop
// session hands the programs it starts: the display's DISPLAY,
// WAYLAND_DISPLAY, XDG_RUNTIME_DIR, XAUTHORITY, DBUS_SESSION_BUS_ADDRESS and
// QT_QPA_PLATFORM, the input method and the scale; and for a child not run
// as root (root false) the theme, the desktop's names and the base folders
// (XDG_CONFIG_HOME, ...), which a root child would load modules from or
// write into. Never SESSION_MANAGER (the child would join the desktop's
// saved session outside the family's supervisor), nor any name of where
// code is loaded from.
bool KeptForChild(const QString& name, bool desktop, bool root);

// Judges what env says of the account's own folders, as a start takes them
// from its caller: HOME and each of XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME and XDG_STATE_HOME are kept only when the folder passes the
// running account's own folder rule (OwnFolder::Rule::Account: root's or
// the account's, nobody else may write it or its way), so no file another
// account put there (a user site of Python's, libpq's service file) is read
// as the account's. A failing HOME is replaced by the account's home from
// the account database when that passes, else removed (the user's settings
// store is then not used: said once on standard error); a failing base
// folder is removed. USER and LOGNAME are set to the running account's name.
// With fill (a child's environment) a HOME, USER or LOGNAME env lacks is
// set as well; without it (the program's own) what was not handed stays
// unset.
void JudgeAccountFolders(QProcessEnvironment& env, bool fill);

// What a program's own process drops from what its caller handed it, before
// the toolkit reads it (ZlStartProcess): the toolkit's plugin and import
// paths (QT_PLUGIN_PATH, QT_QPA_PLATFORM_PLUGIN_PATH, QML_IMPORT_PATH,
// QML2_IMPORT_PATH), which would load another account's code into the
// family; and, running as root, the theme's names and GTK's and GIO's module
// variables, which load what a user's settings name. Then HOME and the base
// folders judged (JudgeAccountFolders) in its own environment.
void TakeFromCaller();

// A desktop start: this program runs a window application, or the family
// runs as desktop programs (Run_Type "Application"), whose children show
// their windows on the same session.
bool DesktopStart();

// The running program starts itself again in its place (the same process,
// as a hung start that cannot be undone is left): the kernel's own name of
// the image that runs now (/proc/self/exe), whatever stands at its path
// since, so nothing is started that is not already running. argv and envp
// as execve takes them, made before the call (it may come from a thread
// while another holds the allocator). Returns only when the start failed,
// with errno.
void RunAgain(char* const argv[], char* const envp[]);

// The shell a script is given to.
inline constexpr char kShell[] = "/bin/sh";

}  // namespace ProgramStart
