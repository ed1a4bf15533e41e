// The road from the pages to a mail: a mail carrier added on the Add
// Carrier page with its relay login on the advanced page, a recipient added
// on the Add User page (formdock.usr lists her and formdock takes a form
// for her), then her row delivered by
// the real connector 1 to aiosmtpd with AUTH; no log holds the password.
#include "admin/carriers/CarrierFixture.h"

#include "admin/carriers/add_carrier.h"
#include "admin/carriers/frmCarrierAdvanced.h"
#include "admin/recipients/add_user.h"
#include "servers/cgi/CgiRunner.h"
#include "shared/db/mdlDatabase.h"
#include "support/FixtureModes.h"
#include "support/PythonPeer.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// Holds the two outside processes of the test, the recording mail server and the connector. The
// pages make the carrier and the recipient, and the mail the server writes to its spool folder
// shows whether those settings work together.
class MailRoadTest : public CarrierFixture {
protected:
    void SetUp() override
    {
        CarrierFixture::SetUp();
        if (HasFatalFailure())
            return;
        // A skip leaves SetUp at once and the test body does not run, but TearDown still does;
        // that is why it first asks whether the connector was started at all.
        if (!QFileInfo::exists(program(QStringLiteral("zlconnector"))) || !PythonPeer::moduleAvailable("aiosmtpd"))
            GTEST_SKIP() << "zlconnector or python3-aiosmtpd missing";
        // The server is given the login that the test later types on the advanced page, so the two
        // must stay the same. The quote and the space in the password test that it passes unharmed
        // through page, table and login.
        ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", path(QStringLiteral("spool")), "--user", "svc",
                                                          "--password", "pw'7 x"}));
        FixtureModes::Folder(path(QStringLiteral("cgi")));
        // Logging to disk is turned on because the end of the test searches the log files.
        bound(QStringLiteral("UPDATE \"settings\" SET \"zovera_enabled\" = TRUE, \"zoveracgi_path\" = ?, "
                             "\"log_level\" = 3, \"log_to_disk\" = TRUE"),
              {path(QStringLiteral("cgi/"))});
        rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = TRUE"));
        // One statement sets "run" to true for dialer 1 and to false for the others, so only the
        // connector under test is meant to work.
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = (\"num\" = 1), \"pause\" = FALSE, \"state\" = FALSE"));
        user(QStringLiteral("someone"), 'r');
    }
    void TearDown() override
    {
        // The connector works on the test's database and folder, so it has to be gone before the
        // base class clears up.
        if (connector.state() != QProcess::NotRunning) {
            connector.kill();
            connector.waitForFinished(5000);
        }
        CarrierFixture::TearDown();
    }
    // Reads the spool anew on each call, in file name order, so it can serve as the condition of a
    // wait; it is empty until the first mail arrives.
    QList<QJsonObject> mails()
    {
        QList<QJsonObject> all;
        const QDir spool(path(QStringLiteral("spool")));
        for (const QString& f : spool.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
            all << QJsonDocument::fromJson(readFile(spool.filePath(f))).object();
        return all;
    }
    PythonPeer smtp;
    // A member rather than a local of the test, so that TearDown can still stop it when an
    // assertion ends the test early.
    QProcess connector;
};

TEST_P(MailRoadTest, PagesMadeCarrierAndRecipientGetAMailThroughTheRelay)
{
    start();
    auto* carrierPage = open<zladmin::carriers::add_carrier>(QStringLiteral("add_carrier"));
    ASSERT_NE(carrierPage, nullptr);
    pick(carrierPage->lstProtocol, QStringLiteral("SMTP"));
    type(carrierPage->fphone_number, QStringLiteral("example.test"));
    // For an SMTP carrier the Baud box takes the port, here the one the recorder listens on.
    type(carrierPage->Baud, QString::number(smtp.port));
    type(carrierPage->fcarrier, QStringLiteral("mail.sink-1"));
    press(Qt::Key_Return);
    ASSERT_EQ(carrierRow(QStringLiteral("mail.sink-1")).value("dial_type"), QStringLiteral("eml"));

    auto* advanced =
        dynamic_cast<zladmin::carriers::frmCarrierAdvanced*>(openNode(QStringLiteral("carrier_mail.sink-1_advanced")));
    ASSERT_NE(advanced, nullptr);
    advanced->optRelay.click();
    // The carrier is for example.test, but the relay sends its mail to the recorder on this
    // machine.
    type(advanced->txtRelay, QStringLiteral("127.0.0.1"));
    type(advanced->fusername, QStringLiteral("svc"));
    type(advanced->fpassword, QStringLiteral("pw'7 x"));
    QTest::mouseClick(&advanced->update, Qt::LeftButton);
    const auto row = carrierRow(QStringLiteral("mail.sink-1"));
    EXPECT_EQ(row["password"], QStringLiteral("pw'7 x"));
    EXPECT_EQ(row["relay_mail"], QStringLiteral("1"));

    auto* userPage = open<zladmin::recipients::add_user>(QStringLiteral("add_user"));
    ASSERT_NE(userPage, nullptr);
    // The carrier is chosen only after the page has enabled this list; until then the page may not
    // be ready for a choice.
    ASSERT_TRUE(waitFor([&] { return userPage->lstFailover.isEnabled(); }));
    userPage->fcarrier.setListIndex(userPage->fcarrier.findText(QStringLiteral("mail.sink-1")));
    userPage->fweb.setEnabled(true);
    userPage->fweb.setChecked(true);
    type(userPage->ffull_name, QStringLiteral("Pat O'Neil"));
    press(Qt::Key_Tab);
    type(userPage->fEmailTo, QStringLiteral("pat@example.test"));
    press(Qt::Key_Return);
    // The key was never typed. It comes from the full name: lower case, the space as an underscore
    // and the apostrophe left out, so "Pat O'Neil" gives pat_oneil.
    ASSERT_EQ(rawValue(QStringLiteral("SELECT \"carrier\" FROM \"users\" WHERE \"user\" = 'pat_oneil'")),
              QStringLiteral("mail.sink-1"));
    // The whole file is compared, so it also shows that "someone", the recipient from SetUp, is
    // not listed.
    EXPECT_EQ(readFile(path(QStringLiteral("cgi/formdock.usr"))), QByteArray("pat_oneil\r\n"));
    // formdock, run in that folder as the web server runs it, takes a form for her.
    const QByteArray form = "USER=pat_oneil&FRM=ops&MSG=Pump+3";
    const CgiResult posted = RunCgi(program(QStringLiteral("formdock")), path(QStringLiteral("cgi")), PostEnv(form), form);
    EXPECT_TRUE(posted.page().contains("MESSAGE ACCEPTED!")) << posted.out.constData();
    // The accepted form leaves one message file in the folder. The mail further down does not come
    // from it but from the row inserted next.
    EXPECT_EQ(QDir(path(QStringLiteral("cgi"))).entryList({QStringLiteral("*.msg")}, QDir::Files).size(), 1);

    // Her row as the scheduler routes it, due now.
    const QString lastTry = mdlDatabase::NowCorrected().addSecs(-60).toString("yyyy-MM-dd HH:mm:ss");
    // The three placeholders are the message, the time of request and the last try; the last two
    // share one value.
    bound(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"pin\", \"message\", \"carrier\", "
                         "\"date_time_requested\", \"frm\", \"sent\", \"error\", \"lock\", \"scheduled\", "
                         "\"station\", \"retries\", \"last_try\", \"original_recipient\", \"last_recipient\", "
                         "\"priority\", \"dialer\") VALUES ('pat_oneil', '', ?, 'mail.sink-1', ?, 'ops', FALSE, FALSE, "
                         "FALSE, TRUE, 10, 0, ?, 'pat_oneil', 'pat_oneil', 5, 0)"),
          {QStringLiteral("Pump 3\r\npressure low"), lastTry, lastTry});
    // A new carrier counts as tried at its creation; its retry pause is not
    // what this test waits for.
    bound(QStringLiteral("UPDATE \"carriers\" SET \"last_try\" = ?"), {lastTry});
    // Connector 1 serves the carrier alone, as a dedicated connector does.
    bound(QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = 'mail.sink-1', \"dedicated\" = TRUE WHERE \"num\" = 1"), {});
    closeRaw();
    // The connector gets no arguments; it is started through a link whose name ends in its number.
    ASSERT_TRUE(QFile::link(program(QStringLiteral("zlconnector")), path(QStringLiteral("zlconnector1"))));
    connector.setProcessEnvironment(environment());
    // The output is thrown away; if no mail comes, the connector's log file is printed instead.
    connector.setStandardOutputFile(QProcess::nullDevice());
    connector.setStandardErrorFile(QProcess::nullDevice());
    connector.start(path(QStringLiteral("zlconnector1")), {});
    ASSERT_TRUE(connector.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return !mails().isEmpty(); }, 40000))
        << readFile(path(QStringLiteral("Logs/ZLConnector1.log"))).toStdString();
    const QJsonObject mail = mails().first();
    // The recorder saw a login, so the name and password from the advanced page were really used.
    EXPECT_TRUE(mail[QStringLiteral("authenticated")].toBool());
    EXPECT_EQ(mail[QStringLiteral("rcpt_tos")].toVariant().toStringList(), QStringList{QStringLiteral("pat@example.test")});
    // The first line of the message becomes the subject. The line break on either side makes sure
    // that it is the whole header line and that "pressure low" is not in it.
    EXPECT_TRUE(mail[QStringLiteral("data")].toString().contains(QStringLiteral("\nSubject: Pump 3\r")));
    // No log file and no audit row holds the password.
    QDirIterator logs(path(QStringLiteral("Logs")), QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        const QString file = logs.next();
        EXPECT_FALSE(readFile(file).contains("pw'7 x")) << file.toStdString();
    }
    // Only the beginning of the password is searched for, so a copy cut off at its space would be
    // found too.
    for (const QString& audit : auditRows())
        EXPECT_FALSE(audit.contains(QStringLiteral("pw'7"))) << audit.toStdString();
}

ZL_DB_ENGINES(MailRoadTest);

}  // namespace
