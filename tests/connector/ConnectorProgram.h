// Fixture of the tests that run the connector program itself (the test
// build, peers-bin/zlconnectorN, with the protocol "tst"): a fresh database
// on one engine, the registry of an "Application" install under the test's
// ZEPHLINK_HOME, the monitor on a UDP catcher, and helpers that start
// connectors, wait for a condition while events run and read the logs.
#pragma once
#include "ConnectorDb.h"
#include "support/FixtureModes.h"
#include "support/InstallRegistry.h"
#include "support/UdpCatcher.h"

#include "shared/registry/mdlZLRegistry.h"
#include "support/Wait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <functional>

class ConnectorProgram : public ConnectorDb {
protected:
    void SetUp() override
    {
        ConnectorDb::SetUp();
        if (HasFatalFailure())
            return;
        catcher = std::make_unique<UdpCatcher>();
        ASSERT_TRUE(catcher->ok());
        RegisterAppInstall({dbDir(), path("Logs/"), path("prog/"), catcher->port()});
        FixtureModes::Folder(path("prog"));
        FixtureModes::Folder(dbDir() + "MailOut");
        FixtureModes::Folder(path("Logs/badmsg"));
        for (const char* sub : {"ascii/process", "ascii/good", "ascii/bad"})
            FixtureModes::Folder(path(QString::fromLatin1(sub)));
        db->Execute(QStringLiteral("UPDATE \"settings\" SET \"dialers_poll\" = 2, \"retry_interval\" = 5, \"retries\" = 2, "
                                   "\"roverid_enabled\" = TRUE, \"domain\" = 'example.test', \"postmaster\" = '', "
                                   "\"log_to_disk\" = TRUE, \"log_level\" = 3, \"rizedavi_path\" = ?"),
                    -1, {path("ascii/")});
    }
    void TearDown() override
    {
        for (auto& p : procs)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        procs.clear();
        ConnectorDb::TearDown();
    }
    static void reg(const QString& key, const char* name, const QString& value)
    {
        mdlZLRegistry::SetValue(key, QLatin1String(name), VbValue(value), REG_SZ);
    }
    static QString connectorProgram(int n)
    {
        return binDir() + QStringLiteral("/../peers-bin/zlconnector") + QString::number(n);
    }
    QProcess* start(int n) { return launchProgram(connectorProgram(n)); }
    // The shipped program under the link that gives it its number.
    QProcess* startShipped(int n) { return launchProgram(binDir() + QStringLiteral("/zlconnector") + QString::number(n)); }
    // args: its command line (a verb); a unit written lies in units/.
    QProcess* launchProgram(const QString& program, const QStringList& args = {})
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("ZEPHLINK_UNIT_DIR"), path(QStringLiteral("units")));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(10000));
        procs.push_back(std::move(p));
        return procs.back().get();
    }
    static bool finished(QProcess* p, int ms) { return p->waitForFinished(ms); }
    // A started peer program's output up to its "READY", or all it printed
    // by the deadline or its end.
    static QByteArray outputUntilReady(QProcess& p, int ms)
    {
        QByteArray out;
        QDeadlineTimer d(ms);
        while (!out.contains("READY") && !d.hasExpired() && p.state() == QProcess::Running) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        return out + p.readAllStandardOutput();
    }
    // A started peer program is ready once it prints "READY".
    static bool saysReady(QProcess& p, int ms = 10000) { return outputUntilReady(p, ms).contains("READY"); }
    // A started simulator's ready line, waited for 10 s: empty without
    // one, else the port of its "PORT n" line or, without that, "READY".
    static QByteArray readyAnswer(QProcess& p)
    {
        const QByteArray out = outputUntilReady(p, 10000);
        if (!out.contains("READY"))
            return QByteArray();
        const qsizetype at = out.indexOf("PORT ");
        return at < 0 ? QByteArray("READY") : out.mid(at + 5, out.indexOf('\n', at) - at - 5).trimmed();
    }
    QString msg(int id, const char* column)
    {
        return value(
            QStringLiteral("SELECT \"%1\" FROM \"messages\" WHERE \"message_id\" = %2").arg(QLatin1String(column)).arg(id));
    }
    bool flag(int id, const char* column)
    {
        const QString v = msg(id, column).toLower();
        return v == "1" || v == "true";
    }
    QString log(const QString& name) const
    {
        return QString::fromUtf8(readFile(path(QStringLiteral("Logs/") + name)));
    }
    QStringList logLines(const QString& name) const
    {
        return log(name).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    // Datagrams of the catcher as text.
    QStringList datagrams(int atLeast = 0, int waitMs = 0)
    {
        QStringList out;
        for (const QByteArray& d : catcher->take(atLeast, waitMs))
            out << QString::fromLatin1(d);
        return out;
    }
    static int countMatching(const QStringList& list, const QString& pattern)
    {
        const QRegularExpression re(pattern);
        int n = 0;
        for (const QString& s : list)
            if (re.match(s).hasMatch())
                ++n;
        return n;
    }
    void addCarrier(const QString& key, const QString& dialType, const QString& settings, const QString& journal,
                    const QString& failover = QString())
    {
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"failover\", \"retries\", \"message_limit\", \"max_pin_length\", "
                                   "\"maxchars\") VALUES (?, ?, ?, ?, ?, 0, 0, 0, 160)"),
                    -1, {key, dialType, settings, journal, failover});
    }
    void addUser(const QString& user, const QString& fullName, const QString& id = QString())
    {
        db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\") VALUES (?, ?, ?)"), -1,
                    {user, fullName, id});
    }
    void setDialer(int n, bool run, bool dedicated, const QString& carrier)
    {
        db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"run\" = ?, \"dedicated\" = ?, \"carrier\" = ?, \"pause\" = FALSE "
                                   "WHERE \"num\" = ?"),
                    -1, {run, dedicated, carrier, n});
    }
    QStringList journal(const QString& file) const
    {
        return QString::fromUtf8(readFile(file)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    std::unique_ptr<UdpCatcher> catcher;
    std::vector<std::unique_ptr<QProcess>> procs;
};
