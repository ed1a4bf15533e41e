// The delivery benchmarks' connector: a throw-away home with a new SQLite
// database and the registry keys the programs read, and zlconnector2 run
// dedicated to one carrier until that carrier's rows are sent. Deliver
// gives rows per second from the first sent row to the last (0 when not
// all were sent in ten minutes, said on stderr); the bench's own event
// loop runs meanwhile, so a peer served in process keeps answering.
#pragma once

#include "database/DatabaseCreation.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/VbValue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace BenchConnector {

inline QString binDir() { return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../bin")); }

// Runs the bench's events for about ms.
inline void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline void reg(const QString& key, const char* name, const QString& value)
{
    mdlZLRegistry::SetValue(key, QLatin1String(name), VbValue(value), REG_SZ);
}

class Home {
public:
    // A failing statement would otherwise only pause and halt in silence.
    struct Loud : ErrorReporter {
        void HandleError(const ZlError& e, const QString& where) override
        {
            std::fprintf(stderr, "%s: %d %s\n", qPrintable(where), e.number, qPrintable(e.description));
            std::exit(2);
        }
    };

    explicit Home(const char* module) : dir_(QStringLiteral("/tmp/zlbench-XXXXXX"))
    {
        qputenv("ZEPHLINK_HOME", dir_.path().toUtf8());
        qputenv("TZ", "UTC");
        const QString dbDir = path("Database/");
        for (const char* sub : {"Database/MailOut", "Logs", "prog"})
            QDir().mkpath(path(QLatin1String(sub)));
        ProcessContext& c = ctx();
        c.ModuleName = QLatin1String(module);
        c.DB_Dir = dbDir;
        c.Log_Dir = path("Logs/");
        c.Prog_Dir = binDir() + QLatin1Char('/');  // the creation scripts
        c.log_to_disk = false;
        mdlZLErrorLogging::InitLogQueues();
        SetErrorReporter(&loud_);
        using namespace mdlZLRegistry;
        for (const QString& k : {ProductKey, ServicesKey, PortsKey})
            CreateKey(k, HKEY_LOCAL_MACHINE);
        reg(ProductKey, "DB_Dir", dbDir);
        reg(ProductKey, "Log_Dir", c.Log_Dir);
        reg(ProductKey, "Prog_Dir", c.Prog_Dir);
        reg(ServicesKey, "Run_Type", QStringLiteral("Application"));
        db_ = std::make_unique<DBObject>();
        ok_ = CreateNewDatabase(*db_);
        if (!ok_) {
            std::fprintf(stderr, "database creation failed\n");
            return;
        }
        db_->Execute(QStringLiteral("UPDATE \"settings\" SET \"dialers_poll\" = 2, \"retry_interval\" = 0, "
                                    "\"log_level\" = 1, \"log_to_disk\" = FALSE"));
    }
    ~Home()
    {
        if (db_)
            db_->CloseDb();
    }

    bool ok() const { return ok_; }
    DBObject& db() { return *db_; }
    QString path(const QString& rel) const { return dir_.path() + QLatin1Char('/') + rel; }

    // Queues rows pending rows for carrier, to the recipient user.
    void queue(const QString& carrier, const QString& user, const QStringList& texts)
    {
        for (const QString& text : texts)
            db_->Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", "
                                        "\"scheduled\", \"sent\", \"lock\", \"dialer\", \"last_try\", \"station\") "
                                        "VALUES (?, 'desk', ?, ?, TRUE, FALSE, FALSE, 0, '2000-01-01 00:00:00', 9)"),
                         -1, {user, text, carrier});
    }

    qint32 sent(const QString& carrier)
    {
        auto rs = db_->OpenRecordset(
            QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"carrier\" = ? AND \"sent\" = TRUE"), 8, true, true,
            -1, {carrier});
        return rs->Fields(0).toCLng().value_or(0);
    }

    // zlconnector<n> (2 unless told) on COM<port>, dedicated to carrier
    // (direct line when asked), until its rows rows are sent; rows per
    // second from the first to the last.
    double Deliver(const QString& carrier, int rows, bool direct = false, int n = 2, int port = 7)
    {
        db_->Execute(QStringLiteral("UPDATE \"dialers\" SET \"run\" = TRUE, \"dedicated\" = TRUE, \"carrier\" = ?, "
                                    "\"pause\" = FALSE, \"port\" = ?, \"direct\" = ? WHERE \"num\" = ?"),
                     -1, {carrier, port, direct, n});
        QProcess connector;
        connector.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connector.start(binDir() + QStringLiteral("/zlconnector") + QString::number(n), {});
        connector.waitForStarted(10000);
        QElapsedTimer overall, t;
        overall.start();
        int done = 0;
        while (done < rows && overall.elapsed() < 600000) {
            done = sent(carrier);
            if (done >= 1 && !t.isValid())
                t.start();
            spin(20);
        }
        const double seconds = t.isValid() ? t.elapsed() / 1000.0 : 0;
        db_->Execute(QStringLiteral("UPDATE \"dialers\" SET \"run\" = FALSE WHERE \"num\" = ?"), -1, {n});
        QElapsedTimer ending;
        ending.start();
        while (connector.state() != QProcess::NotRunning && ending.elapsed() < 30000)
            spin(20);
        if (connector.state() != QProcess::NotRunning) {
            connector.kill();
            connector.waitForFinished(5000);
        }
        if (done < rows || seconds <= 0) {
            std::fprintf(stderr, "%s: %d of %d rows sent\n", qPrintable(carrier), done, rows);
            return 0;
        }
        return (rows - 1) / seconds;
    }

private:
    QTemporaryDir dir_;
    Loud loud_;
    std::unique_ptr<DBObject> db_;
    bool ok_ = false;
};

}  // namespace BenchConnector
