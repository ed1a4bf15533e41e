// The station-7 row of the connector: a new, unrouted message that a reply
// reader (or a protocol's response) queues for a recipient, ahead of the
// other messages (priority 0), due at once and with a transaction number of
// its own. Every value is bound; a failing insert raises to the caller's
// guard.
#pragma once

#include <QString>

class DBObject;

struct ReplyRowValues {
    QString Recipient;
    QString Sender;
    QString Text;
    QString Carrier;         // the reply carrier's key
    QString CreatorName;     // "GsmReply", "XMPPReply", ...
    QString CreatorMachine;  // the computer name, at most 40 characters
};

namespace DialReplyRow {

// Inserts the row: 28 columns, the three times the corrected now, last_try
// retryInterval + 1 seconds before it.
void Insert(DBObject& db, const ReplyRowValues& values, qint32 retryInterval);

}  // namespace DialReplyRow
