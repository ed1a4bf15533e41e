// The delivery of outgoing mail: the MailOut scan that claims ".msg" files by renaming them
// ".pro" (and every ten-minute block the ".rtr" files), the capped delivery threads, the host list
// (relay, or the MX hosts by preference, the domain, then the relay), the plain SMTP dialogue and
// the TLS/OAuth delivery through the kit, the retry and age rules and the delivery-status notices.
// A thread's errors are logged as faults; the file then stays ".pro" until the next start.
#pragma once

#include "connector/mail/ReplyReader.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TLog;
struct MailSettings;

namespace SmtpDelivery {

// One SMTP reply, fed a line at a time (without its line end): Feed returns
// true when the reply is complete (a three-character line, or a fourth
// character that is no "-"). Lines of two characters or fewer are skipped.
// A code that is no number sets Error.
struct SmtpReplyReader {
    bool Feed(const QByteArray& line);
    int Code = 0;
    QString Last;
    bool Error = false;
};
// The delivery's line rule for the kit's bounded reply reading: each line,
// once its LF has come, fed to reader without its line end.
ServerReply::LineRule ReplyLineRule(SmtpReplyReader& reader);

// The value of the last header line "name:" (case-blind), trimmed; "".
QString FindHeaderValue(const QList<QByteArray>& header, const QString& name);
// The header block of a mail file's bytes, as MailFiles::HeaderBlock reads a
// descriptor: the lines up to the first empty line.
QList<QByteArray> ReadHeaderBlock(const QByteArray& bytes);

// MX hosts by preference (ties by name), then the domain itself; a dotted
// address alone. lookup(domain, server) gives "pref host" answers.
using MxLookup = std::function<QStringList(const QString& domain, const QString& server)>;
QStringList GetMXHosts(const QString& domain, const QString& dns1, const QString& dns2, const MxLookup& lookup);
MxLookup DnsMxLookup();

// The MailOut files named *fromExtension (case-blind) that the family takes
// as its own (OwnFolder::OpenOwnFileAt), each renamed inside MailOut (opened
// by the home's rule) to the same base and toExtension, or removed with
// remove; the new names. Any other file stays as it is, its line in
// passedOver.
QStringList ClaimMailOut(const QString& dir, const QString& fromExtension, const QString& toExtension, bool remove,
                         QStringList& passedOver);

// The claim pass and the thread start of the main timer.
class DeliveryQueue {
public:
    void SMTPQueue(const MailSettings& s, const QDateTime& now);
    void StartSMTPThreads(const MailSettings& s);
    QStringList Pending() const { return queue_; }

private:
    QStringList queue_;
    int lastBlock_ = -1;
    // The lines of files passed over already said.
    QSet<QString> said_;
};

// One file of MailOut (a ".pro" name without folder), run on a worker.
void DeliverPlain(const QString& fileName);
void DeliverThroughKit(const QString& fileName);

// Failure or warning notice about a MailOut file (original, its bytes as
// the delivery read them), for its sender and the postmaster.
void WriteDeliveryNotice(const QByteArray& original, const QStringList& transcript, const QString& remoteMta,
                         bool failure, const MailSettings& s);

// The tests' clock for file ages; the wall clock when unset.
void SetClock(std::function<QDateTime()> now);
// The MX look-up the deliveries use; DnsMxLookup when unset.
void SetMxLookup(MxLookup lookup);
// The tests' time of one reply (on the kit's road in whole seconds, rounded
// up); 0 or less: 60 s.
void SetReplyTimeoutMs(int ms);

}  // namespace SmtpDelivery
