// The program rule: what the family starts or loads from its program folder,
// and what the operator names for it to start (a log trigger's command, a
// system program such as systemctl), judged before anything runs. A file in
// the program folder passes only as the family's own (root's or the
// service's, one name, writable by neither group nor others, on a way held
// as the program folder is); one elsewhere only as a system program of
// root's; a script's "#!" interpreter and the name env hands on are judged
// the same way, and a bare name is found on the system's own path, never
// the PATH the family inherited. ProgramStart::StartOrLoad is the one road
// that asks it before a start or a load; the refusal lines name the entry
// that fails, its owner, its mode and the fix, as the home's folders' lines
// do (HomeFolders). Nothing here throws.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace ProgramRule {

// How a program rule's file is used: started as a program (its "#!" line
// judged too), given to the shell (/bin/sh reads it, whatever its first
// line), loaded as a library, or given to the shell as the operator's own
// script (a drop or response folder's batch file, which no build delivers:
// its fix is to write it anew).
enum class ProgramUse { Run, Shell, Load, OperatorScript };

// The line of a program refused before it is started: its folder and every
// folder on its way as the program folder is held, then the file itself, a
// regular file with one name, root's or the service's and writable by
// neither its group nor others ("Program is writable by its group - not
// used: <path> (owner ..., mode 0775; fix: replace <path> from the build
// (install, or reinstall): another account may have changed it)": what
// another account may have written is never mended by its mode); a link the
// rule trusts is followed to its target, held to the same rule; one that
// leads into another account's folder names the program and the link
// ("Program is reached through the link <link> into a folder that ... -
// not used: <program> (...; fix: remove the link <link>)"). A file run
// as a program whose first bytes are "#!" passes only when the interpreter
// it names (by its full path) passes the program rule or is a system
// program (SystemProgramRefusal), and the name it hands on, if it is env,
// passes HandedOnRefusal. Empty when it passes or is missing (a
// program that is not there starts nothing anyway). Every start or load
// asks it through ProgramStart::StartOrLoad.
QString ProgramRefusal(const QString& program, ProgramUse use = ProgramUse::Run);

// The line of a program outside the program folder the operator names (a
// log trigger's command, a system program such as /usr/bin/logger)
// refused: it passes only as a regular file of root's by its full path
// that neither group nor others may write, every folder on its way root's
// and closed to them as well, a link on the way followed only when it is
// root's (one that leads into another account's folder names the program
// and the link, and its fix removes the link); its "#!" line is
// judged as ProgramRefusal judges it. Empty when it passes or is missing.
QString SystemProgramRefusal(const QString& program);

// The system's own search path, the one a service manager gives a
// service; what the family looks names up on, never the PATH it inherited
// (an operator's su, a sudo -E or a shell's ~/bin hands that on).
inline constexpr char kSystemPath[] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// The line of a folder of a search path refused: it and every folder on
// its way root's, as the system-program rule holds them, and neither group
// nor others may write it, sticky or not ("Folder is writable by its group
// or others - not used: /usr/local/bin (/usr/local/: owner root, mode
// 02775; fix: ...)", as /usr/local is on some Debian hosts). Empty when it
// passes or is missing.
QString SystemFolderRefusal(const QString& folder);

// The folders of path (":" between them) that SystemFolderRefusal passes,
// in their order; the lines of those it leaves out in *leftOut.
QString JudgedSearchPath(const QString& path, QStringList* leftOut = nullptr);

// kSystemPath judged (JudgedSearchPath), once in a process: the path every
// name is looked up on and every child of the family starts with. Each
// folder it leaves out is said once in the program, its line
// (SystemFolderRefusal) in the log and on standard error: a bare name found
// only there starts nothing, and the line says why.
QString SystemPath();

// The program a bare name stands for: the first executable file of that
// name in a folder of SystemPath(), as the C library's search finds it;
// empty when there is none (or the name holds a "/"). What it finds is
// still to be judged.
QString FindOnSystemPath(const QString& name);

// Whether the program hands a name on to be found (env: /usr/bin/env NAME,
// "#!/usr/bin/env NAME").
bool HandsOnAName(const QString& program);

// The line of such a program refused for the name it hands on, args its
// words (env's options, assignments and -S strings as env takes them):
// the name is found on SystemPath() and judged as an interpreter is (the
// program rule, or a system program); refused when it is found in no
// folder, when what is found fails, when it is relative or held in a
// variable, when the words give the name a search path of their own
// (PATH unset, -i), and when they set any variable but the locale's and the
// zone's (LANG, LC_*, TZ: KeptByEnv): what env is handed in its words, the
// program it starts inherits, and a variable such as PATH, BASH_ENV,
// PYTHONPATH, PERL5OPT or LD_PRELOAD chooses what that program runs. Empty
// for any other program, and when it passes or names nothing to run. ProgramRefusal and SystemProgramRefusal judge a
// "#!/usr/bin/env NAME" line so too.
QString HandedOnRefusal(const QString& program, const QStringList& args);

// Opens a file of the program folder (or Database/) that the family reads
// as statements to run (a creation or upgrade script) or copies out for
// another program to run or serve (the web server's programs and pages):
// its folder held as the program folder is, the file opened inside it
// without following a link and judged on what was opened by the program
// rule (a regular file with one name, root's or the service's, that
// neither group nor others may write). With followLinks, the operator's
// link there (root's or the service's) is followed as ProgramRefusal
// follows it, its target opened and judged the same way; without, a link
// is refused. The descriptor (st its look), or -1 with errno: ENOENT when
// it or its folder is missing, EPERM when refused, its line in *refusal
// ("<what> <why> - not used: <path> (...; fix: ...)"), or the system's
// error.
int OpenProgramFile(const QString& path, struct stat& st, QString* refusal, const QString& what, bool followLinks);
// The whole of such a file, opened by OpenProgramFile with the operator's
// links followed (a script); false with errno as there.
bool ReadProgramFile(const QString& path, QByteArray& bytes, QString* refusal, const QString& what);


// Whether env may be handed an assignment of name in its words: the
// locale's and the zone's variables (LANG, LC_*, TZ) alone, which choose
// how a program speaks, never what it runs.
bool KeptByEnv(const QString& name);

}  // namespace ProgramRule
