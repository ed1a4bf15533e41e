// The mail server's received-mail files and their rules: the address cleaner,
// the mailbox-name rule, file and thread numbers, the D T n file names, the work
// file's header lines (outside "x-ts" lines filtered), the executable-attachment
// scan, the SMTP recipient check, and FileMessage, which files a finished message
// for every recipient (mailbox, MailIn, relay, spam or virus copy). FileMessage
// reports a failed copy by its result after removing its copies; nothing raises.
#pragma once

#include "shared/files/FolderMaker.h"
#include "shared/files/MailboxFolders.h"
#include "shared/text/Cp1252.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

class TLog;
struct MailLists;
struct MailSettings;

namespace MailFiles {

// The bare address of "Name <a@b>", "<a@b>", "a@b (c)", "(c) a@b".
QString CleanAddress(const QString& text);
// The folder rule is MailboxFolders::IsSafeName and the mailbox-name rule
// MailboxFolders::IsMailboxName, both shared with the administration's pages
// and imports, so that no page makes a mailbox this server refuses.
using MailboxFolders::IsFileName;
using MailboxFolders::IsMailboxName;
using MailboxFolders::IsSafeName;
// The folder (with "/") of a local mailbox, alias or the spam and virus
// boxes, by the pages' rule: found without regard to case; "" for a name
// that fails IsSafeName.
QString MailboxFolder(const MailSettings& s, const QString& name);
// What a copy finds at the folder it files into (a mailbox's, found by
// MailboxFolder, the spam or virus box, MailIn, MailOut): a folder of its
// own, nothing at all, or something that may not be used (no folder, one
// the home's folder rule refuses: a link that is not the operator's,
// another account's folder, one its group or others may write), refused
// with its line in log ("Folder is writable by its group - not used:
// <folder>"). Only a missing folder spares a copy that is made only where
// its folder exists; a refused one fails it.
// opened, when given, takes the folder as opened (for what the caller reads
// or writes in it next).
enum class FolderUse { Usable, Missing, Refused };
// The line of a mailbox folder refused, with what mends it
// (HomeFolders::Refusal: its owner and mode, and the fix, which for a
// folder once open to others says to remove what another account put in
// it); the short refusal line where that finds nothing to say.
QString RefusalLineOf(const FolderMaker::Opened& dir);
FolderUse UseOfFolder(const QString& folder, TLog& log, FolderMaker::Opened* opened = nullptr);
// UseOfFolder(folder, log) == FolderUse::Usable.
bool MailboxFolderUsable(const QString& folder, TLog& log);
// The line a filing logs when a copy it had to make failed and it keeps
// none of its copies.
inline constexpr const char* kCopyFailedLine = "- Message not filed: a copy failed";

// The five counters: 1 .. 2,000,000,000, then 1 again.
qint32 NextFileNumber();
qint32 NextSmtpThreadId();
qint32 NextDeliveryThreadId();
qint32 NextPopThreadId();
qint32 NextCollectionThreadId();

// D (day number, 1 January of the year 1 is 1) and T (milliseconds since
// midnight) of a local time, joined: "738886" + "3600000".
QString DayAndTime(const QDateTime& local);
// D + T + n of now, with a fresh n.
QString StampName();

// Blanks for CR, LF and NUL: what an outside text may not bring into a
// header line.
QString HeaderSafe(const QString& text);

// Drops every header line that begins "x-ts" (any case) and its continuation
// lines, up to the first empty line; counts the dropped lines.
class XtsFilter {
public:
    // true: the line stays.
    bool Keep(const QByteArray& line);
    int Dropped() const { return dropped_; }
    void Reset() { inHeader_ = true, dropping_ = false, dropped_ = 0; }

private:
    bool inHeader_ = true;
    bool dropping_ = false;
    int dropped_ = 0;
};

// The executable-attachment scan of one data line.
class ExeScan {
public:
    void Line(const QByteArray& line);
    bool Found() const { return found_; }

private:
    bool mode_ = false;
    int counter_ = 0;
    bool found_ = false;
};

// The session's state as the recipient check and the filing read it.
struct SmtpEnvelope {
    QString PeerIp;
    bool Authenticated = false;
    bool SpamListed = false;
    QString SpamFinding;
    QString Sender;          // as given after MAIL FROM:
    QStringList Recipients;  // as given after RCPT TO:
    // The client's code page, in which its commands were read: the addresses
    // go into the mail files in it, byte for byte as the client sent them.
    Cp1252::PeerCodePage CodePage;
};

// "OK" or the refusal reply of RCPT.
QString CheckRecipient(const SmtpEnvelope& env, const QString& recipient, const MailSettings& s,
                       const MailLists& lists);

// The work file's first lines: Received, X-TSSender, X-TSSPAM.
QByteArray WorkFileHeader(const SmtpEnvelope& env, const MailSettings& s);

// False for a local recipient whose mailbox or domain part FileMessage
// would have to drop as no possible folder or MailIn name. recipient is the
// text as the client sent it: a NUL or a CR in it names no mailbox.
bool NamesPossibleMailbox(const QString& recipient, const MailSettings& s, const MailLists& lists);
// Files the finished work file (read through its descriptor) for every
// recipient; logs into log and spam. Returns the reply: "250 Message
// Accepted", or "451 Requested action aborted: local error in processing"
// when a copy it had to make failed: a write that failed, a folder refused
// (UseOfFolder), MailIn or MailOut missing. Every copy made for the message
// is removed then, so the client's retry files it once; the log then names
// the recipient and the folder that failed (NotFiledLine) and holds no
// "Message Accepted for" line. A missing mailbox, alias target, spam or
// virus folder is no failure: those copies are made only where the folder
// exists.
QString FileMessage(const SmtpEnvelope& env, int workFd, bool executable, const MailSettings& s,
                    const MailLists& lists, TLog& log, TLog& spam);

// Copies the whole of the file open at src (read from its start, whatever
// its offset) to folder + base + ".tmp", then renames it to base +
// extension (never replacing); prefix goes before the copied bytes. The
// final path, or "" on failure (nothing left behind) with why, when given,
// saying what failed (the folder's refusal or the system's error).
QString CopyAndRename(int src, const QString& folder, const QString& base, const QByteArray& prefix = QByteArray(),
                      const QString& extension = QStringLiteral(".msg"), QString* why = nullptr);
// Removes a copy CopyAndRename made, by its name inside its folder opened
// by the home's rule.
void RemoveCopy(const QString& path);
// The line of a copy for recipient that could not be made in folder.
QString NotFiledLine(const QString& recipient, const QString& folder, const QString& why);

// The small file name of the folder open at dirFd (a mailbox's "alias" or
// "password", a domain mailbox record), read inside that folder and never
// through a link, up to limit bytes, and only as a file the family takes as
// its own (OwnFolder::OpenOwnFileAt: a regular file of one name, root's or
// the service's, that neither group nor others may write). False with errno
// set: ENOENT when there is none, EPERM for a file the rule passes over
// (its line in passedOver, when given), else the system's error. st, when
// given, takes what was found there (its owner and mode).
bool ReadFileIn(int dirFd, const char* name, QByteArray& bytes, qint64 limit = 1 << 20, struct stat* st = nullptr,
                QString* passedOver = nullptr);

// The header block of the mail file open at fd (read from where fd stands):
// its lines up to the first empty one, each without its line end. The one
// reader of the domain mailbox's files and the delivery's work files; none
// when fd cannot be read.
QList<QByteArray> HeaderBlock(int fd);

}  // namespace MailFiles
