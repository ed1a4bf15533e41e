// The running family driven from the tree's popups, on both engines: Start
// Server brings up the real zephlink, which starts the real zlsched and
// connector 12; Stop on the connector's node and on its Status node ends it
// and it stays down, Start brings it back; Stop Server ends them all and
// closes the restart program's window.
#include "admin/tree/NodeSelect.h"
#include "admin/tree/ObjectTreeFixture.h"

#include "shared/registry/mdlZLRegistry.h"
#include "support/UdpCatcher.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <csignal>

namespace {

class FamilyFromTree : public ObjectTreeFixture {
protected:
    void SetUp() override
    {
        // Under a systemd unit the service program would take itself for a
        // unit of its own; the tree starts it as a plain program.
        invocation_ = qgetenv("INVOCATION_ID");
        qunsetenv("INVOCATION_ID");
        ObjectTreeFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Copies, not links: the process list knows the family by the folder
        // of each program file.
        for (const char* f : {"zephlink", "zlsched", "zlconnector"}) {
            const QString from = binDir() + QLatin1Char('/') + QLatin1String(f);
            QFile::remove(progDir() + QLatin1String(f));
            ASSERT_TRUE(QFile::copy(from, progDir() + QLatin1String(f))) << f;
            QFile::setPermissions(progDir() + QLatin1String(f), QFile::permissions(from));
        }
        ASSERT_TRUE(QFile::link(QStringLiteral("zlconnector"), progDir() + QStringLiteral("zlconnector12")));
        setRegistry(mdlZLRegistry::ServicesKey, QStringLiteral("Sched_Run"), QStringLiteral("true"));
        setRegistry(mdlZLRegistry::ServicesKey, QStringLiteral("Connector12_Run"), QStringLiteral("true"));
        ASSERT_TRUE(monitor.ok());
        setRegistry(mdlZLRegistry::MonitorKey, QStringLiteral("ZLM_Enabled"), QStringLiteral("True"));
        setRegistry(mdlZLRegistry::MonitorKey, QStringLiteral("ZLM_Port"), QString::number(monitor.port()));
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE, \"sched_poll\" = 1, "
                               "\"dialers_poll\" = 1, \"purge_after\" = 30"));
        user(QStringLiteral("someone"), 'r');
        closeRaw();
        start();
    }
    void TearDown() override
    {
        for (qint64 pid : family())
            ::kill(pid_t(pid), SIGKILL);
        if (restart.state() != QProcess::NotRunning) {
            restart.kill();
            restart.waitForFinished(3000);
        }
        ObjectTreeFixture::TearDown();
        if (!invocation_.isNull())
            qputenv("INVOCATION_ID", invocation_);
    }
    QList<qint64> family(const QString& name = QString()) const
    {
        QList<qint64> pids;
        for (const QString& d : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile cmd(QStringLiteral("/proc/") + d + QStringLiteral("/cmdline"));
            if (d.toLongLong() <= 0 || !cmd.open(QIODevice::ReadOnly))
                continue;
            const QString argv0 = QString::fromUtf8(cmd.readAll().split('\0').value(0));
            if (argv0.startsWith(progDir()) && (name.isEmpty() || QFileInfo(argv0).fileName() == name))
                pids << d.toLongLong();
        }
        return pids;
    }
    bool up(const char* name) const { return family(QLatin1String(name)).size() == 1; }
    // Picks an item of the popup a right click on the node opens.
    void pick(const QString& nodePath, const QString& item)
    {
        QTreeWidgetItem* node = SelectNode(*form, nodePath);
        ASSERT_NE(node, nullptr);
        prompt->menuPick(item);
        QTest::mouseRelease(form->tree.viewport(), Qt::RightButton, Qt::NoModifier,
                            form->tree.visualItemRect(node).center());
    }
    QString value(const QString& sql)
    {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(sql);
        return rs->Eof() ? QString() : rs->Fields(0).toText();
    }
    bool connectorRun() { return value(QStringLiteral("SELECT \"run\" FROM \"dialers\" WHERE \"num\" = 12")) == "True"; }
    QString log() const { return QString::fromLatin1(readFile(path(QStringLiteral("Logs/Zephlink.log")))); }
    QString logs() const
    {
        return QStringLiteral("--- Zephlink.log\n") + log().right(4000) + QStringLiteral("\n--- ZLSched.log\n") +
               QString::fromLatin1(readFile(path(QStringLiteral("Logs/ZLSched.log")))).right(3000) +
               QStringLiteral("\n--- ZLConnector12.log\n") +
               QString::fromLatin1(readFile(path(QStringLiteral("Logs/ZLConnector12.log")))).right(2000);
    }
    // The monitor's datagrams from program (its log name) of kind ("running"
    // is the sign of life each pass or tick sends), and those of the service
    // program naming text.
    int datagrams(const QString& program, const QString& kind = QStringLiteral("running"))
    {
        int n = 0;
        for (const QByteArray& d : monitor.received()) {
            const QList<QByteArray> f = d.split('|');
            n += f.value(0) == program.toLatin1() && f.value(2) == kind.toLatin1() ? 1 : 0;
        }
        return n;
    }
    int serviceSaid(const QString& text)
    {
        int n = 0;
        for (const QByteArray& d : monitor.received())
            n += d.startsWith("Zephlink|") && d.trimmed().endsWith("|" + text.toLatin1()) ? 1 : 0;
        return n;
    }
    // Stopped from the node: the flag, the audit row, the program's end, and
    // no start in the two passes after the supervisor saw it end (a downed
    // connector that may run is asked on the pass after that).
    void stopConnectorFrom(const QString& nodePath)
    {
        SCOPED_TRACE(nodePath.toStdString());
        const int audits = int(auditRows().size());
        const int stops = serviceSaid(QStringLiteral("Connector12 stop detected"));
        pick(nodePath, QStringLiteral("connector_stop"));
        EXPECT_FALSE(connectorRun());
        const QStringList audit = auditRows();
        ASSERT_EQ(audit.size(), audits + 1);
        EXPECT_TRUE(audit.last().startsWith(QStringLiteral("Connector12|Stop Requested|"))) << audit.last().toStdString();
        ASSERT_TRUE(waitFor([&] { return !up("zlconnector12"); }, 30000)) << logs().toStdString();
        ASSERT_TRUE(waitFor([&] { return serviceSaid(QStringLiteral("Connector12 stop detected")) > stops; }, 20000))
            << logs().toStdString();
        const int asked = serviceSaid(QStringLiteral("Asking Connector12 module to start"));
        const int passes = datagrams(QStringLiteral("Zephlink"));
        ASSERT_TRUE(waitFor([&] { return datagrams(QStringLiteral("Zephlink")) >= passes + 2 || up("zlconnector12"); },
                            30000));
        EXPECT_FALSE(up("zlconnector12")) << logs().toStdString();
        EXPECT_EQ(serviceSaid(QStringLiteral("Asking Connector12 module to start")), asked);
    }
    // Started from the node: the flags, the audit row, and the connector up
    // past its first tick (its second sign of life).
    void startConnectorFrom(const QString& nodePath)
    {
        SCOPED_TRACE(nodePath.toStdString());
        const int beats = datagrams(QStringLiteral("ZLConnector12"));
        pick(nodePath, QStringLiteral("connector_start"));
        EXPECT_TRUE(connectorRun());
        EXPECT_TRUE(auditRows().last().startsWith(QStringLiteral("Connector12|Start Requested|")));
        ASSERT_TRUE(waitFor([&] { return connectorReady(beats); }, 30000)) << logs().toStdString();
    }
    bool connectorReady(int beatsBefore)
    {
        return up("zlconnector12") && datagrams(QStringLiteral("ZLConnector12")) >= beatsBefore + 2;
    }

    UdpCatcher monitor;
    QProcess restart;

private:
    QByteArray invocation_;
};

TEST_P(FamilyFromTree, StartServerBringsUpTheFamilyAndStopsEndIt)
{
    // A pending restart program's window, which Stop Server closes.
    restart.setProcessEnvironment(environment());
    restart.start(binDir() + QStringLiteral("/../peers-bin/zlwmserver"),
                  {QStringLiteral("--caption"), QStringLiteral("ZL Restart")});
    ASSERT_TRUE(restart.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return restart.canReadLine() || restart.waitForReadyRead(100); }, 10000));

    pick(QStringLiteral("Zephlink"), QStringLiteral("zephlink_start"));
    ASSERT_TRUE(waitFor([&] { return up("zephlink") && up("zlsched") && connectorReady(0); }, 90000))
        << logs().toStdString();
    EXPECT_EQ(family().size(), 3);

    stopConnectorFrom(QStringLiteral("Zephlink\\Connectors\\Connector12"));
    startConnectorFrom(QStringLiteral("Zephlink\\Connectors\\Connector12"));
    stopConnectorFrom(QStringLiteral("Zephlink\\Connectors\\Connector12\\Status"));
    startConnectorFrom(QStringLiteral("Zephlink\\Connectors\\Connector12\\Status"));

    pick(QStringLiteral("Zephlink"), QStringLiteral("zephlink_stop"));
    EXPECT_EQ(value(QStringLiteral("SELECT \"zephlink_run\" FROM \"control\"")), QStringLiteral("False"));
    EXPECT_TRUE(restart.state() == QProcess::NotRunning || restart.waitForFinished(10000));
    EXPECT_TRUE(waitFor([&] { return family().isEmpty(); }, 60000)) << logs().toStdString();
    EXPECT_EQ(serviceSaid(QStringLiteral("Module Stopped")), 1);
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(FamilyFromTree);

}  // namespace
