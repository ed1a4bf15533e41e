// The outcomes a connector kept because the database held them back, as the
// file <DB_Dir>zlconnector<N>.outcomes carries them: values (the row, what
// became of it, when, by which connector), never statement text, so a file
// is data to whoever reads it and the statements stay the connector's own.
// A file is read only when it is the service's own (a regular file of the
// service's account that neither its group nor others may read or write,
// reached without a link); any other, an unreadable or damaged one and one of
// an earlier release's form are set aside for a person to look at
// (KeptFile::SetAside) with a line, and nothing of them is used. The
// scheduler's maintenance reads every connector's file to leave those rows
// claimed. Set-aside failures raise ZlError; a reading raises nothing else.
#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

namespace KeptOutcomes {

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

// The rows every connector's file under dbDir keeps (files that are not the
// service's own or not whole count for nothing and are left where they are,
// for their connector to set aside).
QSet<qint32> KeptMessageIds(const QString& dbDir);

}  // namespace KeptOutcomes
