// The send road with the real programs, on both engines: the client in
// process sends one message to a recipient, a group of two, an ad-hoc
// recipient whose PIN is a 70-character address and a local recipient; the
// real zlsched routes the rows, the real zlconnector1 mails them to
// aiosmtpd, and the client's counters follow them to "Sent:  5".
#include "client/ClientRoadFixture.h"
#include "support/ports/TestPorts.h"
#include "support/PythonPeer.h"

#include "client/core/QCNet.h"
#include "client/send/frmAdhoc.h"
#include "client/send/frmFailureWarning.h"
#include "client/send/send_form.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTest>

namespace {

// Runs a message from the client's window through the scheduler and connector programs, with a
// local SMTP recorder or a closed port at the far end. Each test first writes settings, carriers
// and recipients, then calls startRoad() and startClient(), picks and sends. The programs work on
// the database in their own time, so results are awaited with a time limit, and the client's
// counters are polled from inside the wait.
class SendRoad : public ClientRoadFixture {
protected:
    // One line of text for each message, used in the failure output of the waits. GoogleTest
    // evaluates the streamed operands only when the assertion fails, so a passing test never runs
    // this query.
    QString rowsText()
    {
        QString out;
        auto rs = db->OpenRecordset(QStringLiteral("SELECT \"user\", \"carrier\", \"scheduled\", \"sent\", \"error\", "
                                                   "\"transaction\" FROM \"messages\""));
        for (; !rs->Eof(); rs->MoveNext()) {
            // The bound has to match the six columns of the SELECT above.
            for (int i = 0; i < 6; ++i)
                out += rs->Fields(i).toText() + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
        return out;
    }
};
ZL_DB_ENGINES(SendRoad);

TEST_P(SendRoad, OneSendReachesEveryRecipientAndTheCountersFollowIt)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "python3-aiosmtpd missing";
    // Declared ahead of the recorder, so it is destroyed after it and the folder outlives the
    // object that writes there.
    QTemporaryDir spoolDir;
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", spoolDir.path()}));
    db->Execute("UPDATE \"settings\" SET \"gui_enabled\" = TRUE");
    // The recorder's port is known only once it has started, so it is bound as a parameter, as
    // text, into "modem_settings".
    db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"relay_mail\", "
                "\"relay_server\", \"phone_number\", \"retries\", \"message_limit\", \"max_pin_length\", \"maxchars\") "
                "VALUES ('mailrelay', 'eml', ?, TRUE, '127.0.0.1', '', 0, 0, 0, 0)",
                -1, {QString::number(smtp.port)});
    // The group and the local recipient have no carrier of their own, and "anyone" has a carrier
    // but no address, since that comes from the PIN typed at picking.
    db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"emailto\", \"carrier\", \"gui_service\", \"group\", "
                "\"ad_hoc\", \"local\") VALUES "
                "('alice', 'Alice', 'alice@example.test', 'mailrelay', TRUE, FALSE, FALSE, FALSE), "
                "('bob', 'Bob', 'bob@example.test', 'mailrelay', TRUE, FALSE, FALSE, FALSE), "
                "('carol', 'Carol', 'carol@example.test', 'mailrelay', TRUE, FALSE, FALSE, FALSE), "
                "('team', 'Team', '', '', TRUE, TRUE, FALSE, FALSE), "
                "('anyone', 'Any Address', '', 'mailrelay', TRUE, FALSE, TRUE, FALSE), "
                "('desk', 'Front Desk', '', '', TRUE, FALSE, FALSE, TRUE)");
    db->Execute("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ('team', 'bob'), ('team', 'carol')");
    startRoad();

    zlc::send_form& send = startClient();
    const QString domain = QStringLiteral("@pager-gateway.example.test");
    QString address = QStringLiteral("someone.with.a.long.mailbox.name");
    // The padding goes before the domain, so the address stays well formed: 32 characters of name,
    // 11 of padding and 27 of domain make 70.
    address += QString(70 - address.size() - domain.size(), u'x') + domain;
    ASSERT_EQ(address.size(), 70);
    prompt->onWindow(QStringLiteral("frmAdhoc"), [&](QWidget& w) {
        auto& d = static_cast<zlc::frmAdhoc&>(w);
        d.fpin.setText(address);
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    for (const char* key : {"alice", "team", "anyone", "desk"})
        pick(send, QLatin1String(key));
    send.message.setPlainText(QStringLiteral("Door open"));
    // The scheduler runs (the send warns otherwise).
    db->Execute("UPDATE \"control\" SET \"sched_state\" = TRUE");
    send.send_Click();
    // Read after the send, which is what registers the number; the index starts at 1.
    const QString transaction = QCNet::SentTransactions.GetNameByIndex(1);

    // Four mails: alice, the group's two members, the ad-hoc address.
    ASSERT_TRUE(waitFor([&] { return QDir(spoolDir.path()).entryList({"*.json"}, QDir::Files).size() >= 4; }, 60000))
        << log("ZLSched.log").toStdString() << log("ZLConnector1.log").toStdString();
    // The group's own row is closed out of the transaction; its members
    // keep the send's number.
    EXPECT_EQ(value("SELECT \"transaction\" FROM \"messages\" WHERE \"user\" = 'team'"), "0");
    // The send writes four rows. The group's row leaves the transaction and its two members join
    // it: 4 - 1 + 2 = 5, the local recipient included, though only four mails go out.
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"messages\" WHERE \"transaction\" = " + transaction), "5");
    // A second wait is needed because a mail in the spool does not mean that its row is already
    // marked as sent. The counters are refreshed on each round, or the panel could lag behind the
    // table.
    ASSERT_TRUE(waitFor(
        [&] {
            send.update_counters();
            return send.sbrCounters.PanelText(3) == QStringLiteral("Sent:  5");
        },
        60000))
        << rowsText().toStdString() << send.sbrCounters.PanelText(1).toStdString() << " "
        << send.sbrCounters.PanelText(2).toStdString() << " "
        << send.sbrCounters.PanelText(3).toStdString() << " " << send.sbrCounters.PanelText(4).toStdString();
    EXPECT_EQ(send.sbrCounters.PanelText(4), QStringLiteral("Bad:  0"));
    EXPECT_TRUE(prompt->drained());
}

// The failing counterpart: the connector finds no server, and the client has to report that
// failure once.
TEST_P(SendRoad, ASendToAClosedPortCountsItsFailureAndWarnsOnce)
{
    const QString port = QString::number(ZlTestPorts::FreePort());  // a port nobody listens on
    // Retries are zero here and in the carrier below, so that the refused connection ends as a
    // failure instead of being tried again.
    db->Execute("UPDATE \"settings\" SET \"gui_enabled\" = TRUE, \"retries\" = 0");
    db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"relay_mail\", "
                "\"relay_server\", \"phone_number\", \"retries\", \"message_limit\", \"max_pin_length\", \"maxchars\") "
                "VALUES ('deadrelay', 'eml', ?, TRUE, '127.0.0.1', '', 0, 0, 0, 0)",
                -1, {port});
    db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"emailto\", \"carrier\", \"gui_service\") VALUES "
                "('alice', 'Alice', 'alice@example.test', 'deadrelay', TRUE)");
    startRoad();
    zlc::send_form& send = startClient();
    QCNet::Settings.WarningPopup = true;
    pick(send, QStringLiteral("alice"));
    send.message.setPlainText(QStringLiteral("nobody listens"));
    db->Execute("UPDATE \"control\" SET \"sched_state\" = TRUE");
    send.send_Click();
    int warnings = 0;
    // In place before the polling starts, because the warning opens from within update_counters().
    prompt->onWindow(QStringLiteral("frmFailureWarning"), [&](QWidget& w) {
        ++warnings;
        QTest::mouseClick(&static_cast<zlc::frmFailureWarning&>(w).btnOK, Qt::LeftButton);
    });
    ASSERT_TRUE(waitFor(
        [&] {
            send.update_counters();
            return send.sbrCounters.PanelText(4) == QStringLiteral("Bad:  1");
        },
        90000))
        << rowsText().toStdString() << log("ZLConnector1.log").toStdString();
    // Polls once more after the failure has been counted; a warning repeated for the same row
    // would raise the number above 1.
    send.update_counters();
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(prompt->drained());
}

}  // namespace
