// The queue protocol's claim: the first due, free row of a carrier taken for
// this connector by one conditional UPDATE that tests the row's due state
// again and returns the row claimed (several connector processes never hold
// one row at once; mdlDatabase::ClaimNextDue), and the confirmation read of
// a row claimed before. The claim never raises: an error is logged
// ("Error in GetNextMessage: ") and gives -1.
#pragma once
#include <QString>
#include <memory>

class DBObject;
class RecordSet;

namespace DialQueue {

// The message_id claimed, or -1: no due row, none won within 5 seconds
// (monotonic clock), or an error. row, when given, receives the row as
// claimed (mdlDatabase::ClaimedColumns).
qint32 GetNextMessage(DBObject& db, const QString& carrier, qint32 retryInterval, qint32 connectorNumber,
                      std::unique_ptr<RecordSet>* row = nullptr);
// The claimed row (mdlDatabase::ClaimedColumns), or nullptr when the claim
// was lost meanwhile.
std::unique_ptr<RecordSet> ConfirmClaim(DBObject& db, qint32 messageId, qint32 connectorNumber);
// The corrected now minus seconds, as the engine's date literal (blanks around).
QString DueCutoff(qint32 retryInterval);

}  // namespace DialQueue
