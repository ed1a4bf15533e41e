// The client road with the real programs, on both engines: a desktop
// client's row queued for alice is routed by zlsched, its carrier handed to
// connector 1 (the connector's test build with the protocol "tst"), and
// delivered; the logs, the monitor's "pending" datagram, the dialers field
// and the journal show each step.
#include "SchedDbTest.h"
#include "support/FixtureModes.h"
#include "support/UdpCatcher.h"

#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"
#include "support/Wait.h"
#include "support/InstallRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QProcess>
#include <QThread>

#include <functional>
#include <memory>

namespace {

class ClientRoadTest : public SchedDbTest {
protected:
    void SetUp() override
    {
        SchedDbTest::SetUp();
        monitor = std::make_unique<UdpCatcher>();
        ASSERT_TRUE(monitor->ok());
        using namespace mdlZLRegistry;
        RegisterAppInstall({dbDir(), path(QStringLiteral("Logs/")), path(QStringLiteral("prog/")), monitor->port()});
        FixtureModes::Folder(path(QStringLiteral("prog")));
        FixtureModes::Folder(dbDir() + QStringLiteral("MailOut"));
        FixtureModes::Folder(dbDir() + QStringLiteral("MailIn"));
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE, \"roverid_enabled\" = TRUE,"
                               " \"gui_enabled\" = TRUE, \"sched_poll\" = 1, \"retry_interval\" = 10, \"retries\" = 2,"
                               " \"dialers_poll\" = 1, \"archivelogs\" = FALSE, \"purge_after\" = 30,"
                               " \"domain\" = 'example.test'"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_run\" = TRUE, \"zephlink_run\" = TRUE,"
                               " \"sched_state\" = TRUE, \"zephlink_state\" = FALSE, \"rizedavi_state\" = FALSE,"
                               " \"roverid_state\" = FALSE, \"zovera_state\" = FALSE, \"vedezo_state\" = FALSE,"
                               " \"dazazuzaz_state\" = FALSE"));
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"state\" = FALSE, \"run\" = FALSE, \"carrier\" = '', \"pause\" = FALSE"));
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = TRUE WHERE \"num\" = 1"));
        journal = path(QStringLiteral("journal.txt"));
        rawExec(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"phone_number\", \"modem_settings\","
                               " \"retries\", \"message_limit\", \"max_pin_length\", \"maxchars\") VALUES ('testc', 'tst',"
                               " '%1', 'accept', 0, 0, 0, 160)")
                    .arg(journal));
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"carrier\", \"priority\") VALUES"
                               " ('alice', 'Alice A', 'testc', 5)"));
        // The scheduler's hand-over lives in the dialers row only until the
        // connector's pass ends, too briefly to be caught by polling: a
        // trigger keeps every carrier written there.
        rawExec(QStringLiteral("CREATE TABLE \"seen_carriers\" (\"num\" INTEGER, \"carrier\" TEXT)"));
        if (pg()) {
            rawExec(QStringLiteral("CREATE FUNCTION \"seen_carrier\"() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                                   " INSERT INTO \"seen_carriers\" VALUES (NEW.\"num\", NEW.\"carrier\"); RETURN NEW; END $$"));
            rawExec(QStringLiteral("CREATE TRIGGER \"seen_carrier\" AFTER UPDATE OF \"carrier\" ON \"dialers\" FOR EACH ROW"
                                   " WHEN (NEW.\"carrier\" <> '') EXECUTE FUNCTION \"seen_carrier\"()"));
        } else {
            rawExec(QStringLiteral("CREATE TRIGGER \"seen_carrier\" AFTER UPDATE OF \"carrier\" ON \"dialers\""
                                   " WHEN NEW.\"carrier\" <> '' BEGIN INSERT INTO \"seen_carriers\" VALUES"
                                   " (NEW.\"num\", NEW.\"carrier\"); END"));
        }
    }
    void TearDown() override
    {
        for (auto* p : {&sched, &connector})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        SchedDbTest::TearDown();
    }
    void startProgram(QProcess& p, const QString& file)
    {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(file, {});
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    QString log(const QString& name) const { return QString::fromLatin1(readFile(path(QStringLiteral("Logs/") + name))); }
    bool yes(const QString& sql) { return rawValue(sql) == QLatin1String("1") || rawValue(sql) == QLatin1String("true"); }

    std::unique_ptr<UdpCatcher> monitor;
    QProcess sched;
    QProcess connector;
    QString journal;
};

TEST_P(ClientRoadTest, ClientRowIsRoutedAssignedAndDelivered)
{
    db->CloseDb();
    closeRaw();
    startProgram(sched, program(QStringLiteral("zlsched")));
    ASSERT_TRUE(waitFor([&] { return log(QStringLiteral("ZLSched.log")).contains(QStringLiteral("Module Resumed")); },
                        20000))
        << log(QStringLiteral("ZLSched.log")).toStdString();
    startProgram(connector, binDir() + QStringLiteral("/../peers-bin/zlconnector1"));
    ASSERT_TRUE(waitFor([&] { return log(QStringLiteral("ZLConnector1.log")).contains(QStringLiteral("Module Started (v")); },
                        10000));
    // A connector reports itself ready only at the end of a pause
    // handshake; one started after the maintenance has had none, so the
    // test writes what that handshake would.
    rawExec(QStringLiteral("UPDATE \"dialers\" SET \"state\" = TRUE WHERE \"num\" = 1"));

    const QString lastTry = mdlDatabase::NowCorrected().addSecs(-11).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString transaction = QString::number(mdlDatabase::GetUniqueId(*db));
    rawExec(QStringLiteral(
                "INSERT INTO \"messages\" (\"user\", \"pin\", \"message\", \"carrier\", \"date_time_requested\","
                " \"date_time_sent\", \"frm\", \"sent\", \"error\", \"ascii_file\", \"mail_file\", \"lock\", \"scheduled\","
                " \"ordinix_index\", \"repeat_interval\", \"repeat_stop\", \"station\", \"retries\", \"last_try\","
                " \"transaction\", \"creator_name\", \"creator_machine\", \"original_recipient\", \"last_recipient\","
                " \"server\", \"archived\", \"priority\", \"dialer\") VALUES ('alice', '', 'Server down', '', '%1', '%1',"
                " 'bob', FALSE, FALSE, '', '', FALSE, FALSE, 0, 0, '1899-12-30 00:00:00', 10, 0, '%1', %2, 'op', 'ws1',"
                " 'alice', 'alice', '', FALSE, 0, 0)")
                .arg(lastTry, transaction));
    const QString id = rawValue(QStringLiteral("SELECT MAX(\"message_id\") FROM \"messages\""));

    ASSERT_TRUE(waitFor([&] {
        return yes(QStringLiteral("SELECT \"sent\" FROM \"messages\" WHERE \"message_id\" = ") + id);
    }, 20000)) << log(QStringLiteral("ZLSched.log")).toStdString() << log(QStringLiteral("ZLConnector1.log")).toStdString()
               << rawValue(QStringLiteral("SELECT \"run\" || '/' || \"state\" || '/' || \"pause\" || '/' || \"carrier\" FROM \"dialers\" WHERE \"num\" = 1")).toStdString()
               << " row " << rawValue(QStringLiteral("SELECT \"scheduled\" || '/' || \"carrier\" || '/' || \"lock\" || '/' || \"last_try\" FROM \"messages\"")).toStdString();

    EXPECT_TRUE(yes(QStringLiteral("SELECT \"scheduled\" FROM \"messages\" WHERE \"message_id\" = ") + id));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"carrier\" FROM \"messages\" WHERE \"message_id\" = ") + id), "testc");
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"priority\" FROM \"messages\" WHERE \"message_id\" = ") + id), "5");
    EXPECT_FALSE(yes(QStringLiteral("SELECT \"error\" FROM \"messages\" WHERE \"message_id\" = ") + id));
    EXPECT_FALSE(yes(QStringLiteral("SELECT \"lock\" FROM \"messages\" WHERE \"message_id\" = ") + id));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"dialer\" FROM \"messages\" WHERE \"message_id\" = ") + id), "1");
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"server\" FROM \"messages\" WHERE \"message_id\" = ") + id),
              QHostInfo::localHostName().left(40));
    EXPECT_TRUE(waitFor([&] { return log(QStringLiteral("ZLSched.log")).contains(
                                  QStringLiteral("Message scheduled for Recipient: alice  Sender: bob")); }, 20000));
    EXPECT_TRUE(waitFor([&] { return log(QStringLiteral("ZLGUI.log")).contains(QStringLiteral(
                                  "Message accepted. Station: 10 Recipient: alice Sender: bob Message: Server down")); },
                        20000));
    EXPECT_GE(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"seen_carriers\" WHERE \"num\" = 1 AND \"carrier\" = 'testc'"))
                  .toInt(),
              1);
    // The connector writes last_dialer after the delivery and then empties
    // its carrier field: the pass is over only once the field is empty.
    EXPECT_TRUE(waitFor([&] { return rawValue(QStringLiteral("SELECT \"carrier\" FROM \"dialers\" WHERE \"num\" = 1")).isEmpty(); },
                        20000));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"last_dialer\" FROM \"carriers\" WHERE \"carrier\" = 'testc'")), "1");
    EXPECT_TRUE(QString::fromUtf8(readFile(journal)).startsWith(id + QLatin1Char('|')));
    bool pendingOne = false;
    for (const QByteArray& d : monitor->take(0, 500))
        pendingOne = pendingOne || (d.startsWith("ZLSched|") && d.endsWith("|pending|1\r"));
    EXPECT_TRUE(pendingOne);
}

ZL_DB_ENGINES(ClientRoadTest);

}  // namespace
