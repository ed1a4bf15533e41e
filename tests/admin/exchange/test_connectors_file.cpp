// The connectors file on both engines: the round trip of the travelling
// columns with a dedicated connector's carrier list, numbers compared as
// numbers, a new number's tree nodes, and the stop of a running
// zlconnector3 when its row is rewritten (a skip leaves it running).
#include "ExchangeFixture.h"

#include "admin/exchange/ConnectorsFile.h"

#include <QProcess>

using namespace zladmin;

namespace {

const char* kRows = "SELECT num, port, dedicated, init_string, dial_prefix, direct, carrier, gsm_replies, "
                    "reply_recipient, reply_carrier, run FROM dialers ORDER BY num";

class ConnectorsFile : public ExchangeFixture {};

TEST_P(ConnectorsFile, RoundTripNumbersAndNodes)
{
    rawExec("UPDATE dialers SET dedicated = TRUE, carrier = 'North|Zeta', dial_prefix = ' 9, ', "
            "reply_recipient = 'Ops', init_string = '(auto)' WHERE num = 3");
    rawExec("UPDATE dialers SET dedicated = FALSE, carrier = 'Last' WHERE num = 4");
    QString f = folder();
    export_connectors(f);
    const QByteArray bytes = readFile(file("connectors.csv"));
    EXPECT_TRUE(bytes.contains("\r\n3,")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains(",#TRUE#,\"(auto)\",\" 9, \",#FALSE#,\"North|Zeta\",#FALSE#,\"ops\",")) << bytes.toStdString();
    QList<QStringList> before = rows(kRows);

    rawExec("UPDATE dialers SET carrier = 'x', dial_prefix = '', run = TRUE");
    mdlZLAdmin::ImportOption = 1;
    ExchangeSummary.clear();
    import_connectors(f);
    const int n = before.size();
    EXPECT_EQ(ExchangeSummary, QString("%1 Connector records imported\r\n").arg(n));
    QList<QStringList> after = rows(kRows);
    for (QStringList& r : before) {
        if (r[2] == "0")
            r[6] = "";  // a connector not dedicated keeps no carrier
        r[8] = r[8].toLower();
        r[10] = "0";    // stopped
    }
    EXPECT_EQ(after, before);

    // "007" is connector 7; 17 is new and gets its nodes, 3 already has them.
    writeFile(file("connectors.csv"), "1000\r\n\"num\",\"port\",\"dedicated\",\"init_string\",\"dial_prefix\",\"direct\","
                                      "\"carrier\",\"gsm_replies\",\"reply_recipient\",\"reply_carrier\"\r\n"
                                      "007,5,#FALSE#,\"\",\"\",#FALSE#,\"\",#FALSE#,\"\",\"\"\r\n"
                                      "17,6,#FALSE#,\"\",\"\",#FALSE#,\"\",#FALSE#,\"\",\"\"\r\n");
    ExchangeSummary.clear();
    import_connectors(f);
    EXPECT_EQ(ExchangeSummary, "2 Connector records imported\r\n");
    EXPECT_EQ(rawValue("SELECT port FROM dialers WHERE num = 7"), "5");
    EXPECT_EQ(rawValue("SELECT COUNT(*) FROM dialers WHERE num = 7"), "1");
    EXPECT_EQ(rawValue("SELECT port FROM dialers WHERE num = 17"), "6");
    auto& t = MainWindow()->tree()->tree;
    EXPECT_EQ(t.Text("Connector17"), "Connector17");
    EXPECT_EQ(t.Text("log_Connector17"), "Log");
    EXPECT_TRUE(prompt->boxes.isEmpty());
}

TEST_P(ConnectorsFile, RewritingARunningConnectorStopsIt)
{
    if (!QFileInfo::exists(program("zlconnector")))
        GTEST_SKIP() << "zlconnector not built";
    ASSERT_TRUE(QFile::link(program("zlconnector"), path("zlconnector3")));
    QString f = folder();
    rawExec("UPDATE control SET sched_state = TRUE");
    rawExec("UPDATE dialers SET run = (num = 3), pause = FALSE, state = FALSE");
    // On SQLite the connector's first statements wait past its time limit
    // while the administration's connection of the start-up road is open
    // (seen here, not this unit's); the import opens it again.
    mdlZLAdmin::AdminDb->CloseDb();
    closeRaw();
    QProcess connector;
    connector.setProcessEnvironment(environment());
    connector.setStandardOutputFile(QProcess::nullDevice());
    connector.setStandardErrorFile(path("connector.err"));
    connector.start(path("zlconnector3"), {});
    ASSERT_TRUE(connector.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return rawValue("SELECT state FROM dialers WHERE num = 3") != rawValue("SELECT FALSE"); }, 30000))
        << "the connector never ran: " << readFile(path("connector.err")).toStdString();

    export_connectors(f);
    mdlZLAdmin::ImportOption = 2;
    import_connectors(f);
    EXPECT_EQ(connector.state(), QProcess::Running);
    EXPECT_EQ(rawValue("SELECT run FROM dialers WHERE num = 3"), rawValue("SELECT TRUE"));

    mdlZLAdmin::ImportOption = 1;
    import_connectors(f);
    EXPECT_TRUE(waitFor([&] { return connector.state() == QProcess::NotRunning; }, 60000));
    if (connector.state() != QProcess::NotRunning) {
        connector.kill();
        connector.waitForFinished(5000);
    }
}

}  // namespace

ZL_DB_ENGINES(ConnectorsFile);
