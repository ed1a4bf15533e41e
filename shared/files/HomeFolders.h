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
// program folder (Prog_Dir), checked before anything is started (every
// program started from it is judged by the program rule, ProgramRule), and
// the home and registry/ in every program that reads the registry, a
// desktop program judging them by its own account and root.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

class OwnFolder;
namespace FolderMaker {
class Opened;
}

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
// The same line for a folder some rule refused as it was opened (a CA
// file's folder, held to its own rule); empty when it was not refused.
QString Refusal(const OwnFolder& opened);
// The same line for a folder the maker refused to make or open (a folder
// missing under one its group may write is refused there, where the walk
// alone finds it missing); empty when it was not refused.
QString Refusal(const FolderMaker::Opened& made);

// The lines of those folders of uses that fail, the home and registry/
// first (the settings that place the others are read from there): every
// entry that fails once, a folder refused for one on its way named too
// where it fails itself.
QStringList Refusals(unsigned uses);

// What the program rule's lines (ProgramRule) share with the folders'
// lines, so that both name an entry, its owner, its mode and its fix
// alike (Refusal above gives a folder opened and refused). FixFor: what mends entry (st its look; link, the link refused
// on the way, if any). LookOf: an entry's mode as a line shows it ("mode
// 0755", "a link"). LookAt: the entry itself, a link not followed, its
// final "/"s aside. AccountName: the account's name, else its number.
// TrustedOwner: root or the running account.
QString FixFor(const QString& entry, const struct stat& st, const QString& link);
QString LookOf(const struct stat& st);
bool LookAt(const QString& entry, struct stat& st);
QString AccountName(uid_t uid);
bool TrustedOwner(uid_t uid);
// IntoAnotherAccount: entry (st its look) is a folder of another account's
// reached through the operator's link (link empty when none led there): the
// link, not the folder, is what mends.
bool IntoAnotherAccount(const QString& link, const QString& entry, struct stat& st);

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
// nameTheFolder: the level is named even where it is folder itself (a line
// about a file in it).
QString UnopenableSettingsFolder(const QString& folder, const QString& line, bool nameTheFolder = false);

}  // namespace HomeFolders
