// The running family driven from the tree's popups, on both engines: Start
// Server brings up the real zephlink, which starts the real zlsched and
// connector 12; Stop on the connector's node and on its Status node ends it
// and it stays down, Start brings it back; Stop Server ends them all and
// closes the restart program's window.
#include "admin/RunningFamily.h"
#include "admin/tree/NodeSelect.h"

#include <QProcess>

namespace {

class FamilyFromTree : public RunningFamily {
protected:
    void SetUp() override
    {
        RunningFamily::SetUp();
        if (HasFatalFailure())
            return;
        for (const char* f : {"zephlink", "zlsched", "zlconnector"})
            install(QLatin1String(f));
        ASSERT_TRUE(QFile::link(QStringLiteral("zlconnector"), progDir() + QStringLiteral("zlconnector12")));
        setRegistry(mdlZLRegistry::ServicesKey, QStringLiteral("Sched_Run"), QStringLiteral("true"));
        setRegistry(mdlZLRegistry::ServicesKey, QStringLiteral("Connector12_Run"), QStringLiteral("true"));
        user(QStringLiteral("someone"), 'r');
        closeRaw();
        start();
    }
    void TearDown() override
    {
        if (restart.state() != QProcess::NotRunning) {
            restart.kill();
            restart.waitForFinished(3000);
        }
        RunningFamily::TearDown();
    }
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
    QString logs() { return RunningFamily::logs({"Zephlink.log", "ZLSched.log", "ZLConnector12.log"}); }
    int serviceSaid(const QString& text) { return said(QStringLiteral("Zephlink"), text); }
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

    QProcess restart;
};

TEST_P(FamilyFromTree, StartServerBringsUpTheFamilyAndStopsEndIt)
{
    // A pending restart program's window, which Stop Server closes.
    restart.setProcessEnvironment(environment());
    restart.start(peer(QStringLiteral("zlwmserver")),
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
