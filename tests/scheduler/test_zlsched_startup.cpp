// The zlsched program's start-up exits: the install and uninstall verbs
// (the unit file, never the password), an invalid verb, service mode without
// a database, a second instance, and a schema version other than 1000.
#include "SchedDbTest.h"
#include "support/UdpCatcher.h"

#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QDir>
#include <QProcess>
#include <QThread>

namespace {

QStringList logLines(const QByteArray& log)
{
    QStringList out;
    for (const QString& l : QString::fromLatin1(log).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out << l.mid(l.indexOf(QStringLiteral("  ")) + 2);
    return out;
}

class ZlSchedVerbs : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        using namespace mdlZLRegistry;
        for (const QString& key : {ProductKey, ServicesKey})
            CreateKey(key, HKEY_LOCAL_MACHINE);
        SetValue(ProductKey, QStringLiteral("Log_Dir"), VbValue(path(QStringLiteral("Logs/"))), 1);
        SetValue(ProductKey, QStringLiteral("DB_Dir"), VbValue(path(QStringLiteral("Database/"))), 1);
    }
    RunResult sched(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("ZEPHLINK_UNIT_DIR"), path(QStringLiteral("units")));
        p.setProcessEnvironment(env);
        p.start(program(QStringLiteral("zlsched")), args);
        RunResult r;
        if (!p.waitForStarted(10000) || !p.waitForFinished(30000))
            return r;
        r.exitCode = p.exitCode();
        return r;
    }
    QStringList log() const { return logLines(readFile(path(QStringLiteral("Logs/ZLSched.log")))); }
};

TEST_F(ZlSchedVerbs, InstallUninstallAndInvalidVerbs)
{
    const QString unit = path(QStringLiteral("units/zlsched.service"));
    ASSERT_EQ(sched({QStringLiteral("install")}).exitCode, 0);
    QString text = QString::fromUtf8(readFile(unit));
    EXPECT_TRUE(text.contains(QStringLiteral("Description=Zephlink Scheduler\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("User=")));

    ASSERT_EQ(sched({QStringLiteral("install"), QStringLiteral("zl"), QStringLiteral("very"), QStringLiteral("secret")}).exitCode, 0);
    text = QString::fromUtf8(readFile(unit));
    EXPECT_TRUE(text.contains(QStringLiteral("User=zl\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("secret")));
    EXPECT_FALSE(log().join('\n').contains(QStringLiteral("secret")));

    // A refused account ends without a line and leaves the unit as it was.
    EXPECT_EQ(sched({QStringLiteral("install"), QStringLiteral("zl;rm")}).exitCode, 0);
    EXPECT_TRUE(QString::fromUtf8(readFile(unit)).contains(QStringLiteral("User=zl\n")));
    EXPECT_TRUE(log().isEmpty()) << log().join('\n').toStdString();

    for (const char* verb : {"Uninstall", "INSTALL", "start"}) {
        QFile::remove(path(QStringLiteral("Logs/ZLSched.log")));
        EXPECT_NE(sched({QLatin1String(verb)}).exitCode, 0) << verb;
        EXPECT_EQ(log(), QStringList{QStringLiteral("Invalid commandline option... exiting")}) << verb;
    }
    ASSERT_EQ(sched({QStringLiteral("uninstall")}).exitCode, 0);
    EXPECT_FALSE(QFile::exists(unit));
}

TEST_F(ZlSchedVerbs, ServiceModeWithoutDatabase)
{
    mdlZLRegistry::SetValue(mdlZLRegistry::ServicesKey, QStringLiteral("Run_Type"), VbValue(QStringLiteral("NTService")), 1);
    EXPECT_NE(sched({}).exitCode, 0);
    EXPECT_EQ(log(), QStringList{QStringLiteral("Unable to start. Database not found... exiting")});
}

class ZlSchedStart : public SchedDbTest {
protected:
    void SetUp() override
    {
        SchedDbTest::SetUp();
        using namespace mdlZLRegistry;
        for (const QString& key : {ProductKey, ServicesKey, MonitorKey})
            CreateKey(key, HKEY_LOCAL_MACHINE);
        SetValue(ProductKey, QStringLiteral("DB_Dir"), VbValue(dbDir()), 1);
        SetValue(ProductKey, QStringLiteral("Log_Dir"), VbValue(path(QStringLiteral("Logs/"))), 1);
        SetValue(ServicesKey, QStringLiteral("Run_Type"), VbValue(QStringLiteral("Application")), 1);
        SetValue(MonitorKey, QStringLiteral("ZLM_Enabled"), VbValue(QStringLiteral("True")), 1);
        SetValue(MonitorKey, QStringLiteral("ZLM_Port"), VbValue(QString::number(monitor.port())), 1);
        rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_run\" = TRUE, \"zephlink_state\" = FALSE, "
                               "\"rizedavi_state\" = FALSE, \"roverid_state\" = FALSE, \"zovera_state\" = FALSE, "
                               "\"vedezo_state\" = FALSE, \"dazazuzaz_state\" = FALSE"));
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"state\" = FALSE"));
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"archivelogs\" = FALSE, \"log_length\" = 1000000"));
    }
    QStringList log() const { return logLines(readFile(path(QStringLiteral("Logs/ZLSched.log")))); }
    UdpCatcher monitor;
};

TEST_P(ZlSchedStart, SchemaVersionConflict)
{
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"dbversion\" = 999"));
    closeRaw();
    db->CloseDb();
    EXPECT_NE(run(QStringLiteral("zlsched"), {}).exitCode, 0);
    const QStringList lines = log();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Module Started (v")));
    EXPECT_EQ(lines[1], QStringLiteral("Module stopped. Database version conflict"));
    bool stopped = false;
    for (const QByteArray& d : monitor.take(3))
        stopped = stopped || (d.startsWith("ZLSched|") && d.endsWith("|stopped|\r"));
    EXPECT_TRUE(stopped);
}

TEST_P(ZlSchedStart, SecondInstanceEndsWithoutTouchingTheDatabase)
{
    closeRaw();
    db->CloseDb();
    QProcess first;
    first.setProcessEnvironment(environment());
    first.setStandardOutputFile(QProcess::nullDevice());
    first.setStandardErrorFile(QProcess::nullDevice());
    first.start(program(QStringLiteral("zlsched")), {});
    ASSERT_TRUE(first.waitForStarted(5000));
    // The first one is past its start once it has logged its maintenance.
    for (int i = 0; i < 150 && !log().contains(QStringLiteral("Module Resumed")); ++i)
        QThread::msleep(100);
    ASSERT_TRUE(log().contains(QStringLiteral("Module Resumed")));
    EXPECT_NE(run(QStringLiteral("zlsched"), {}).exitCode, 0);
    for (int i = 0; i < 20 && !log().contains(QStringLiteral("Another instance of the scheduler is already running... exiting")); ++i)
        QThread::msleep(100);
    EXPECT_EQ(log().count(QStringLiteral("Another instance of the scheduler is already running... exiting")), 1);
    EXPECT_EQ(log().count(QStringLiteral("Running cleanup routine")), 1);
    first.kill();
    first.waitForFinished(5000);
}

ZL_DB_ENGINES(ZlSchedStart);

}  // namespace
