// zlsnpp on the road to the queue, on both engines: the shipped program
// paged through Net::SNPP (a known id, a PIN range, an unknown id) and the
// real zlgascii queueing the drop files as rows for john and for ops
// with pin 150, the extracted sender as the row's sender.
#include "connector/DeliveryRoad.h"
#include "support/ports/TestPorts.h"
#include "servers/SocketServerRun.h"

#include <QDir>
#include "support/SnppClientRun.h"
#include "support/paths/TestPaths.h"

namespace {

// Seeds the two recipients and the control rows before each test, then reads the drop folder back
// from disk, so a test sees the files the server really wrote.
class SnppRoad : public DeliveryRoad {
protected:
    void SetUp() override
    {
        DeliveryRoad::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the statements below would run on a fixture that is half set up.
        if (HasFatalFailure())
            return;
        db->Execute(QStringLiteral("UPDATE \"settings\" SET \"rizedavi_poll\" = 1, \"rizedavi_reg_int\" = FALSE"));
        db->Execute(QStringLiteral("UPDATE \"control\" SET \"rizedavi_run\" = TRUE, \"rizedavi_pause\" = FALSE, "
                                   "\"rizedavi_state\" = FALSE"));
        db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"ascii_service\") VALUES "
                                   "('john', 'John J', TRUE)"));
        // ops has ad_hoc set and john does not: the page to 150 becomes a row for ops that keeps
        // 150 as its pin.
        db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"ad_hoc\", \"ascii_service\") "
                                   "VALUES ('ops', 'Operations', TRUE, TRUE)"));
    }
    QStringList dropFiles() const
    {
        return QDir(path("ascii")).entryList({QStringLiteral("*.asc")}, QDir::Files, QDir::Name);
    }
};
ZL_DB_ENGINES(SnppRoad);

TEST_P(SnppRoad, PagesBecomeRowsForTheirRecipients)
{
    SocketServerRun run(path("snpp"), program(QStringLiteral("zlsnpp")), environment());
    ASSERT_TRUE(run.Copied());
    const quint16 port = ZlTestPorts::FreePort();
    // SilentRejections=0 lets the unknown id be answered with 550, and OutputFolder is the folder
    // that dropFiles() lists.
    run.Write(QStringLiteral("zlsnpp.ini"), "[Server]\nPort=" + QByteArray::number(port) + "\nOutputFolder=" +
                                                path("ascii").toUtf8() + "\nSilentRejections=0\nExtractSender=1\n");
    // The second row spans 100 to 199, so a page to 150 goes to ops; the id nobody matches neither
    // row.
    run.Write(QStringLiteral("PinInfo.txt"), "\"john\",\"john\",\"ZL_Recipient\"\n\"100\",\"199\",\"ops\"\n");
    ASSERT_TRUE(run.StartService(QStringLiteral("ZLSNPPServer"), port)) << run.Read("stderr.txt").toStdString();

    QString out;
    ASSERT_NO_FATAL_FAILURE(runSnppClient(port,
                                          {QStringLiteral("john=Disk full"), QStringLiteral("150=Plant 4: pump failed"),
                                           QStringLiteral("nobody=x")},
                                          out));
    EXPECT_TRUE(out.contains(QStringLiteral("PAGE 550 Pager ID nobody Not Accepted"))) << out.toStdString();
    // Three pages leave two files, as nobody is refused. They are counted before zlgascii starts,
    // because it works on this same folder.
    ASSERT_EQ(dropFiles().size(), 2);

    startProgram(program(QStringLiteral("zlgascii")));
    const auto rows = [&] { return value("SELECT COUNT(*) FROM \"messages\"").toInt(); };
    ASSERT_TRUE(waitFor([&] { return rows() == 2; }, 30000)) << log("ZLGAscii.log").toStdString();
    EXPECT_EQ(value("SELECT \"message\" FROM \"messages\" WHERE \"user\" = 'john'").trimmed(), QStringLiteral("Disk full"));
    EXPECT_EQ(value("SELECT \"pin\" FROM \"messages\" WHERE \"user\" = 'ops'"), QStringLiteral("150"));
    // The sender ends at the first space, not at the colon: "Plant 4: pump failed" splits into
    // "Plant" and "4: pump failed".
    EXPECT_EQ(value("SELECT \"frm\" FROM \"messages\" WHERE \"user\" = 'ops'"), QStringLiteral("Plant"));
    EXPECT_EQ(value("SELECT \"message\" FROM \"messages\" WHERE \"user\" = 'ops'").trimmed(),
              QStringLiteral("4: pump failed"));
    EXPECT_TRUE(run.StopsInOrder(QStringLiteral("zlsnpp.log"), "SNPP Server stopped"));
}

}  // namespace
