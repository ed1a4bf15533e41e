// The mail interface's pass over MailIn: at most 100 "*.msg" files, oldest first, for at most 10 s
// and not across midnight; each read as bytes, filtered, split, decoded (charsets through iconv),
// judged by the sender lists (envelope and every From) and the spam keywords, filtered again and
// handed to the recipient resolution. Refused files go to Log_Dir's "badmsg/" (or are deleted)
// with their log lines and a notice. File errors end the work on one file; other errors go to
// the handler ("Procedure: check_for_messages") and the pass starts over.
#pragma once

#include "inputs/mail/GMailState.h"
#include "inputs/mail/MailDecoding.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <functional>

namespace ZLGMail {

// What both passes keep to: the files one listing takes and the seconds a
// pass works; an attached message is read again as a whole mail, and a mail
// nested deeper than kMaxLevels is refused rather than read without end.
constexpr int kMaxFiles = 100;
constexpr double kPassSeconds = 10.0;
constexpr int kMaxLevels = 100;

// The log destinations of the interface's lines.
inline const QString kGeneral = QStringLiteral("general");
inline const QString kDetail = QStringLiteral("detail");
inline const QString kMD = QStringLiteral("monitor/disk");
inline const QString kMDM = QStringLiteral("monitor/disk/message");

// The working values of one mail file.
struct MailWork {
    QString fileName;
    QString stem;  // the name without its last extension
    QString path;
    QString mailText;  // bytes as characters
    QByteArray fileBytes;  // the file's bytes as last read by the rule
    MailBodyFields fields;
    QString recipientText;
    QString mailbox;
    QString localPart;
    QString sender;
    QString senderText;
    QString subject;
    QString subjectAsRead;
    QString body;
    QString bodyReason;
    QString delimiter = QStringLiteral(":");
    qint32 transaction = 0;
    QString badFileName;
    // What the sender lists judge: the envelope and every From address met.
    QStringList judgedAddresses;
    bool altPass = false;
    // The file was passed over on a read again (after the raw filter): it
    // stays where it is, neither paged nor deleted.
    bool passedOver = false;
};

// The bytes of the MailIn file at path (file as listed), for both passes.
// Paged only when it is a file the family takes as its own
// (OwnFolder::OpenOwnFileAt inside MailIn opened by the home's rule): the
// mail server's, of one name, closed to its group and others. Any other
// (another account's, a second name, one open to writing, one another
// account put in MailIn while it was open) is left as it is, its line
// logged once, and left out of this run's listings (PassedOver).
enum class MailInRead { Read, Gone, PassedOver, Unreadable };
MailInRead ReadMailInFile(GMailState& state, const QFileInfo& file, QByteArray& bytes);
// The same judged read of MailIn's file name, for any road that reads one
// again (after the raw filter); a file or MailIn passed over gives its line.
MailInRead ReadOwnMailIn(const GMailState& state, const QString& name, QByteArray& bytes, QString& line);

// One pass; true when the listing found at least one file.
bool check_for_messages(GMailState& state);

// The texts of one rejection (the reject procedure's variants).
struct RejectTexts {
    // general / monitor/disk/message, made once the bad-file name is known;
    // unset for none.
    std::function<QString(const MailWork&)> rejectedLine;
    QString detailLine;    // "" for none
    QString noticeError;
};
// The reject procedure: the file to badmsg/ (or deleted), the lines, the
// notice (the subject as read + " : " + body, masked).
void RejectFile(GMailState& state, MailWork& w, const RejectTexts& texts);
// The common form: "Message rejected. Recipient: <recipient text> ...", the
// reason as the detail line and the notice's error message.
void RejectFile(GMailState& state, MailWork& w, const QString& reason);
// "Message rejected. Recipient: " + who + " Sender: " + sender text + " Source: " + bad file.
QString RejectedLine(const MailWork& w, const QString& who);
QString BadFilePath(const MailWork& w);
// Moves the file to badmsg/ (bad-file name set), or deletes it.
void MoveToBad(MailWork& w);
// A mail file (MailIn's) removed, or moved into folder as name, inside the
// folders as the home's rule opens them, never by its path again; up to
// three tries half a second apart; a missing file counts as removed.
bool RemoveMailFile(const QString& path);
bool MoveMailFile(const QString& path, const QString& folder, const QString& name);

// The recipient text of a file name: the part before its first "$", trimmed.
QString RecipientOf(const QString& fileName);
// Adds an address (trimmed, once, case-blind) to what the lists judge.
void AddJudgedAddress(MailWork& w, const QString& address);

// The working values of a listed file and its "Working on message" line.
MailWork BeginWork(const GMailState& state, const QFileInfo& file, const QString& delimiter);
// The delimiter of the pass: the first element of SubjectDelimiter, or ":".
QString PassDelimiter(const TemplateSettings& settings);
// The interface filter (and the NUL removal) before the hand-over; false
// when the filter deleted the message (the file is then deleted).
bool InterfaceFilterStep(GMailState& state, MailWork& w);
// The raw filter on the read text; false when it deleted the message, or
// (passedOver set) when the file it left is passed over.
bool RawFilterStep(GMailState& state, MailWork& w);
// The local part of an ad-hoc address (mailbox "id@key"); a mailbox the
// family stored whole (IsStoredName) is no such address and stays whole.
void SplitLocalPart(GMailState& state, MailWork& w);
// The list checks; true when the file was refused (and handled).
bool SenderAndSpamChecks(GMailState& state, MailWork& w);

void Log(const QString& level, const QString& destinations, const QString& text);
void MonitorState(const QString& state);

}  // namespace ZLGMail
