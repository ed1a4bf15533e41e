// The queue windows and the replies on a real road, on both engines: the
// client in process beside the real zlsched and zlconnector1 mailing to
// aiosmtpd. A delivered send shows in the sent window and one to a closed
// port in the failed window; a reply written as the modems' reply reader
// writes it is routed by zlsched to the client's local recipient, listed in
// the replies window, and answered through the send window to the mail peer.
#include "client/ClientRoadFixture.h"
#include "support/ports/TestPorts.h"
#include "support/PythonPeer.h"

#include "client/core/ClientWindowRegistry.h"
#include "client/core/QCNet.h"
#include "client/queues/bad_form.h"
#include "client/queues/frmReplies.h"
#include "client/queues/sent_form.h"
#include "client/send/send_form.h"
#include "connector/core/ReplyRow.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QApplication>
#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

// Runs one message path from end to end: sends go from the client through the scheduler and
// connector to a recording mail peer, and a reply comes back and is answered. The servers work in
// processes of their own, so the test polls for each result with waitFor and prints a server log
// when time runs out. The recipients and carriers are written before the road starts, and the
// scheduler is switched on only once the client is up. Windows opened here do not disable the send
// window by themselves; the test does that where it is wanted.
class QueueRoad : public ClientRoadFixture {
protected:
    // A failed ASSERT leaves the test early with windows still open, so they are closed here
    // before the base class tears down. The send window is left to the base class.
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != QCNet::SendForm)
                w->close();
        ClientRoadFixture::TearDown();
    }

    zlc::send_form& startClient()
    {
        return ClientRoadFixture::startClient({{QStringLiteral("Sender"), QStringLiteral("desk@example.test")}});
    }

    // Unlike the opener in QueueFixture this does not call DisableSendForm, so the replies window
    // can stay open while the send window is used.
    template <class Window>
    Window* open(const QString& name)
    {
        Window* window = nullptr;
        prompt->onWindow(name, [&](QWidget& w) { window = qobject_cast<Window*>(&w); });
        QCNet::OpenWindow(name);
        return window;
    }

    // Counts the .json files in the spool. The test compares two counts, so mail from an earlier
    // step does not matter.
    int mails(const QTemporaryDir& spool) { return QDir(spool.path()).entryList({"*.json"}, QDir::Files).size(); }
};
ZL_DB_ENGINES(QueueRoad);

TEST_P(QueueRoad, DeliveredAndFailedSendsAndAReplyAnsweredThroughTheSendWindow)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "python3-aiosmtpd missing";
    QTemporaryDir spool;
    PythonPeer smtp;
    ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", spool.path()}));
    const QString deadPort = QString::number(ZlTestPorts::FreePort());  // a port nobody listens on
    // Retries are 0 here and on both carriers, so the send to the dead port need not wait for
    // another try before it counts as failed.
    db->Execute("UPDATE \"settings\" SET \"gui_enabled\" = TRUE, \"retries\" = 0");
    // The two carriers differ only in name and in the port, which is bound to modem_settings.
    for (auto [carrier, port] : {std::pair{"mailrelay", QString::number(smtp.port)}, {"deadrelay", deadPort}})
        db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"relay_mail\", "
                    "\"relay_server\", \"phone_number\", \"retries\", \"message_limit\", \"max_pin_length\", "
                    "\"maxchars\") VALUES (?, 'eml', ?, TRUE, '127.0.0.1', '', 0, 0, 0, 0)",
                    -1, {QLatin1String(carrier), port});
    // alice goes out through the live port and gone through the dead one. The id S1 belongs to
    // alice and is the one the reply below carries; desk is the local recipient it is addressed
    // to.
    db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"emailto\", \"carrier\", \"id\", \"gui_service\", "
                "\"local\") VALUES "
                "('alice', 'Alice', 'alice@example.test', 'mailrelay', 'S1', TRUE, FALSE), "
                "('gone', 'Gone', 'gone@example.test', 'deadrelay', '', TRUE, FALSE), "
                "('desk', 'Front Desk', '', '(local)', '', TRUE, TRUE)");
    startRoad();
    zlc::send_form& send = startClient();
    ASSERT_EQ(send.LocalRecipient, QStringLiteral("desk"));
    db->Execute("UPDATE \"control\" SET \"sched_state\" = TRUE");
    for (const char* key : {"alice", "gone"}) {
        // Without this the second message would go to alice as well, and the counts of one sent
        // and one bad would not hold.
        send.ClearSelectedRecipients();
        pick(send, QLatin1String(key));
        send.message.setPlainText(QStringLiteral("to ") + QLatin1String(key));
        send.send_Click();
    }
    // Both counters must read 1 in the same poll. update_counters is called each time, so the test
    // does not depend on the client's own timer.
    ASSERT_TRUE(waitFor(
        [&] {
            send.update_counters();
            return send.sbrCounters.PanelText(3) == QStringLiteral("Sent:  1") &&
                   send.sbrCounters.PanelText(4) == QStringLiteral("Bad:  1");
        },
        90000))
        << send.sbrCounters.PanelText(1).toStdString() << send.sbrCounters.PanelText(2).toStdString()
        << send.sbrCounters.PanelText(3).toStdString() << send.sbrCounters.PanelText(4).toStdString() << "\n"
        << log("ZLConnector1.log").right(3000).toStdString();
    // Closes a failure warning that comes up from here on, since one message has failed.
    prompt->onWindow(QStringLiteral("frmFailureWarning"), [](QWidget& w) { w.close(); });
    QCNet::DisableSendForm();
    auto* sent = open<zlc::sent_form>(QStringLiteral("sent_form"));
    ASSERT_NE(sent, nullptr);
    ASSERT_EQ(sent->Status_Grid.ListCount(), 1);
    EXPECT_EQ(sent->Status_Grid.Cell(0, 2), QStringLiteral("alice"));
    sent->QWidget::close();
    QCNet::DisableSendForm();
    auto* bad = open<zlc::bad_form>(QStringLiteral("bad_form"));
    ASSERT_NE(bad, nullptr);
    ASSERT_EQ(bad->Status_Grid.ListCount(), 1);
    // The text tells which of the two sends failed, as each message names its recipient.
    EXPECT_EQ(bad->Status_Grid.Cell(0, 3), QStringLiteral("to gone"));
    bad->QWidget::close();

    // A reply from alice's pager, as the reply reader queues it.
    DialReplyRow::Insert(*db, {QStringLiteral("desk"), QStringLiteral("S1"), QStringLiteral("on my way"),
                               QStringLiteral("mailrelay"), QStringLiteral("GsmReply"), QStringLiteral("bench")},
                         0);
    auto* replies = open<zlc::frmReplies>(QStringLiteral("frmReplies"));
    ASSERT_NE(replies, nullptr);
    // The reply reaches the list only after zlsched has routed the row, so the list is read again
    // on each poll for up to a minute.
    ASSERT_TRUE(waitFor(
        [&] {
            replies->RefreshList();
            return replies->lstMessages.ListCount() == 1;
        },
        60000))
        << log("ZLSched.log").toStdString();
    EXPECT_EQ(replies->lstMessages.Cell(0, 4), QStringLiteral("(local) mailrelay"));
    EXPECT_EQ(replies->lstMessages.Cell(0, 3), QStringLiteral("on my way"));
    replies->lstMessages.setSelected(0, true);
    // Taken before the answer is sent; the spool already holds the first mail to alice.
    const int before = mails(spool);
    // The earlier sends may have left a recipient picked. With the list emptied, the single entry
    // checked below can only come from the Reply button.
    send.ClearSelectedRecipients();
    replies->btnReply.click();
    ASSERT_EQ(send.picked.ListCount(), 1);
    EXPECT_EQ(send.picked.Cell(0, 1), QStringLiteral("alice"));
    send.message.setPlainText(QStringLiteral("thanks"));
    send.send_Click();
    ASSERT_TRUE(waitFor([&] { return mails(spool) > before; }, 60000)) << log("ZLConnector1.log").toStdString();
    replies->QWidget::close();
}

}  // namespace
