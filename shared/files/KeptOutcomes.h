// The outcomes a connector kept because the database held them back, as the
// file <DB_Dir>zlconnector<N>.outcomes carries them: values (the row, what
// became of it, when, by which connector), never statement text, so a file
// is data to whoever reads it and the statements stay the connector's own.
// A file is read only when it is the service's own (a regular file of the
// service's account that neither its group nor others may read or write,
// reached without a link); any other, an unreadable or damaged one and one of
// the statement text an earlier release wrote are set aside for a person to
// look at (KeptFile::SetAside) with a line, and nothing of them is used. The
// values of the two releases before this one (no row identity, nothing to do
// once written; no delivery procedure) are still read. Besides its row's values an outcome carries what
// identifies the row and what the outcome does once written (its lines, its
// drop file's move, its notice), so that whoever writes it later (its
// connector, or the scheduler's maintenance, OutcomeWrites) does all of it.
// Set-aside failures raise ZlError; a reading raises nothing else.
#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

namespace KeptOutcomes {

// A log line the outcome writes once it is in the database.
struct Line {
    QString level, destinations, event, text;
    bool operator==(const Line&) const = default;
};

// The notice the outcome sends once written (DialNotices): the kind (10, 20,
// 30; 0 for none), its texts, and what the connector held when it reached
// the outcome (its settings, the row's fields, the recipient id).
struct Notice {
    qint32 type = 0;
    QString message;
    QString errorMessage;
    bool rovEridEnabled = false;
    QString mailDomain;
    QString postmaster;
    QString mailOutDir;
    QString frm;
    QString originalRecipient;
    QString lastRecipient;
    QString carrier;
    QString user;
    QString pagerId;
    QDateTime requested;
    bool operator==(const Notice&) const = default;
};

struct Outcome {
    enum class Kind : quint8 {
        Delivered = 1,      // sent; the recipient's number and the carrier's count follow
        Aborted,            // a filter aborted it: sent, its text marked
        Retry,              // back to the queue with one retry more
        CarrierFailover,    // to another carrier
        RecipientFailover,  // to another recipient, routed again
        Failed,             // failed for good
        NoRecipient,        // failed for good: the recipient is gone
        Command,            // a modem command carried by the row was sent
    };
    Kind kind = Kind::Delivered;
    qint32 messageId = 0;
    qint32 dialer = 0;   // the connector that wrote it
    QDateTime time;      // date_time_sent, or last_try for a retry or failover
    qint32 ordinix = 0;  // the recipient's message number
    qint32 retries = 0;  // the row's retries after a Retry
    QString server;      // the machine's name
    QString recipient;   // the recipient (Delivered), or the new one (RecipientFailover)
    QString carrier;     // the carrier in work, or the new one (CarrierFailover)
    QString text;        // the new message text (Aborted), the last recipient (RecipientFailover)
    bool zeroRetries = false;  // Failed, NoRecipient: the row's retries set to 0

    // The row besides its id, so that an outcome is written onto its own
    // row only (an invalid time: a file of the release before, which holds
    // only the id).
    QDateTime requested;      // date_time_requested
    qint32 transaction = -1;  // the row's transaction number; -1: not known
    // What the outcome does once written, whenever that is.
    QList<Line> lines;
    QString asciiPath;        // the ASCII interface's folder at the time
    QString goodFile;         // the drop file that goes from process/ to good/
    QString messageFile;      // the delivery's own message file, to good/
    // A message given up for good (badRecord): its drop file (badFile) to
    // bad/, or without one a bad-message record of the row's user, sender
    // and text; its own message file to bad/.
    bool badRecord = false;
    QString badFile;
    QString badUser, badFrm, badText;
    QString badMessageFile;
    // The delivery procedure that reached it ("SendSMTP", ...): the name a
    // file error of its bad-message record goes to the handler with. Empty
    // in a file of the release before, which did not carry it.
    QString procedure;
    Notice notice;
    // Why it was kept (set when it is): for its line and the next start's.
    QString why;

    bool operator==(const Outcome&) const = default;
};

// The kept file of connector n under dbDir (which ends with "/").
QString FileOf(const QString& dbDir, int connector);

struct Reading {
    QList<Outcome> outcomes;
    // False when the file was not used whole: set aside (or, without
    // setAside, only left alone); outcomes then holds nothing.
    bool whole = true;
};
// The file's outcomes; a missing file holds none. A file that is not the
// service's own or not whole is set aside when setAside says so, with its
// line, else only passed over.
Reading Read(const QString& path, bool setAside = true);
QByteArray Encode(const QList<Outcome>& outcomes);

}  // namespace KeptOutcomes
