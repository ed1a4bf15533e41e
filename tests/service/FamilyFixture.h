// Fixture of the tests that run the real zephlink program: the test's own
// program folder with copies of zephlink, the fake modules and a recording
// restart program (copies, because only a program file inside the program
// folder counts as a module), the registry values the program reads, and
// the processes it caused to start ended by pid at tear-down.
#pragma once
#include "support/FixtureModes.h"
#include "support/ProgramProcesses.h"
#include "support/TestSignal.h"
#include "support/SchemaDb.h"

#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <functional>

class FamilyDb : public SchemaDb {
protected:
    void SetUp() override
    {
        SchemaDb::SetUp();
        if (HasFatalFailure())
            return;
        prog = path(QStringLiteral("prog/"));
        FixtureModes::Folder(prog);
        copy(binDir() + QStringLiteral("/zephlink"), QStringLiteral("zephlink"));
        copy(peers() + QStringLiteral("/zlrestart"), QStringLiteral("zlrestart"));
        using namespace mdlZLRegistry;
        CreateKey(ServicesKey, HKEY_LOCAL_MACHINE);
        CreateKey(MonitorKey, HKEY_LOCAL_MACHINE);
        put(ProductKey, "Prog_Dir", prog);
        put(ProductKey, "DB_Dir", dbDir());
        put(ProductKey, "Log_Dir", path(QStringLiteral("Logs/")));
        put(ProductKey, "Archive_Dir", path(QStringLiteral("Archive/")));
        put(ServicesKey, "Run_Type", QStringLiteral("Application"));
        qputenv("ZEPHLINK_UNIT_DIR", path(QStringLiteral("units")).toUtf8());
        if (!pg())
            writeFile(dbDir() + QStringLiteral("connect.flg"), "flag\r\n");
    }
    void TearDown() override
    {
        if (zephlink) {
            zephlink->kill();
            zephlink->waitForFinished(3000);
            zephlink.reset();
        }
        endStartedProcesses();
        qunsetenv("ZEPHLINK_UNIT_DIR");
        SchemaDb::TearDown();
    }
    static QString peers() { return binDir() + QStringLiteral("/../peers-bin"); }
    void copy(const QString& from, const QString& name)
    {
        QFile::remove(prog + name);
        ASSERT_TRUE(QFile::copy(from, prog + name)) << from.toStdString();
        QFile::setPermissions(prog + name, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void fake(const QString& name) { copy(peers() + QStringLiteral("/fakemodule"), name); }
    void put(const QString& key, const char* name, const QString& value)
    {
        mdlZLRegistry::SetValue(key, QLatin1String(name), VbValue(value), REG_SZ);
    }
    QString log() { return QString::fromLatin1(readFile(path(QStringLiteral("Logs/Zephlink.log")))); }
    bool logHas(const QString& text) { return log().contains(text); }
    int logCount(const QString& text) { return int(log().count(text)); }
    void startZephlink(const QStringList& args = {})
    {
        zephlink = std::make_unique<QProcess>();
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("INVOCATION_ID"));
        zephlink->setProcessEnvironment(env);
        zephlink->setProgram(prog + QStringLiteral("zephlink"));
        zephlink->setArguments(args);
        zephlink->start();
        ASSERT_TRUE(zephlink->waitForStarted(5000));
    }
    // The pids of processes started from this test's program folder, found
    // by this test's ZEPHLINK_HOME in their environment.
    QList<qint64> ourProcesses(const QString& name = QString()) const { return processesOf(home(), name); }
    // The same for another home served by this test's program folder.
    QList<qint64> processesOf(const QString& someHome, const QString& name = QString()) const
    {
        return ProgramProcesses::Ids(runningOf(someHome, name));
    }
    // The same, each with its start time, for a signal (TestSignal::Send).
    QList<TestSignal::Process> ourRunning(const QString& name = QString()) const { return runningOf(home(), name); }
    QList<TestSignal::Process> runningOf(const QString& someHome, const QString& name = QString()) const
    {
        return ProgramProcesses::Find(prog, name, true, someHome);
    }
    void endStartedProcesses() { TestSignal::SendEach(ourRunning(), SIGKILL); }

    std::unique_ptr<QProcess> zephlink;
    QString prog;
};
