// The writing of a connector's outcomes, one road for every writer: the connector at once, the
// connector from its kept file at its next pass or start, and the scheduler's maintenance for a
// kept file whose connector has not written it (not set to run, or not yet). Offers the
// statements: written at once, they update the row by its key (a row gone is updated nowhere and
// the rest follows); kept, they match only the row the outcome is for (its id, its request time
// and transaction, still unsent and claimed by the connector that reached it); what an outcome does
// once written (its lines, its drop file's move, its notice), whoever writes it and whenever; and
// a kept file (KeptOutcomeFile) flushed under that file's lock, so that no outcome is written
// twice by two writers. An outcome that matches no row is set aside with a line naming it, never
// written onto another row. Database errors other than a held lock raise ZlError, as do file
// errors of a save.
#pragma once

#include <sys/stat.h>

#include "shared/files/KeptOutcomes.h"

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class DBObject;

namespace OutcomeWrites {

using Outcome = KeptOutcomes::Outcome;

struct Statement {
    QString sql;
    QVariantList params;
    // The row's own statement: a query that finds the row holding what this
    // statement writes (its values, the row's id), for a commit whose answer
    // was lost.
    QString writtenSql = {};
    QVariantList writtenParams = {};
};
// How an outcome finds its row. Written at once, by the row's key alone: a
// row gone meanwhile is updated nowhere and the outcome's rest follows all
// the same. Kept and written later, only onto the row it was reached on.
enum class Match { Key, OwnRow };

// The statements that write outcome, in one transaction; the first is the
// row's own (OwnRow: it must change exactly that row).
QList<Statement> Statements(const Outcome& outcome, Match match = Match::OwnRow);

// A commit whose answer was lost with the connection may have landed: the
// body then runs again on a fresh connection and finds no row waiting. A row
// found holding this outcome's own values (its time, connector and server)
// is this outcome's write: Written, and committed runs then.
enum class Result {
    Written,  // committed (committed ran)
    Held,     // another writer held the database past the deadline or giveUp
    NoRow,    // OwnRow: its row is gone, sent, claimed by another or another row now: nothing written
};
Result Write(DBObject& db, const Outcome& outcome, const QDeadlineTimer& deadline,
             const std::function<bool()>& giveUp = {}, const std::function<void()>& committed = {},
             Match match = Match::OwnRow);

// The name a carrier's delivery procedure gives its errors, by the
// carrier's key and dial_type as the connector's dispatch chooses the
// procedure; "Send", the dispatch's own, for a carrier it does not know.
QString DeliveryProcedure(const QString& carrierKey, const QString& dialType);

// What the outcome does once it is in the database: its lines, its files'
// moves, its notice (the recipient looked up on db). A file error of its
// bad-message record goes to the handler with its delivery procedure (an
// outcome that carries none: its carrier's, looked up on db).
void Complete(DBObject& db, const Outcome& outcome);

// The notice as the connector reached it (DialNotices::SendNotifications),
// the recipient looked up on db.
void SendNotice(DBObject& db, const KeptOutcomes::Notice& notice);

// The outcome named in a line: its kind, row, connector and request time.
QString Describe(const Outcome& outcome);

// The line of an outcome that matched no row, which is added to
// "<keptFile>.unmatched" for a person to look at (nothing is written with
// it); keptFile empty (an outcome written at once, whose row another
// program took meanwhile): the line alone.
void SetAside(const QString& keptFile, const Outcome& outcome);

}  // namespace OutcomeWrites

// One connector's kept file (KeptOutcomes::FileOf) as its writers use it:
// read afresh each time its lock is first taken, added to and flushed under
// the lock (an exclusive flock on "<file>.lock", re-entrant in one process,
// so that a closing which keeps an outcome inside a flush's wait goes on).
class KeptOutcomeFile {
public:
    using Outcome = KeptOutcomes::Outcome;
    void SetFile(const QString& path, qint32 connector);
    const QString& Path() const { return path_; }
    // The outcomes kept, as last read (read once when nothing was yet).
    const QList<Outcome>& Kept();
    // Takes the lock within waitMs; false when another writer keeps it.
    bool Lock(int waitMs);
    void Unlock();
    // Adds outcome to the file, under the lock, synced before it returns.
    void Append(const Outcome& outcome);
    // Writes the file again when an entry committed and it was not yet.
    void SaveIfChanged();
    // Writes the kept outcomes in the order they were kept, each completed
    // once written and each that matches no row set aside: true when none
    // is left, false when the lock or the database is held past the
    // deadline (or giveUp). The lock is waited for lockWaitMs (-1: until
    // the deadline).
    bool Flush(DBObject& db, int deadlineMs, const std::function<bool()>& giveUp = {}, int lockWaitMs = -1);

private:
    void reload();
    void save();
    QString path_;
    qint32 connector_ = 0;
    bool loaded_ = false;
    QList<Outcome> kept_;
    bool unsaved_ = false;
    int lockFd_ = -1;
    int lockDepth_ = 0;
};

// The lock of a kept file ("<file>.lock"): the connector's own, taken only
// as a regular file of one name that the service owns and nobody else may
// open (mode 0600); any other is refused with its line (its owner, mode and
// fix), said once a run, and never replaced, since a living process may
// hold it. Whoever takes it writes its process id into it, so that a wait
// as long as a keep's names who holds it.
namespace KeptOutcomeLock {
constexpr int kKeepWaitMs = 60000;
QString WhyRefused(const struct stat& st);
QString RefusalLine(const QString& path, const struct stat& st, const QString& why);
void SayOnce(const QString& line);
void WriteHolder(int fd);
QString HeldLine(int fd, const QString& path, int waitMs);
}  // namespace KeptOutcomeLock

namespace KeptOutcomeFiles {
// The maintenance's step: every connector's kept file under dbDir (which
// ends with "/") flushed under its lock; a file whose lock its connector
// keeps is left to it. The rows still kept afterwards (for the resets to
// leave claimed).
QSet<qint32> WriteAll(DBObject& db, const QString& dbDir, int deadlineMs);
}  // namespace KeptOutcomeFiles
