// Base of the fixtures that run a real input program over the full schema
// on both engines: the created database (closed, so that the program is
// its only user), a monitor catcher for the status datagrams, the install
// registry over the test's folders, the program started with its output
// dropped, and readers of its log and of the queued rows. A failing step
// of install() fails the set-up; the fixture's SetUp wraps it in
// ASSERT_NO_FATAL_FAILURE. The tear-down kills a program still running.
#pragma once

#include "database/SchemaTest.h"
#include "inputs/LogLines.h"
#include "support/FixtureModes.h"
#include "support/InstallRegistry.h"
#include "support/UdpCatcher.h"

#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>

#include <functional>

#include <initializer_list>
#include <memory>

class InputProgramTest : public SchemaTest {
protected:
    void TearDown() override
    {
        killProgram();
        db.reset();
        SchemaTest::TearDown();
    }
    // The database, the monitor, the folders below $HOME and the install
    // registry with Logs/ and prog/.
    void install(std::initializer_list<const char*> folders)
    {
        db = created();
        db->CloseDb();
        monitor = std::make_unique<UdpCatcher>();
        ASSERT_TRUE(monitor->ok());
        for (const char* sub : folders)
            FixtureModes::Folder(path(QLatin1String(sub)));
        RegisterAppInstall({dbDir(), path(QStringLiteral("Logs/")), path(QStringLiteral("prog/")), monitor->port()});
    }
    void launch(QProcess& p, const QString& name, const QStringList& args = {})
    {
        p.setProcessEnvironment(environment());
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(program(name), args);
        ASSERT_TRUE(p.waitForStarted(5000));
    }
    void killProgram()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
    // The lines of Logs/<file>, each without its stamp.
    QStringList logLines(const QString& file, bool latin1 = false) const
    {
        return logFileLines(path(QStringLiteral("Logs/") + file), latin1);
    }
    // The first column of every row the statement gives.
    QStringList column(const QString& sql)
    {
        QStringList out;
        QSqlQuery q(raw());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    int rowCount() { return rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\"")).toInt(); }
    // The program stopped by SIGTERM while it draws the transaction number
    // of an input and another program holds the whole counters table on
    // the server (LOCK TABLE, as VACUUM FULL or ALTER TABLE take it): start
    // starts it, drop puts the input in once it has logged its start, and
    // the stop comes once its log (Logs/<logFile>) shows an attempt failing
    // on the lock. The ms from the stop to its end; -1 when it never drew or
    // did not end within a minute. The lock goes before this returns.
    qint64 stoppedWhileTheCountersTableIsHeld(const QString& logFile, const std::function<void()>& start,
                                              const std::function<void()>& drop)
    {
        const auto logged = [&](const QString& text) {
            return waitFor([&] { return !logLines(logFile, true).filter(text).isEmpty(); }, 30000);
        };
        start();
        if (!logged(QStringLiteral("Module Started")))
            return -1;
        QSqlQuery hold(raw(QStringLiteral("counters-holder")));
        if (!hold.exec(QStringLiteral("BEGIN")) || !hold.exec(QStringLiteral("LOCK TABLE \"counters\" IN EXCLUSIVE MODE")))
            return -1;
        drop();
        qint64 ms = -1;
        if (logged(QStringLiteral("Get_Unique2 warning: 3260 "))) {
            QElapsedTimer took;
            took.start();
            proc.terminate();
            if (proc.waitForFinished(60000))
                ms = took.elapsed();
        }
        hold.exec(QStringLiteral("ROLLBACK"));
        return ms;
    }
    // The family's wait for an input at its stop (zephlink's, README).
    static constexpr qint64 FamilyWaitForAnInputMs = 30000;

    std::unique_ptr<DBObject> db;
    std::unique_ptr<UdpCatcher> monitor;
    QProcess proc;
};
