// zltapip as a program copied to a fresh folder: a second instance installed
// by its switches; then, on both engines, run as that service and paged by
// the real connector's TAP-over-TCP delivery, its drop file queued by the
// real zlgascii as a row for the PIN list's recipient with the pager id as
// PIN, its log and datagrams under the instance's names, and SIGTERM ending
// it with the stop line last and the service events in order.
#include "connector/DeliveryRoad.h"
#include "support/ports/TestPorts.h"
#include "servers/SocketServerRun.h"

#include <QDir>
#include "support/paths/TestPaths.h"

namespace {

TEST(TapIpInstall, InstallWritesTheInstanceUnitWithoutThePassword)
{
    QTemporaryDir dir;
    // A home and user folder of its own: never the machine's or the user's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEPHLINK_HOME"), dir.path());
    env.insert(QStringLiteral("HOME"), dir.path());
    SocketServerRun run(dir.path() + QStringLiteral("/prog"), ZlTestPaths::BinDir() + QStringLiteral("/zltapip"), env);
    ASSERT_TRUE(run.Copied());
    EXPECT_EQ(run.Switches({QStringLiteral("/install"), QStringLiteral("/name:ZLTAPIPServer2"),
                            QStringLiteral("/user:nobody"), QStringLiteral("/password:Pw-7Kq2-secret")}),
              0);
    const QByteArray unit = run.Read(QStringLiteral("units/zltapipserver2.service"));
    EXPECT_TRUE(unit.contains("User=nobody")) << unit.toStdString();
    EXPECT_TRUE(unit.contains("Environment=ZEPHLINK_SERVICE_NAME=ZLTAPIPServer2"));
    EXPECT_TRUE(unit.contains("AmbientCapabilities=CAP_NET_BIND_SERVICE"));
    EXPECT_FALSE(unit.contains("Pw-7Kq2-secret"));
}

class TapIpProgram : public DeliveryRoad {
protected:
    void SetUp() override
    {
        DeliveryRoad::SetUp();
        if (HasFatalFailure())
            return;
        db->Execute(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"retry_interval\" = 0, "
                                   "\"rizedavi_poll\" = 1, \"rizedavi_reg_int\" = FALSE"));
        db->Execute(QStringLiteral("UPDATE \"control\" SET \"sched_run\" = TRUE, \"sched_state\" = TRUE, "
                                   "\"rizedavi_run\" = TRUE, \"rizedavi_pause\" = FALSE, \"rizedavi_state\" = FALSE"));
        // ops pages by PIN: the drop file's "ops 150" is a row for ops, pin 150.
        db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"ad_hoc\", \"ascii_service\") "
                                   "VALUES ('ops', 'Operations', TRUE, TRUE)"));
        db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\", \"maxchars\") VALUES "
                                   "('field', 'Field pager', '150', 160)"));
    }
};
ZL_DB_ENGINES(TapIpProgram);

TEST_P(TapIpProgram, AnInstancePagedByTheConnectorFeedsTheAsciiInterface)
{
    SocketServerRun run(path("tapip"), program(QStringLiteral("zltapip")), environment());
    ASSERT_TRUE(run.Copied());
    const quint16 port = ZlTestPorts::FreePort();
    run.Write(QStringLiteral("zltapip.ini"),
              "[Server]\nPort=" + QByteArray::number(port) + "\nOutputFolder=" + path("ascii").toUtf8() +
                  "\nSilentRejections=0\nLogToMonitor=1\nMonitorPort=" + QByteArray::number(catcher->port()) + "\n");
    run.Write(QStringLiteral("PinInfo.txt"), "\"100\",\"199\",\"ops\"\n");
    ASSERT_TRUE(run.StartService(QStringLiteral("ZLTAPIPServer2"), port)) << run.Read("stderr.txt").toStdString();

    db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                               "\"phone_number\", \"password\", \"retries\", \"message_limit\", \"max_pin_length\", "
                               "\"maxchars\") VALUES ('PGTIP', 'tip', ?, '127.0.0.1', 'secret', 0, 0, 0, 240)"),
                -1, {QString::number(port)});
    db->Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"frm\", \"pin\", \"message\", \"carrier\", "
                               "\"scheduled\", \"sent\", \"lock\", \"dialer\", \"last_try\", \"station\") VALUES "
                               "('field', 'desk', '', 'Pump 4 failed', 'PGTIP', TRUE, FALSE, FALSE, 0, "
                               "'2000-01-01 00:00:00', 9)"));
    setDialer(2, true, true, QStringLiteral("PGTIP"));
    startProgram(binDir() + QStringLiteral("/zlconnector2"));
    const auto sent = [&] {
        const QString v = value("SELECT \"sent\" FROM \"messages\" WHERE \"user\" = 'field'").toLower();
        return v == "1" || v == "true";
    };
    ASSERT_TRUE(waitFor(sent, 40000)) << log("ZLConnector2.log").toStdString() << run.Read("zltapip2.log").toStdString();
    EXPECT_TRUE(waitFor([&] { return log("ZLConnector2.log").contains("SUCCESSFUL Stn:9 To:field"); }, 10000));

    startProgram(program(QStringLiteral("zlgascii")));
    const QString opsRow = QStringLiteral("SELECT \"pin\" FROM \"messages\" WHERE \"user\" = 'ops'");
    ASSERT_TRUE(waitFor([&] { return value(opsRow) != QLatin1String("<none>"); }, 30000))
        << log("ZLGAscii.log").toStdString();
    EXPECT_EQ(value(opsRow), QStringLiteral("150"));
    EXPECT_TRUE(value("SELECT \"message\" FROM \"messages\" WHERE \"user\" = 'ops'").startsWith("Pump 4 failed"));
    const QString source = value("SELECT \"ascii_file\" FROM \"messages\" WHERE \"user\" = 'ops'");
    EXPECT_TRUE(source.startsWith(QLatin1String("2-"))) << source.toStdString();

    EXPECT_TRUE(run.StopsInOrder(QStringLiteral("zltapip2.log"), "TAP IP Server stopped"));
    const QByteArray serverLog = run.Read(QStringLiteral("zltapip2.log"));
    EXPECT_TRUE(serverLog.contains("Message Accepted: ops 150 : Pump 4 failed")) << serverLog.toStdString();
    EXPECT_FALSE(serverLog.contains("secret"));
    EXPECT_GE(countMatching(datagrams(), QStringLiteral("^TAPIP2\\|")), 1);
}

}  // namespace
