// Notice mail files: the success, failure and failover mails that the
// connectors, the scheduler and the input programs leave in MailOut for the
// mail server. Offers the address-list field reader, the template split into
// its header part and body with macro replacement, and the writer of one
// file (header block, then the template) under a temporary name renamed to
// ".msg" once closed. Reading and writing failures throw ZlError.
#pragma once

#include <QString>
#include <QStringList>

namespace NoticeFile {

// The fields of an address list text: a field ends at a comma or a line
// end; blanks before (and after) an unquoted field are dropped; a field
// opened by a double quote runs to the closing quote, commas included, and
// what follows the quote up to the next comma or line end is dropped. An
// empty line is an empty field; the line end closing the last line is not.
QStringList ParseListFields(const QString& text);
// The fields of an address list file; ZlError when it cannot be read.
QStringList ReadListFields(const QString& path);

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

// Writes one notice into folder (ending with "/"): "Message-ID: <" + a
// second unique name + "@" + mailDomain + ">", "Date: " + the RFC 822 date
// of the corrected clock, "X-TSTo: ", "To: " (the address), "From: " +
// fromAddress, then text, each ended by CR LF, in Windows-1252. Written as
// <unique>.tmp, closed, then renamed to <unique>.msg. Returns the .msg
// path; throws ZlError (the .tmp removed) when any step fails.
QString Write(const QString& folder, const QString& address, const QString& fromAddress,
              const QString& mailDomain, const QString& text);

}  // namespace NoticeFile
