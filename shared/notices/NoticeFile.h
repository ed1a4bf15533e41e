// Notice mail files: the success, failure and failover mails the connectors, the scheduler and
// the inputs leave in MailOut for the mail server. Offers the address-list reader, the template
// split into header and body with macro replacement, and the writer of one file (header block,
// then the template) under a temporary name renamed to ".msg" once closed; failures throw ZlError.
// WriteSchedulerNotices is the scheduler's variant (UTC date line, its placeholders and kinds).
#pragma once

#include "shared/files/OwnFolder.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class DBObject;

namespace NoticeFile {

// The fields of an address list text, in the common input form of the rule
// files too (mdlZLCommon::SplitInputFields): an empty line holds no address.
QStringList ParseListFields(const QString& text);
// The fields of an address list file, read as ReadNoticeFile reads it;
// ZlError when it is missing, passed over or cannot be read.
QStringList ReadListFields(const QString& path);
// A notice list or template of the program folder, whose addresses and
// words the notices believe: read only as a file the family takes as its
// own (OwnFolder::ReadOwnFile, the folder as the program folder is held).
// false when it is missing, and when it is passed over, its line then in
// the log; ZlError when it is there and cannot be read.
bool ReadNoticeFile(const QString& path, QByteArray& bytes);
// The address list and the template of one notice kind, taken in the order
// the notices look at them: a list or a template that is missing (or passed
// over, its line in the log) ends the call with nothing read, and so does an
// empty template when emptyTemplateEnds. A template that is there and cannot
// be read (a failing disk) gives the text read before the failure, none when
// the open or the first read failed: the handler, which would only run the
// read again, is kept out of it. Only then does a list that is there and
// cannot be read go to the error reporter with "Procedure: " + procedure, to
// be read again. false when the call ends; templateText holds at most its
// first 5412 characters (mdlZLCommon::FileText).
bool ReadListAndTemplate(const QString& listPath, const QString& templatePath, const char* procedure,
                         bool emptyTemplateEnds, QByteArray& listBytes, QString& templateText);

// The address a "%Sender%" field stands for: frm as stored when it is a
// valid e-mail address, else frm + "@" + mailDomain.
QString SenderAddress(const QString& frm, const QString& mailDomain);
// The From line's address: postmaster as stored, or "zephlink@" + mailDomain
// when it is empty or only blanks.
QString FromAddress(const QString& postmaster, const QString& mailDomain);
// False for an address holding a control character (it would break the
// header block into lines of the sender's choosing).
bool AddressUsable(const QString& address);

// A notice template (at most its first 5412 characters, as read) split at
// its first empty line: the lines before it continue the generated header
// block, the rest is the mail body. Replacements run over both parts in
// turn; what they insert into the header part has CR and LF turned into
// blanks, so a value can never add header lines.
class NoticeTemplate {
public:
    explicit NoticeTemplate(const QString& text);
    // Every occurrence of macro, letters compared without regard to case.
    void Replace(const QString& macro, const QString& value);
    // Every occurrence of text, compared exactly (the tab step).
    void ReplaceExact(const QString& text, const QString& value);
    QString Text() const { return header_ + body_; }

private:
    QString header_;
    QString body_;
};

// The folder a notice or a forward is written into (MailOut), opened by the
// rule of the home's folders, or ZlError with shown as its source: 76 "Path
// not found" when it is missing or a file stands at its name, 75 with the
// refusal's line when the rule refuses it, the system's error otherwise.
OwnFolder OpenOutFolder(const QString& folder, const QString& shown);

// Which clock the "Date: " line shows: the connectors' corrected local
// time with the zone's offset, or the scheduler's UTC time with "+0000".
enum class DateLine { Local, Utc };

// Writes one notice into folder (ending with "/"): "Message-ID: <" + a
// second unique name + "@" + mailDomain + ">", "Date: " + the RFC 822 date
// (see DateLine), "X-TSTo: ", "To: " (the address), "From: " +
// fromAddress, then text, each ended by CR LF, in Windows-1252. Header
// values have each CR/LF run turned into one blank. Written as
// <unique>.tmp, closed, then renamed to <unique>.msg. Returns the .msg
// path; throws ZlError (the .tmp removed) when any step fails.
QString Write(const QString& folder, const QString& address, const QString& fromAddress,
              const QString& mailDomain, const QString& text, DateLine dateLine = DateLine::Local);

// A header value on one line: each run of CR and LF becomes one blank.
QString OneLine(const QString& value);

// The scheduler's notice writer and its settings copies.
struct SchedulerNoticeSettings {
    bool roverid_enabled = false;
    QString Postmaster;
    QString Domain;
    QString ProgramFolder;  // "" = mdlZLCommon::ProgramFolder()
    QString MailOutFolder;  // "" = DB_Dir + "MailOut/"
};

// One notice per address of "failurenotifylist.txt" (failed) or
// "successnotifylist.txt", from "failure.mtp" or "success.mtp" of the
// program folder, with the scheduler's placeholders: the recipient stands
// for "%Recipient%", "%OriginalRecipient%" and "%LastRecipient%", the
// request-time fields show correctedNow, "%FullName%" and "%Comment1%" to
// "%Comment4%" come from the recipient's users row (read through db) when
// there is one; "%OrigRecipient%", "%RecipientId%" and "%Carrier%" stay.
// Nothing while roverid_enabled is false or the list or template is missing
// or empty; an address holding a control character is skipped. Failing
// steps go to the error reporter with "Procedure: " + procedure and run
// again. Returns the files written.
QStringList WriteSchedulerNotices(DBObject& db, const SchedulerNoticeSettings& settings,
                                  const QString& messageText, const QString& sender, const QString& recipient,
                                  bool failed, const QString& errorText, const QDateTime& correctedNow,
                                  const char* procedure = "SendNotifications");

}  // namespace NoticeFile
