// The database module: the corrected clock every stored and logged time
// uses; the literals of the engine in use (TRUE/FALSE, 'YYYY-MM-DD HH:MM:SS',
// LIKE patterns with % and _ and an ESCAPE, quoted text); the engine options
// and the clock offset of a program's start-up; transaction numbers from
// `counters`; the claim of one queue row; closing objects and record sets.
// The literal helpers raise 94 for Null and 13 for a value of the wrong kind.
#pragma once

#include "shared/db/DBObject.h"
#include "shared/text/VbValue.h"

#include <QDateTime>
#include <QString>

#include <memory>

class RecordSet;

namespace mdlDatabase {

// Local now plus ctx().ServerTimeOffset days, in whole seconds.
QDateTime NowCorrected();

// ---- Literals -----------------------------------------------------------------

// 'yyyy-MM-dd HH:mm:ss' of a date, or of a text that reads as one; anything
// else gives the corrected now. No blanks around. Both names write the same.
QString JetDateLiteral(const VbValue& value);
QString SqlIsoDate(const VbValue& value);
// " " + the literal + " "; the zero date 1899-12-30 00:00:00 means now.
QString SqlDate(const VbValue& value);
QString SqlTrue();       // " TRUE "
QString SqlFalse();      // " FALSE "
QString SqlNow();        // " 'corrected now' "
QString SqlNowList();    // " 'corrected now', "
QString SqlTrueList();   // " TRUE, "
QString SqlEmptyText();  // " '' "
QString SqlZero();       // " 0 "
QString SqlLower();      // " LOWER"
// " " + a number's text with "." + " "; yes/no as TRUE/FALSE; a text only
// when it is a plain number. Null 94, other text 13.
QString SqlNumber(const VbValue& value);
// " '" + text, quotes doubled, NUL dropped + "' ". Null 94, numbers 13.
QString SqlText(const VbValue& value);
QString SqlText(const QString& text);
// A LIKE pattern with Jet's meaning: * and ? are the wildcards, % and _ plain:
// " 'pattern' ESCAPE '\' ".
QString SqlLike(const VbValue& value);
QString SqlLike(const QString& text);
// Null -> "", else the value's text.
QString NzText(const VbValue& value);
// A value as a statement's bound parameter (dates as their text form).
QVariant BindValue(const VbValue& value);

// ---- Engine options and clock ---------------------------------------------------

// The program's lock delay (ms) and lock retries; EngineLockRetry keeps the
// retries. The busy time-out of both engines is their product.
void SetEngineOptions(int delayMs, int retry);
int EngineBusyTimeoutMs();
// The engine's URI of the SQLite file (for a connection opened with
// QSQLITE_OPEN_URI), with its mode: the path percent-encoded once, byte for
// byte as the file system names it, so that a "#", "?" or "%" in a folder's
// name is part of the path and never the URI's fragment, query or an escape.
// ReadWrite never creates a database: a missing file stays missing.
enum class SqliteMode { ReadWrite, ReadOnly };
QString SqliteUri(const QString& file, SqliteMode mode);
// ServerTimeOffset = the server's LOCALTIMESTAMP(0) minus local now on
// PostgreSQL; 0 on SQLite.
void TakeStartOffset(DBObject& db);

// ---- Transaction numbers ----------------------------------------------------------

// One attempt: the next number of `counters` (1 .. 2,000,000,000, then 1),
// -1 when the attempt failed (logged "Get_Unique2 warning: ...").
// Lazy: the count's commit waits for no sync, for a caller whose next
// write of the number is a durable commit of the same database, which
// makes the count durable with it (a connector's outcome).
qint32 Get_Unique2(DBObject& db, DBObject::Commit commit = DBObject::Commit::Durable);
// Up to 101 attempts, then a random 1,000,000,000 .. 1,999,999,999. Never fails.
qint32 GetUniqueId(DBObject& db, DBObject::Commit commit = DBObject::Commit::Durable);

// ---- The claim ---------------------------------------------------------------

// Locks one unlocked, unassigned queue row for the dialer: true when this
// call won it; false when another did or the row was busy. Other failures raise.
bool ClaimMessage(DBObject& db, qint32 messageId, int dialer);

// What makes a queue row due for a connector: its carrier, not sent,
// scheduled, free, and last tried at or before dueCutoff (an engine date
// literal, DueCutoff's form). Failed and cancelled rows are sent rows.
struct DueRows {
    QString carrier;
    QString dueCutoff;
};
// The first due row in the queue's order (priority, then message_id), or -1.
qint32 NextDueMessage(DBObject& db, const DueRows& due);
// Locks the row for the dialer only while it is still due: the update tests
// again everything that made it a candidate, so a row sent, cancelled, moved
// to another carrier or unrouted since the candidate was read is not taken.
// True when won; false otherwise or when the row was busy. Other failures raise.
bool ClaimDueMessage(DBObject& db, qint32 messageId, const DueRows& due, int dialer);
// The columns of a claimed row that the delivery run and its protocols read,
// message_id first: the claim and the confirmation read return these alone,
// since building a record of all the row's columns cost half the claim's CPU.
// A protocol that reads another column of the row adds it here; a column
// read but not listed raises 3265 ("Item not found in this collection.").
// The notices read theirs only where present, so they are listed as well.
inline constexpr const char* ClaimedColumns[] = {
    "message_id",   "user",           "pin",          "message",         "carrier",
    "frm",          "ascii_file",     "station",      "retries",         "date_time_requested",
    "creator_name", "creator_machine", "original_recipient", "last_recipient", "transaction"};
// ClaimedColumns as a statement's column list: "message_id", "user", ...
const QString& ClaimedColumnList();
// One claim attempt on the first due row (candidate and claim in one
// statement, committed without a sync): its message_id when won, the row as
// claimed in *row when asked; 0 when a due row was there but another claimer
// held it (try again); -1 when none is due. PostgreSQL passes over candidates
// other sessions hold (FOR UPDATE SKIP LOCKED), so claimers never wait for
// one another; SQLite's single writer picks and claims under one lock.
qint32 ClaimNextDue(DBObject& db, const DueRows& due, int dialer, std::unique_ptr<RecordSet>* row = nullptr);
// ClaimNextDue repeated until a row is won or none is due, at most 5 seconds
// (monotonic clock), the program's events running between attempts: the
// message_id won, or -1. Failures raise.
qint32 ClaimNextMessage(DBObject& db, const DueRows& due, int dialer, std::unique_ptr<RecordSet>* row = nullptr);

// ---- Objects and record sets ------------------------------------------------------

void CloseDbObject(std::unique_ptr<DBObject>& db);
void CloseRecordset(DBObject* db, std::unique_ptr<RecordSet>& rs);

// True when no connection holds <DB_Dir>zephlink.ldb (an exclusive flock on
// it is to be had at once, or the file is not there). A lock file that is
// passed over (OpenEngineLock) is not known to be free.
bool LockFileGone();

// The engine's lock file <DB_Dir>zephlink.ldb, opened for reading inside the
// database folder as opened (OwnFolder::OpenLockFileAt: never through a
// link, never a FIFO, a regular file with one name), made afresh (0640)
// when missing and create. With create a failure raises the file error of
// its errno, or 70 with the passed-over file's line; without, -1 with errno
// (ENOENT when there is none, EPERM when it is passed over).
int OpenEngineLock(bool create);

}  // namespace mdlDatabase
