// A message's whole road from two line inputs, with the real programs on
// both engines: a web form's file read by zlgweb and a page called in to
// zlgtap by the TAP caller double on a direct line each become a queue row
// (stations 4 and 5), which zlsched routes to its recipient's file carrier
// and zlconnector1 delivers as a file.
#include "connector/DeliveryRoad.h"
#include "peers/tapcaller/TapCaller.h"
#include "support/FixtureModes.h"
#include "support/PtyPair.h"

#include "shared/text/TapCodec.h"

#include <unistd.h>

namespace {

// Adds to the delivery road the direct line that zlgtap is called on: a pty pair standing in for
// COM8, and the test's own descriptor on the far end.
class InputRoad : public DeliveryRoad {
protected:
    // Runs after a skip or a failed assertion too, when fd may still be -1 and there is nothing to
    // close. The pair is stopped last, so its device stays in place until the base class's
    // teardown is done.
    void TearDown() override
    {
        if (fd >= 0)
            ::close(fd);
        DeliveryRoad::TearDown();
        pty.stop();
    }
    // The texts of the delivered files, sorted: the form and the page travel independently and may
    // arrive in either order, so the final comparison must not depend on it.
    QStringList delivered() const
    {
        QStringList texts;
        for (const QString& f : QDir(path("drop")).entryList({"ZLConnector1*.txt"}, QDir::Files))
            texts << QString::fromLatin1(readFile(path("drop/") + f));
        texts.sort();
        return texts;
    }

    PtyPair pty;
    int fd = -1;
};
ZL_DB_ENGINES(InputRoad);

TEST_P(InputRoad, WebFormAndTapPageAreRoutedAndDelivered)
{
    if (!PtyPair::available())
        GTEST_SKIP() << "socat missing";
    for (const char* sub : {"drop", "Cgi", "Logs/badmsg"})
        FixtureModes::Folder(path(QLatin1String(sub)));
    // For this file carrier phone_number holds the target folder and modem_settings the file
    // extension, which is where and what delivered() looks for.
    db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"phone_number\", \"retries\", "
                "\"message_limit\", \"max_pin_length\", \"maxchars\") VALUES ('files1', 'fil', '.txt', ?, 0, 0, 0, 0)",
                -1, {path("drop/")});
    // Each user has just the service of its own input switched on; zlgtap refuses a page for a
    // user whose tap_service is FALSE.
    db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"carrier\", \"priority\", \"web_service\", "
                "\"tap_service\") VALUES ('webuser', 'Web User', 'files1', 5, TRUE, FALSE), "
                "('1234567', 'Tap User', 'files1', 5, FALSE, TRUE)");
    db->Execute("UPDATE \"settings\" SET \"zovera_poll\" = 1, \"zoveracgi_path\" = ?, \"vedezo_init_string\" = 'direct', "
                "\"vedezo_modem_settings\" = '9600,n,8,1', \"vedezo_port\" = 8, \"vedezo_sender\" = 'tapin'",
                -1, {path("Cgi/")});
    // Set before the programs start, since zlgtap ends once it finds vedezo_run cleared.
    db->Execute("UPDATE \"control\" SET \"zovera_run\" = TRUE, \"zovera_pause\" = FALSE, \"vedezo_run\" = TRUE, "
                "\"vedezo_pause\" = FALSE");
    ASSERT_TRUE(pty.start(path("com8"), path("caller")));
    mdlZLRegistry::CreateKey(mdlZLRegistry::PortsKey, HKEY_LOCAL_MACHINE);
    // Ties vedezo_port 8 to the pair's near end; both must exist before zlgtap starts and opens
    // the port.
    reg(mdlZLRegistry::PortsKey, "COM8", path("com8"));
    fd = pty.openFar();
    ASSERT_GE(fd, 0);
    startRoad();
    startProgram(binDir() + "/zlgweb");
    startProgram(binDir() + "/zlgtap");

    // Written under another name and then renamed, so that zlgweb, which polls the folder, can't
    // pick up a half-written 1.msg.
    writeFile(path("Cgi/1.msg.tmp"), "# formdock\r\n# 127.0.0.1\r\n\r\nUSER=webuser\r\nSUBJECT=\r\nFRM=web desk\r\n"
                                     "MSG=Pump 2 pressure low\r\n");
    ASSERT_TRUE(QFile::rename(path("Cgi/1.msg.tmp"), path("Cgi/1.msg")));

    TapCaller caller;
    caller.Attach(fd);
    // The CR that wakes the line goes out only once zlgtap is waiting; an earlier one could be
    // lost and ID= would never come.
    ASSERT_TRUE(waitFor([&] { return log("ZLGTap.log").contains("Waiting for a new connection"); }, 30000))
        << log("ZLGTap.log").toStdString();
    caller.Send(QByteArray(1, TapCaller::CR));
    ASSERT_TRUE(caller.Expect("ID=", 20000));
    caller.Logon(QByteArray());
    ASSERT_TRUE(caller.Expect(QByteArray() + TapCaller::ESC + "[p\r", 20000));
    caller.Send(TapCaller::Block({"1234567", "Door 4 open"}));
    EXPECT_EQ(caller.ReadAnswer(20000), TapCaller::Answer::Ack);
    caller.EndOfPages();

    const auto sentRows = [&] {
        // Rows marked as errors don't count, so a failed delivery runs into the timeout below and
        // prints all four logs.
        return value("SELECT COUNT(*) FROM \"messages\" WHERE \"sent\" = TRUE AND \"error\" = FALSE").toInt();
    };
    ASSERT_TRUE(waitFor([&] { return sentRows() == 2; }, 60000))
        << log("ZLGWeb.log").toStdString() << log("ZLGTap.log").toStdString() << log("ZLSched.log").toStdString()
        << log("ZLConnector1.log").toStdString();
    EXPECT_EQ(value("SELECT \"station\" FROM \"messages\" WHERE \"user\" = 'webuser'"), "4");
    EXPECT_EQ(value("SELECT \"station\" FROM \"messages\" WHERE \"user\" = '1234567'"), "5");
    EXPECT_EQ(value("SELECT \"dialer\" FROM \"messages\" WHERE \"user\" = '1234567'"), "1");
    // The form names only the user, so the carrier in the row must come from that user's record.
    EXPECT_EQ(value("SELECT \"carrier\" FROM \"messages\" WHERE \"user\" = 'webuser'"), "files1");
    // A web form's message ends with the CR LF of its last line.
    EXPECT_EQ(delivered(), (QStringList{"Door 4 open", "Pump 2 pressure low\r\n"}));
}

}  // namespace
