// zldiag: the connection object, transaction numbers and the claim.
//   db query SQL                       a header line of column names, then one
//                                      line per row; fields separated by tabs,
//                                      Null as "Null", dates yyyy-MM-dd HH:mm:ss
//   db exec SQL                        the rows the statement changed
//   db next-id [--count N] [--ready]   N transaction numbers, one a line
//   db claim --message-id ID --dialer N    True (won) or False; exit 0 / 1
//   db claim-loop --carrier C --dialer N   claims due rows of carrier C until
//                                      none is left; prints each id it won
//   db claim-next --carrier C --dialer N [--ready]   the connector's claim
//                                      of the next due row, until none is
//                                      due; prints each id it won
// --ready (next-id, claim-next): open the database, print "ready", wait for
// a line on standard input, then work and end with "ms <milliseconds of the
// work>", so that a caller timing many at once leaves out their starts.
// --log-level N sets the log level first (the layer's warnings are "detail").
// Failures go to the program's common error handler (which may halt).
#include "ZlDiagDb.h"

#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QElapsedTimer>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void prepare(const zldiag::Args& a)
{
    if (a.has(QStringLiteral("log-level")))
        ctx().log_level = a.opt(QStringLiteral("log-level")).toInt();
    if (ctx().DB_Dir.isEmpty())
        ctx().DB_Dir = qEnvironmentVariable("ZEPHLINK_HOME", QStringLiteral("/var/lib/zephlink")) +
                       QStringLiteral("/Database/");
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
}

void line(const QString& s)
{
    std::fputs(s.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString cell(const VbValue& v)
{
    if (v.isNull())
        return QStringLiteral("Null");
    if (v.type() == VbValue::vbDate)
        return v.toCDate()->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return v.toText();
}

// With --ready: says so and waits for the caller's go; the work's clock
// starts at the go.
QElapsedTimer awaitGo(const zldiag::Args& a)
{
    if (a.has(QStringLiteral("ready"))) {
        line(QStringLiteral("ready"));
        std::string go;
        std::getline(std::cin, go);
    }
    QElapsedTimer work;
    work.start();
    return work;
}

void workTime(const zldiag::Args& a, const QElapsedTimer& work)
{
    if (a.has(QStringLiteral("ready")))
        line(QStringLiteral("ms ") + QString::number(work.nsecsElapsed() / 1e6, 'f', 3));
}

QString sqlOf(const zldiag::Args& a) { return a.words.join(QLatin1Char(' ')); }

int cmdQuery(const zldiag::Args& a)
{
    prepare(a);
    DBObject db;
    Guarded("zldiag db query", [&] {
        db.OpenDb(1, false);
        auto rs = db.OpenRecordset(sqlOf(a), 8, true, true, -1);
        QStringList names;
        for (int i = 0; i < rs->FieldCount(); ++i)
            names << rs->FieldName(i);
        line(names.join(QLatin1Char('\t')));
        for (; !rs->Eof(); rs->MoveNext()) {
            QStringList cells;
            for (int i = 0; i < rs->FieldCount(); ++i)
                cells << cell(rs->Fields(i));
            line(cells.join(QLatin1Char('\t')));
        }
    });
    db.CloseDb();
    mdlZLErrorLogging::FlushLogQueues();  // the queued lines reach the disk before the end
    return 0;
}

int cmdExec(const zldiag::Args& a)
{
    prepare(a);
    DBObject db;
    Guarded("zldiag db exec", [&] {
        db.OpenDb(1, false);
        db.Execute(sqlOf(a), -1);
    });
    line(QString::number(db.RecordsAffected()));
    db.CloseDb();
    mdlZLErrorLogging::FlushLogQueues();  // the queued lines reach the disk before the end
    return 0;
}

int cmdNextId(const zldiag::Args& a)
{
    prepare(a);
    const int count = a.opt(QStringLiteral("count"), QStringLiteral("1")).toInt();
    DBObject db;
    Guarded("zldiag db next-id", [&] { db.OpenDb(1, false); });
    const QElapsedTimer work = awaitGo(a);
    for (int i = 0; i < count; ++i)
        line(QString::number(mdlDatabase::GetUniqueId(db)));
    workTime(a, work);
    db.CloseDb();
    mdlZLErrorLogging::FlushLogQueues();  // the queued lines reach the disk before the end
    return 0;
}

int cmdClaim(const zldiag::Args& a)
{
    prepare(a);
    DBObject db;
    bool won = false;
    Guarded("zldiag db claim", [&] {
        won = mdlDatabase::ClaimMessage(db, a.opt(QStringLiteral("message-id")).toInt(),
                                        a.opt(QStringLiteral("dialer")).toInt());
    });
    line(won ? QStringLiteral("True") : QStringLiteral("False"));
    db.CloseDb();
    mdlZLErrorLogging::FlushLogQueues();  // the queued lines reach the disk before the end
    return won ? 0 : 1;
}

int cmdClaimLoop(const zldiag::Args& a)
{
    prepare(a);
    const QString carrier = a.opt(QStringLiteral("carrier"));
    const int dialer = a.opt(QStringLiteral("dialer")).toInt();
    DBObject db;
    Guarded("zldiag db claim-loop", [&] {
        db.OpenDb(1, false);
        for (;;) {
            auto rs = db.OpenRecordset(
                QStringLiteral("SELECT \"message_id\" FROM \"messages\" WHERE \"carrier\" = ? AND \"sent\" = FALSE AND "
                               "\"lock\" = FALSE AND \"dialer\" = 0 ORDER BY \"priority\", \"message_id\" LIMIT 25"),
                8, true, true, -1, {carrier});
            if (rs->Eof())
                break;
            for (; !rs->Eof(); rs->MoveNext()) {
                const qint32 id = rs->Fields(QStringLiteral("message_id")).toCLng().value_or(0);
                if (mdlDatabase::ClaimMessage(db, id, dialer))
                    line(QString::number(id));
            }
        }
    });
    db.CloseDb();
    mdlZLErrorLogging::FlushLogQueues();  // the queued lines reach the disk before the end
    return 0;
}

int cmdClaimNext(const zldiag::Args& a)
{
    prepare(a);
    const mdlDatabase::DueRows due{a.opt(QStringLiteral("carrier")),
                                   mdlDatabase::SqlDate(VbValue(mdlDatabase::NowCorrected()))};
    const int dialer = a.opt(QStringLiteral("dialer")).toInt();
    DBObject db;
    Guarded("zldiag db claim-next", [&] {
        db.OpenDb(1, false);
        const QElapsedTimer work = awaitGo(a);
        for (qint32 id; (id = mdlDatabase::ClaimNextMessage(db, due, dialer)) > 0;)
            line(QString::number(id));
        workTime(a, work);
    });
    db.CloseDb();
    mdlZLErrorLogging::FlushLogQueues();  // the queued lines reach the disk before the end
    return 0;
}

}  // namespace

ZLDIAG_DB_COMMAND("query", cmdQuery);
ZLDIAG_DB_COMMAND("exec", cmdExec);
ZLDIAG_DB_COMMAND("next-id", cmdNextId);
ZLDIAG_DB_COMMAND("claim", cmdClaim);
ZLDIAG_DB_COMMAND("claim-loop", cmdClaimLoop);
ZLDIAG_DB_COMMAND("claim-next", cmdClaimNext);
