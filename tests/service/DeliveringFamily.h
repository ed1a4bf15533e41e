// Fixture of the tests that run the real family and watch it deliver: the FamilyDb home with
// copies of zlsched and the connector's test build (protocol "tst", linked as zlconnector1), the
// scheduler's and connector 1's switches on, a "tst" carrier writing a journal file and one
// recipient, the monitor on a UDP catcher, helpers that queue rows and count deliveries; a second
// home on the same program folder is made by zlsetup (an embedded database).
#pragma once
#include "FamilyFixture.h"

#include "support/FixtureModes.h"
#include "support/UdpCatcher.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

class DeliveringFamily : public FamilyDb {
protected:
    // What a home needs to deliver through connector 1 and the journal.
    using Exec = std::function<void(const QString& sql, const QVariantList& params)>;

    void SetUp() override
    {
        FamilyDb::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(monitor.ok());
        copy(binDir() + QStringLiteral("/zlsched"), QStringLiteral("zlsched"));
        copy(peers() + QStringLiteral("/zlconnector_test"), QStringLiteral("zlconnector"));
        ASSERT_TRUE(QFile::link(QStringLiteral("zlconnector"), prog + QStringLiteral("zlconnector1")));
        using namespace mdlZLRegistry;
        put(ServicesKey, "Sched_Run", QStringLiteral("true"));
        put(ServicesKey, "Connector1_Run", QStringLiteral("true"));
        put(MonitorKey, "ZLM_Enabled", QStringLiteral("True"));
        put(MonitorKey, "ZLM_Port", QString::number(monitor.port()));
        prepareDeliveries([&](const QString& sql, const QVariantList& p) { db->Execute(sql, -1, p); }, journal());
    }
    void TearDown() override
    {
        for (const QString& other : otherHomes_)
            TestSignal::SendEach(runningOf(other), SIGKILL);
        FamilyDb::TearDown();
    }

    QString journal() const { return path(QStringLiteral("journal.txt")); }

    // Waits for a monitor line of program (its name as the datagrams carry
    // it, "ZLSched", "Zephlink") with text, among the datagrams after the
    // first `from`; false at the deadline.
    bool waitForMonitorLine(const QByteArray& program, const QString& text, qsizetype from, int ms)
    {
        const QByteArray tail = "|" + text.toLatin1() + "\r";
        QElapsedTimer t;
        t.start();
        for (qsizetype seen = from;;) {
            const QList<QByteArray> got = monitor.take(int(seen) + 1, int(qMax<qint64>(1, ms - t.elapsed())));
            for (; seen < got.size(); ++seen)
                if (got[seen].startsWith(program + "|") && got[seen].endsWith(tail))
                    return true;
            if (t.elapsed() >= ms)
                return false;
        }
    }

    static void prepareDeliveries(const Exec& exec, const QString& journalFile)
    {
        exec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE, \"sched_poll\" = 1, "
                            "\"dialers_poll\" = 1, \"retry_interval\" = 5, \"retries\" = 2, \"archivelogs\" = FALSE, "
                            "\"log_length\" = 1000000, \"purge_after\" = 30"),
             {});
        exec(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"phone_number\", \"modem_settings\", "
                            "\"retries\", \"message_limit\", \"max_pin_length\", \"maxchars\") "
                            "VALUES ('testc', 'tst', ?, 'accept', 0, 0, 0, 160)"),
             {journalFile});
        exec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"carrier\") VALUES ('alice', 'Alice A', 'testc')"),
             {});
    }
    // One unscheduled row for alice, due now, with a transaction of its own.
    static void queue(const Exec& exec, const QString& text)
    {
        static qint32 transaction = 5000;
        const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        exec(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"message\", \"frm\", \"date_time_requested\", "
                            "\"last_try\", \"station\", \"transaction\", \"original_recipient\", \"last_recipient\") "
                            "VALUES ('alice', ?, 'ops', ?, '2000-01-01 00:00:00', 10, ?, 'alice', 'alice')"),
             {text, now, ++transaction});
    }
    void queue(const QString& text)
    {
        queue([&](const QString& sql, const QVariantList& p) { db->Execute(sql, -1, p); }, text);
    }
    // The journal's lines whose text is text.
    int deliveries(const QString& journalFile, const QString& text) const
    {
        int n = 0;
        for (const QByteArray& line : readFile(journalFile).split('\n'))
            if (line.endsWith("|" + text.toUtf8()))
                ++n;
        return n;
    }

    // A second home for the same program folder, set up by zlsetup (which
    // prog must hold, with the creation scripts), with connector 1 as its
    // only connector; exec runs statements on its database.
    Exec prepareOtherHome(const QString& otherHome)
    {
        otherHomes_ << otherHome;
        for (const char* f : {"zlsetup", "zlreg", "create-database-jet-1000.sql", "create-database-sql-1000.sql"})
            if (!QFileInfo::exists(prog + QLatin1String(f)))
                copy(binDir() + QLatin1Char('/') + QLatin1String(f), QLatin1String(f));
        FixtureModes::Folder(otherHome);
        EXPECT_EQ(runIn(otherHome, prog + QStringLiteral("zlsetup"), {}), 0);
        for (int n = 2; n <= 16; ++n)
            EXPECT_EQ(runIn(otherHome, prog + QStringLiteral("zlreg"),
                            {QStringLiteral("set"), QStringLiteral("HKLM\\") + mdlZLRegistry::ServicesKey,
                             QStringLiteral("Connector%1_Run").arg(n), QStringLiteral("REG_SZ"), QStringLiteral("false")}),
                      0);
        EXPECT_EQ(runIn(otherHome, prog + QStringLiteral("zlreg"),
                        {QStringLiteral("set"), QStringLiteral("HKLM\\") + mdlZLRegistry::ServicesKey,
                         QStringLiteral("RizEdavi_Run"), QStringLiteral("REG_SZ"), QStringLiteral("false")}),
                  0);
        const QString file = otherHome + QStringLiteral("/Database/zephlink.mdb");
        return [file](const QString& sql, const QVariantList& params) {
            const QString name = QUuid::createUuid().toString();
            {
                QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
                d.setDatabaseName(file);
                ASSERT_TRUE(d.open()) << d.lastError().text().toStdString();
                QSqlQuery q(d);
                ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
                for (const QVariant& v : params)
                    q.addBindValue(v);
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << " " << sql.toStdString();
                q.finish();
                d.close();
            }
            QSqlDatabase::removeDatabase(name);
        };
    }
    QProcessEnvironment environmentOf(const QString& someHome) const
    {
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("INVOCATION_ID"));
        env.insert(QStringLiteral("ZEPHLINK_HOME"), someHome);
        env.insert(QStringLiteral("HOME"), someHome);
        return env;
    }
    int runIn(const QString& someHome, const QString& file, const QStringList& args) const
    {
        QProcess p;
        p.setProcessEnvironment(environmentOf(someHome));
        p.start(file, args);
        if (!p.waitForStarted(10000) || !p.waitForFinished(60000))
            return -1;
        return p.exitCode();
    }
    UdpCatcher monitor;

private:
    QStringList otherHomes_;
};
