// The main-window base: the start-up routine, the Forms list, the heartbeat,
// the UDP control's port rules, the service host's stop request and
// SIGTERM event, and the stop timer's end after that event.
#include "support/ProgramEnd.h"
#include "support/UdpCatcher.h"
#include "support/ZlTest.h"

#include "shared/process/ProcessContext.h"
#include "shared/process/ServiceHost.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTimer>

#include <csignal>
#include <memory>

namespace {

class MainFormTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        mdlZLErrorLogging::ResetModuleState();
    }
};

TEST_F(MainFormTest, StartModuleSetsIdentityQueuesAndIndex)
{
    ZlMainForm other(QStringLiteral("frmIconLike"));
    ZlMainForm main(QStringLiteral("frmZLSched"));
    mdlZLErrorLogging::OwnLogQueue() << QStringLiteral("stale");
    ZlStartModule(QStringLiteral("ZLSched"), &main);
    EXPECT_EQ(ctx().ModuleName, QStringLiteral("ZLSched"));
    EXPECT_TRUE(ctx().log_to_disk);
    EXPECT_EQ(ctx().MainFormIndex, FormIndex(QStringLiteral("frmZLSched")));
    EXPECT_EQ(MainForm(), &main);
    EXPECT_TRUE(mdlZLErrorLogging::OwnLogQueue().isEmpty());
    EXPECT_EQ(&CurrentErrorReporter(), &mdlZLErrorLogging::CommonErrorReporter());
    EXPECT_TRUE(main.tmrLog.isActive());
}

TEST_F(MainFormTest, HeartbeatReadsMonitorSettingsAndSends)
{
    UdpCatcher local;
    ASSERT_TRUE(local.ok());
    ZlMainForm main(QStringLiteral("frmDial"));
    ZlStartModule(QStringLiteral("ZLConnector2"), &main);
    // Switched on in the registry after the start: the heartbeat reads it.
    const auto set = [&](const char* name, const QString& value) {
        run(QStringLiteral("zlreg"), {QStringLiteral("set"), QStringLiteral("HKLM\\SOFTWARE\\Tessarin\\Zephlink\\Monitor"),
                                      QString::fromLatin1(name), QStringLiteral("REG_SZ"), value});
    };
    set("ZLM_Enabled", QStringLiteral("True"));
    set("ZLM_Port", QString::number(local.port()));
    ZlHeartbeat();
    const QList<QByteArray> got = local.take(1);
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^ZLConnector2\|\d{4}-\d\d-\d\d( \d\d:\d\d:\d\d)?\|running\|\r$)"))
                    .match(QString::fromLatin1(got[0]))
                    .hasMatch());
}

TEST_F(MainFormTest, UdpPortRules)
{
    ZlUdpControl udp;
    for (const char* bad : {"", "0", "65536", "ten", "-1"})
        EXPECT_THROW(udp.setRemotePort(QString::fromLatin1(bad)), ZlError) << bad;
    EXPECT_NO_THROW(udp.setRemotePort(QStringLiteral(" 10101 ")));
    EXPECT_EQ(udp.RemotePort(), 10101);
    EXPECT_THROW(udp.setRemotePort(QStringLiteral("x")), ZlError);
    EXPECT_EQ(udp.RemotePort(), 10101);
    ZlUdpControl fresh;
    fresh.setRemoteHost(QStringLiteral("127.0.0.1"));
    EXPECT_THROW(fresh.SendData(QStringLiteral("x")), ZlError);  // no port yet
}

TEST_F(MainFormTest, FormsListFollowsLifetimes)
{
    auto a = std::make_unique<ZlMainForm>(QStringLiteral("a"));
    ZlMainForm b(QStringLiteral("b"));
    EXPECT_GE(FormIndex(QStringLiteral("a")), 0);
    a.reset();
    EXPECT_EQ(FormIndex(QStringLiteral("a")), -1);
    EXPECT_GE(FormIndex(QStringLiteral("b")), 0);
}

TEST_F(MainFormTest, StopServiceOnlyWhenRunningAsUnit)
{
    const QString marker = path(QStringLiteral("systemctl.args"));
    const QString fake = path(QStringLiteral("systemctl"));
    writeFile(fake, QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(marker).toUtf8());
    QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ServiceHost::SetSystemctlProgram(fake);
    ServiceHost host;
    struct Row {
        const char* runType;
        const char* module;
        bool asked;
    } rows[] = {
        {"NTService", "ZLSched", true},  {"ZLService", "Zephlink", true},   {"ZLService", "ZLSched", false},
        {"Application", "Zephlink", false}, {"NTSERVICE", "ZLSched", false},
    };
    for (const Row& r : rows) {
        QFile::remove(marker);
        ctx().Run_Type = QString::fromLatin1(r.runType);
        ctx().ModuleName = QString::fromLatin1(r.module);
        host.StopService();
        EXPECT_EQ(QFileInfo::exists(marker), r.asked) << r.runType << " " << r.module;
        if (r.asked) {
            EXPECT_EQ(readFile(marker), (QStringLiteral("stop --no-block ") + ServiceHost::UnitName() + "\n").toUtf8());
        }
    }
    // A systemctl that is not there is no failure.
    ServiceHost::SetSystemctlProgram(path(QStringLiteral("none")));
    ctx().Run_Type = QStringLiteral("NTService");
    host.StopService();
}

// A systemctl the program rule refuses asks nothing: the stop says so, and
// installing or removing the unit fails as a unit file that cannot be written.
TEST_F(MainFormTest, RefusedSystemctlFailsTheStopAndTheUnitVerbs)
{
    const QString marker = path(QStringLiteral("systemctl.args"));
    const QString fake = path(QStringLiteral("systemctl"));
    writeFile(fake, QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(marker).toUtf8());
    QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::WriteGroup);
    ServiceHost::SetSystemctlProgram(fake);
    qputenv("ZEPHLINK_UNIT_DIR", path(QStringLiteral("units")).toUtf8());
    const auto restore = qScopeGuard([] { qunsetenv("ZEPHLINK_UNIT_DIR"); });
    ServiceHost host;
    host.ServiceName = QStringLiteral("ZLSched");
    host.DisplayName = QStringLiteral("Scheduler");
    ctx().Run_Type = QStringLiteral("NTService");
    ctx().ModuleName = QStringLiteral("ZLSched");
    EXPECT_FALSE(host.StopService());
    EXPECT_THROW(host.Install(), ZlError);
    EXPECT_THROW(host.Uninstall(), ZlError);
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(MainFormTest, SigtermArrivesAsTheStopEvent)
{
    ServiceHost host;
    int stops = 0;
    QEventLoop loop;
    QObject::connect(&host, &ServiceHost::stopRequested, &loop, [&] {
        ++stops;
        loop.quit();
    });
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    ::raise(SIGTERM);  // the process goes on: the handler only queues the event
    loop.exec();
    EXPECT_EQ(stops, 1);
}

// A stop that came as the Stop event (SIGTERM) has nothing more to ask of
// the service manager: tmrStop closes at once instead of asking it to stop
// the service again and sitting out the 30 s for an event that never comes.
TEST_F(MainFormTest, StopTimerAfterTheStopEventClosesAtOnce)
{
    struct Form : ZlMainForm {
        using ZlMainForm::ZlMainForm;
        void UnloadForm() override
        {
            ++unloads;
            throw Ended{0};
        }
        int unloads = 0;
    } form(QStringLiteral("frmZLGSerial"));
    throwOnExit();
    const QString marker = path(QStringLiteral("systemctl.args"));
    const QString fake = path(QStringLiteral("systemctl"));
    writeFile(fake, QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(marker).toUtf8());
    QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ServiceHost::SetSystemctlProgram(fake);
    double paused = 0;
    ctx().pauseHook = [&](double s) { paused += s; };
    ctx().Run_Type = QStringLiteral("NTService");

    // Stopped by its run flag: the service manager is asked, the Stop event
    // awaited.
    EXPECT_THROW(form.tmrStop_Timer(), Ended);
    EXPECT_TRUE(QFileInfo::exists(marker));
    EXPECT_EQ(paused, 30);
    EXPECT_EQ(form.unloads, 0);

    // Stopped by the Stop event: the closing, nothing asked, no pause.
    QFile::remove(marker);
    paused = 0;
    QEventLoop loop;
    QObject::connect(&form.NTService1, &ServiceHost::stopRequested, &loop, &QEventLoop::quit);
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    ::raise(SIGTERM);
    loop.exec();
    ASSERT_TRUE(ServiceHost::StopSignalled());
    EXPECT_THROW(form.tmrStop_Timer(), Ended);
    EXPECT_EQ(form.unloads, 1);
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(paused, 0);
    ctx().pauseHook = nullptr;
}

}  // namespace
