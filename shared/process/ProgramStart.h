// The one road by which the family starts or loads anything from its program
// folder: a program (left running, with or without its first lines to read,
// or run to its end within a bound), a script the shell runs, the filter
// library. StartOrLoad first judges the file by the program rule
// (HomeFolders::ProgramRefusal): what runs or loads from there runs with the
// caller's rights, root's where the family runs as root, so a file another
// account could have put or changed is neither started nor loaded. Its
// refusal line comes back for the caller to show the way its program shows
// refusals (a box in a desktop program, a line in a module's log). Outside
// programs (systemctl, pg_dump, efax, a command the operator names in a
// setting) keep their own roads. Nothing here throws.
#pragma once

#include "shared/process/StartLines.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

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
    // Loaded into this process by its full path, never searched for.
    Library,
};

struct Request {
    QString file{};  // the program, script or library the rule judges
    Way way = Way::Detached;
    QStringList args{};
    QString workingFolder{};  // Detached, WithLines, Script: empty keeps ours
    bool hidden = true;     // Detached, Script
    double limitSeconds = 60;  // ToItsEnd
    std::function<void(QProcess&)> waitStep{};  // ToItsEnd: each wait (a short one when unset)
    std::function<bool()> stopWanted{};         // ToItsEnd
};

struct Result {
    // The program rule's line: nothing was started or loaded.
    QString refusal;
    // Detached, WithLines, Script: the process started, 0 when none did.
    qint64 pid = 0;
    // WithLines: the pipe of its first lines (pid as above).
    StartLines::Started lines;
    // ToItsEnd: how the run ended; a refusal is NotStarted with its line as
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

// The shell a script is given to.
inline constexpr char kShell[] = "/bin/sh";

}  // namespace ProgramStart
