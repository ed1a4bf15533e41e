// Fixture of the scheduler's database routines: the full schema through the
// database creation on a fresh SQLite file or PostgreSQL database (both
// engines, DbTest), the log queues of the scheduler, one repeat per failing
// statement and no real waits, so that a failure is quick and its lines can
// be read from the scheduler's own log queue.
#pragma once

#include "SchedLog.h"
#include "database/SchemaTest.h"

#include "shared/db/mdlDatabase.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QDateTime>

class SchedDbTest : public SchemaTest {
protected:
    void SetUp() override
    {
        SchemaTest::SetUp();
        startSchedulerLog(path(QStringLiteral("Logs/")));
        db = created();
        // A locked table fails after about 100 ms, and once only.
        mdlDatabase::SetEngineOptions(10, 10);
        ctx().DB_Retries = 0;
        db->CloseDb();
        db->OpenDb(1, false);
    }
    void TearDown() override
    {
        db.reset();
        mdlZLErrorLogging::ResetModuleState();
        SchemaTest::TearDown();
    }
    // The scheduler's own log lines queued so far, without their dates.
    QStringList ownLines() const
    {
        QStringList out;
        for (const QString& l : mdlZLErrorLogging::OwnLogQueue()) {
            const int sep = l.indexOf(QStringLiteral("  "));
            out << (sep >= 0 ? l.mid(sep + 2) : l);
        }
        return out;
    }
    // Lines other than the layer's own repeat warnings.
    QStringList ownLinesWithoutWarnings() const
    {
        QStringList out;
        for (const QString& l : ownLines())
            if (!l.startsWith(QLatin1String("Warning - ")) && !l.startsWith(QLatin1String("DAO: ")) &&
                !l.startsWith(QLatin1String("SQL: ")))
                out << l;
        return out;
    }
    static QString dt(const QDateTime& d) { return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
    static QString ago(int days) { return dt(mdlDatabase::NowCorrected().addDays(-days)); }
    static QString ahead(int days) { return dt(mdlDatabase::NowCorrected().addDays(days)); }
    // The dates of a column read back as the schema's text form.
    QString value(const QString& sql)
    {
        QString v = rawValue(sql);
        v.replace(QLatin1Char('T'), QLatin1Char(' '));
        return v.left(19);
    }

    std::unique_ptr<DBObject> db;
};
