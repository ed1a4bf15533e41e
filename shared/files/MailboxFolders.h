// The local mailboxes' folders under DB_Dir + "MailBoxes/": the one rule a
// mailbox or alias name passes before it becomes a path, the one rule two
// names are matched by, the codec of the alias files, the folder of a
// mailbox, its "aliases" list, and the removal and move of a mailbox with
// its alias folders. A mailbox's or alias's folder is opened as the mail
// server opens it (OwnFolder, the home's rule): the operator's link at its
// name is the folder (moved and removed as a name, its target's files the
// mailbox's), and one the rule refuses is refused with its line, never
// taken for a missing folder and never written through. Deletes take the
// regular files of one folder only (no link, no recursion); files are
// written 0640 and folders made 0750. A failure is returned as "<path>:
// <reason>" (a refusal as its line), with the errno behind it where the
// caller asks for a Failure; nothing here asks or throws.
#pragma once

#include "shared/files/OwnFolder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace MailboxFolders {

// A failed step: "<path>: <reason>" and the errno behind it (EINVAL for a
// name that is no plain folder name, ENOTDIR for a path that is there but no
// folder), so that a caller can pass it on as the file error it is.
struct Failure {
    QString text;
    int error = 0;
    // The folder rule refused the folder (text is its refusal line): no
    // retry mends that, the operator must.
    bool refused = false;
};

// Where a step reports its failure: nowhere, as its text alone, or whole.
class FailureOut {
public:
    FailureOut() = default;
    FailureOut(QString* text) : text_(text) {}           // NOLINT(google-explicit-constructor)
    FailureOut(Failure* failure) : failure_(failure) {}  // NOLINT(google-explicit-constructor)
    // Records the failure of path from errno error ("" why: the errno's
    // text); false, so that a step can return it.
    bool Fail(const QString& path, int error, const QString& why = QString()) const;
    bool Fail(const Failure& failure) const;

private:
    QString* text_ = nullptr;
    Failure* failure_ = nullptr;
};

// A name usable as one folder or file-name part: not empty, not ".", no
// "\\", "/", ":", "..", no control character.
bool IsSafeName(const QString& name);

// What a new mailbox or alias name may hold, for every road where one is
// named anew: the mail and alias pages, Add and Rename, the recipients
// import that makes a recipient's mailbox, RCPT. It is a safe folder name
// (IsSafeName) that the mail input's file names carry back as itself: no
// "$" (the MailIn file names end
// the recipient at the first one) and no blank at either end (the mail input
// trims it), so that the name the mail server's lists judged is the name
// that is paged, and a page never makes a mailbox the mail server refuses.
// It holds none of "@", "(", ")", "<" and ">", which no address carries to a
// mailbox, and is not "mailserver", whose mail the server drops. NameRefusal
// gives "" for such a name, else why it is none, in words for the box or
// log line that refuses it.
QString NameRefusal(const QString& name);
bool IsMailboxName(const QString& name);
// The part of that rule a MailIn file's name needs (a safe name, no "$", no
// blank at either end): the mail server files an address whose domain is
// an ad-hoc recipient whole, its "@" included. It is the rule of every road
// that opens, files into or collects for a mailbox that exists, or carries
// one a backup or a peer holds (the logins, the collection, the mailboxes
// import, the sync): a mailbox an older release stored as "kim@corp" or
// "ops(pager)" keeps working there. NameRefusal is for a name typed anew.
// FileNameRefusal gives "" for such a name, else why it is none.
QString FileNameRefusal(const QString& name);
bool IsFileName(const QString& name);
// The rule of a page whose box shows a mailbox's stored name: that name
// (matched as folders are) keeps by the file-name rule, as the mail server
// takes it; any other name is typed anew and meets NameRefusal. An empty
// stored (no row yet) makes every name a new one.
QString KeptNameRefusal(const QString& name, const QString& stored);

// The one rule by which mailbox and alias names are matched, on disk and
// against the mailboxes rows alike: blind to letter case for every letter,
// as the folders are found. NameKey is the form two names share when they
// match (for sets and maps): the case fold of the lower-case form, the form
// a new folder is named by, so that a name and its folder always share it
// (a capital dotted I lowers to "i" and a combining dot, which folding
// alone would keep apart). The engines' collations are never asked, since
// SQLite's folds A-Z only and citext's follows the server's locale.
QString NameKey(const QString& name);
bool SameName(const QString& a, const QString& b);

// The codec of the "alias" and "aliases" files, the same for the pages that
// write them, the mail server and the nightly purge that read them: one
// name a line in Windows-1252, CR LF. Decoding gives the lines trimmed, the
// empty ones dropped.
QByteArray EncodeNameLines(const QStringList& names);
// The letters of name that the alias files' code page has no byte for ("" when
// the name reads back as written): such a name is refused where it is typed,
// and WriteAliases and WriteAlias refuse it too (EILSEQ).
QString Unstorable(const QString& name);
QStringList DecodeNameLines(const QByteArray& bytes);

// dbDir (ending "/") + the existing spelling of "MailBoxes" (found without
// regard to case) + "/"; BoxesDir() is that of DB_Dir.
QString BoxesDirIn(const QString& dbDir);
QString BoxesDir();
// The one rule for a mailbox's or alias's folder, kept by the pages and the
// mail server alike: mailbox names are blind to letter case, so the folder
// is the one under boxesDir whose name equals mailbox without regard to case
// (one made by hand or by an older release in capitals is found and used),
// else the lower-case spelling, which is how a new folder is made. With "/";
// "" for a name that fails IsSafeName.
QString FolderIn(const QString& boxesDir, const QString& mailbox);
// FolderIn(BoxesDir(), mailbox).
QString Folder(const QString& mailbox);
// The folder of a mailbox or alias, opened by the home's rule as the mail
// server opens it: IsOpen() for a folder of its own or one the operator's
// link leads to, Missing() when nothing stands there, Refused() (with its
// RefusalLine()) for anything else. Not open for a name IsSafeName fails.
OwnFolder Open(const QString& mailbox);
// True when the mailbox's folder opens by that rule (the operator's link
// included).
bool Exists(const QString& mailbox);
// "" when the mailbox's folder opens or is missing; else the line that
// refuses it.
QString Refusal(const QString& mailbox);

// The safe names listed one a line in the mailbox's "aliases" file; names
// that fail IsSafeName are dropped (logged by the caller if it wants).
QStringList Aliases(const QString& mailbox);
// The same into names; false with failure when the folder is refused or the
// file is there as a regular file and could not be read (no folder or no
// file: no alias). The file is believed only as one the family takes as its
// own (OwnFolder::OpenOwnFileAt); any other fails refused, with its line.
bool ReadAliases(const QString& mailbox, QStringList& names, FailureOut failure = {});

// Deletes the regular files directly in folder and then the folder when it
// is empty; links and subfolders stay (and so does the folder then). True
// when the folder is gone afterwards (or was never there). For a folder
// outside MailBoxes given by its path (a recipient's web page folder); a
// mailbox's folder goes by its name (RemoveMailbox).
bool ClearFolder(const QString& folder, FailureOut failure = {});

// Removes each alias's "alias" file and its folder (kept when it holds more),
// then the mailbox's files and folder; a folder the operator's link leads to
// loses the mailbox's files, and the link goes once it is empty (the target
// folder stays). False with failure when the folder or an alias folder is
// refused, the "aliases" list could not be read, an alias file or folder
// could not be removed, or the mailbox's folder could not be removed.
bool RemoveMailbox(const QString& mailbox, FailureOut failure = {});

// ---- A folder judged by what it holds ---------------------------------------

// "" when the open folder box is a mailbox or alias folder by its contents:
// regular files alone, each a kept message or work file (".msg", ".tmp"),
// "password", "lock", "aliases", "alias" or a part one of our writers left,
// and at least one of "password", "aliases" and "alias", which only the
// family writes. Else what stands there that none holds, in words for a
// line ("it holds <name>", "it is empty"). A clean-up removes nothing else,
// wherever a link at MailBoxes points.
QString NotMailboxContents(const OwnFolder& box);
// The mailbox the open alias folder box names (the first line of its
// "alias" file); "" when it holds none; false with failure when the file
// is there and cannot be read, or (refused, with its line) is no file the
// family takes as its own.
bool AliasOwnerIn(const OwnFolder& box, QString& owner, FailureOut failure = {});
// Removes the regular files of the open folder box, then the folder (the
// operator's link to it once its target is empty). False with failure when
// one of them could not be removed.
bool ClearOpened(const OwnFolder& box, FailureOut failure = {});

// Moves the mailbox folder from to to (refused when to is there, as rename(2)
// would replace it; a link is renamed, its target untouched), then rewrites the "alias" file of each alias it lists
// with the new name. False with failure when the folder did not move or an
// alias file could not be written. Names that differ only in letter case
// name one folder: nothing moves.
bool MoveMailbox(const QString& from, const QString& to, FailureOut failure = {});

// ---- What the mail pages write ----------------------------------------------

// The mailbox's POP3 login file "password": one line, the scrambled password
// as the mail server reads it, CR LF; the session's "lock" file removed. The
// folder is made when missing.
bool WritePassword(const QString& mailbox, const QString& scrambled, FailureOut failure = {});
// The same file written only where none is: a "password" entry of any kind
// already there is left alone (true); a folder the rule refuses is a
// failure. The file appears whole under its name or not at all.
bool WritePasswordIfMissing(const QString& mailbox, const QString& scrambled, FailureOut failure = {});
// The mailbox that the folder of name belongs to as an alias (the first line
// of its "alias" file); "" when name is no alias folder.
QString AliasOwner(const QString& name);
// The mailbox's "aliases" file, one name a line in the order given; an empty
// list removes the file (false with failure when it cannot be removed).
bool WriteAliases(const QString& mailbox, const QStringList& aliases, FailureOut failure = {});
// The alias folder of alias with its "alias" file naming mailbox.
bool WriteAlias(const QString& alias, const QString& mailbox, FailureOut failure = {});
// The alias's "alias" file and then its folder (or the operator's link to
// it), when nothing else is in it. False with failure when the folder is
// refused or a step fails; a missing folder is no failure.
bool RemoveAlias(const QString& alias, FailureOut failure = {});
// A mailbox renamed: moved whole when to is not there; else each kept
// message moves into to (never over a file of the same name), the
// "aliases" file goes along and the aliases are rewritten to name to, and
// from is removed only once it is empty, so no message is lost. Nothing
// moves for names that differ only in letter case, nor when from's
// "aliases" file is passed over (false, refused, with its line).
bool RenameMailbox(const QString& from, const QString& to, FailureOut failure = {});

// rename(2) of a file or folder that never replaces what is at target: for
// a folder outside MailBoxes given by its path (a web page folder).
bool RenameNoReplace(const QString& source, const QString& target, FailureOut failure = {});

// MailBoxes itself, opened by the home's rule as the mail server opens it
// (the operator's link there is the folder), made 0750 with its missing
// levels where nothing stands; false with failure when it is refused or
// cannot be made.
bool MakeBoxes(FailureOut failure = {});

}  // namespace MailboxFolders
