// The home's own folders (the home, Database/ with its spool, mailbox and
// filter folders, Logs/, run/, tmp/, Backup/, registry/, ssh/) and the check every
// program makes of those it uses before it reads or writes any of them: each
// is held to the one rule of the family's folders (FolderMaker::OpenExisting,
// that is OwnFolder), so a home its group or another account may write is
// refused whole at the start instead of being written through a link or
// folder planted there. A folder missing passes: whoever makes it later
// makes it by the same rule. The paths follow the settings read (DB_Dir,
// Log_Dir, Backup_Dir), the home's defaults where they are unset.
// What the family runs and reads as its settings keeps the rule too: the
// program folder (Prog_Dir) and every program started from it, checked
// before anything is started, and the home and registry/ in every program
// that reads the registry, a desktop program judging them by its own
// account and root.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

class OwnFolder;

namespace HomeFolders {

enum Folder : unsigned {
    Home = 1u << 0,
    Registry = 1u << 1,
    Database = 1u << 2,
    MailIn = 1u << 3,
    MailOut = 1u << 4,
    MailBoxes = 1u << 5,
    Filters = 1u << 6,
    Logs = 1u << 7,
    Run = 1u << 8,
    Tmp = 1u << 9,
    Backup = 1u << 10,
    // Logs/badmsg/, the records of messages given up for good, where the
    // connectors and the scheduler write and the maintenance purges.
    BadMsg = 1u << 11,
    // The SSH carriers' known-hosts folder.
    Ssh = 1u << 12,
    // The program folder (Prog_Dir, else the running program's own), held
    // to the rule as root's or the service's (OwnFolder::Rule::Family): an
    // installed one is root's while the family runs under its own account.
    Programs = 1u << 20,
};

// What every program of the family uses: its registry, database, log and
// single-instance lock.
inline constexpr unsigned kEveryProgram = Home | Registry | Database | Logs | Run;
inline constexpr unsigned kAll = kEveryProgram | MailIn | MailOut | MailBoxes | Filters | Tmp | Backup | Ssh | BadMsg;

// The folder's path in this home, ending with "/".
QString PathOf(Folder folder);

// The line of a folder refused: the family's "Folder <why> - not used:
// <path>", then in brackets the entry that fails (the folder or one on its
// way), its owner and mode, and the fix, e.g. "(owner zephlink, mode 0775;
// fix: chmod g-w,o-w <path>)"; the fix mends the refusal (a sticky folder
// of root's such as /tmp is sound on the way and never to be changed; a
// link has no mode of its own). Empty when the folder passes or is missing.
QString Refusal(const QString& path);
// The same line for a folder already opened under any rule (a database
// folder named by a setting, held to the family's settings rule): empty
// when it was not refused.
QString RefusalOf(const OwnFolder& opened);

// The lines of those folders of uses that fail, the home and registry/
// first (the settings that place the others are read from there): every
// entry that fails once, a folder refused for one on its way named too
// where it fails itself.
QStringList Refusals(unsigned uses);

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
// in their order.
QString JudgedSearchPath(const QString& path);

// kSystemPath judged (JudgedSearchPath), once in a process: the path every
// name is looked up on and every child of the family starts with.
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
// variable, and when the words give the name a search path of their own
// (PATH set or unset, -i). Empty for any other program, and when it passes
// or names nothing to run. ProgramRefusal and SystemProgramRefusal judge a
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

// The lines of the home and registry/ as a program judges them that reads
// the home's registry under its own account, a desktop user's among them:
// root's or its own, writable by neither group nor others
// (OwnFolder::Rule::Family), each entry that fails named once as in
// Refusals. Empty when both pass or are missing.
QStringList SettingsRefusals();

// The line of a folder of the family's settings (OwnFolder::Rule::Family)
// that this account may not open (line: the folder with the system's
// cause) with what mends it: the level that could not be entered, its owner
// and mode, and the fix, to start the program as an account that may enter
// it. line alone when the folder opens, is missing or is refused (a
// refusal's line carries its own fix: RefusalOf).
QString UnopenableSettingsFolder(const QString& folder, const QString& line);

}  // namespace HomeFolders
