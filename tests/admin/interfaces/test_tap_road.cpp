// The road from the TAP receiver's pages to queued rows, on both engines:
// the receiver's page sets COM8 (a socat pty through the registry's Ports
// key), the line, a direct connection and the sender; the ad-hoc page maps
// an id range to an ad-hoc recipient. Then the real zlconnector2 on COM9,
// the pair's other end, delivers three queued pages by TAP to the real
// zlgtap: one to a recipient's key, one to the range's last id (mapped as
// the page says, the id kept as the PIN) and one just past the range
// (refused). The rows zlgtap inserts carry the page's sender; switching the
// interface off on its page ends zlgtap.
#include "admin/interfaces/LineRoad.h"

#include "admin/interfaces/edit_vedezo.h"
#include "admin/interfaces/frmAHM.h"
#include "admin/interfaces/frmAddAHM.h"

namespace {

using namespace mdlZLAdmin;
using zladmin::edit_vedezo;
using zladmin::frmAddAHM;
using zladmin::frmAHM;

const QString Tap = QStringLiteral("Interfaces\\VedEzo\\Settings");

class TapRoad : public LineRoad {
protected:
    void SetUp() override
    {
        LineRoad::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // COM8 the receiver's end, COM9 the connector's.
        ASSERT_TRUE(startLine(8, QStringLiteral("com9")));
        PointComPort(9, path(QStringLiteral("com9")));
        // The connector's side: recipients with pager ids, a TAP carrier
        // and connector 2 on a direct line.
        for (const auto& [name, id] : {std::pair{"ops", "1234567"}, {"field", "7099"}, {"stray", "7100"}})
            bound(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\", \"maxchars\") VALUES (?, '', ?, 400)"),
                  {QLatin1String(name), QLatin1String(id)});
        // The receiver's side: the key the first page names, and the
        // ad-hoc recipient the range is mapped to.
        user(QStringLiteral("1234567"), 'r');
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"ad_hoc\") VALUES ('oncall', TRUE)"));
        rawExec(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"phone_number\", "
                               "\"password\", \"retries\", \"message_limit\", \"max_pin_length\", \"maxchars\") "
                               "VALUES ('tap', 'tap', '9600,n,8,1', '', '', 0, 0, 0, 0)"));
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"port\" = 9, \"direct\" = TRUE, \"run\" = TRUE, \"pause\" = FALSE, "
                               "\"dedicated\" = TRUE, \"carrier\" = 'tap' WHERE \"num\" = 2"));
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE, \"retry_interval\" = 60"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"vedezo_run\" = TRUE, \"vedezo_pause\" = FALSE, "
                               "\"sched_state\" = FALSE"));
        start();
    }
    QString logs() const { return log("ZLGTap.log") + log("ZLConnector2.log"); }
    // A queued page for the connector, routed and due.
    void queue(const char* recipient, const QString& text)
    {
        bound(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"frm\", \"pin\", \"message\", \"carrier\", \"scheduled\", "
                             "\"sent\", \"error\", \"lock\", \"dialer\", \"last_try\", \"station\") VALUES (?, 'desk', '', ?, "
                             "'tap', TRUE, FALSE, FALSE, FALSE, 0, '2000-01-01 00:00:00', 9)"),
              {QLatin1String(recipient), text});
    }
    QStringList rows(const QString& where)
    {
        QStringList out;
        auto rs = AdminDb->OpenRecordset(QStringLiteral("SELECT \"user\", \"pin\", \"frm\", \"message\", \"sent\", \"error\" "
                                                        "FROM \"messages\" WHERE ") +
                                         where + QStringLiteral(" ORDER BY \"message_id\""));
        for (; !rs->Eof(); rs->MoveNext()) {
            QStringList cells;
            for (int i = 0; i < 4; ++i)
                cells << rs->Fields(i).toText();
            for (int i = 4; i < 6; ++i)
                cells << QString::number(int(rs->Fields(i).toCBool().value_or(false)));
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

};

TEST_P(TapRoad, ConnectorPagesArriveWithThePagesSenderAndTheRangeMapped)
{
    edit_vedezo* page = open<edit_vedezo>(Tap);
    ASSERT_NE(page, nullptr);
    page->fvedezo_check.click();
    retype(page->lstPort, QStringLiteral("8"));
    page->lstBaud.setListIndex(page->lstBaud.findText(QStringLiteral("9600")));
    page->lstParity.setFocus();
    pressKey(Qt::Key_N);
    page->lstDataBits.setListIndex(page->lstDataBits.findText(QStringLiteral("8")));
    retype(page->finit, QStringLiteral("direct"));
    retype(page->fSender, QStringLiteral("tapin"));
    prompt->answer(QStringLiteral("Enable For Everyone"), ZlAnswer::Yes);
    QTest::mouseClick(&page->apply, Qt::LeftButton);

    // The ad-hoc recipient is offered now that it accepts TAP pages. The
    // map's mail switch stays off: the TAP receiver does not look at it.
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    frmAHM* map = open<frmAHM>(Tap + QStringLiteral("\\AdHoc"));
    ASSERT_NE(map, nullptr);
    prompt->onWindow(QStringLiteral("frmAddAHM"), [&](QWidget& w) {
        auto& d = static_cast<frmAddAHM&>(w);
        EXPECT_EQ(d.frecipient.currentText(), QStringLiteral("oncall"));
        retype(d.ffirstid, QStringLiteral("7000"));
        retype(d.flastid, QStringLiteral("7099"));
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    QTest::mouseClick(&map->btnAdd, Qt::LeftButton);
    QTest::mouseClick(&map->btnApply, Qt::LeftButton);
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    ASSERT_TRUE(prompt->drained());

    queue("ops", QStringLiteral("Server down"));
    queue("field", QStringLiteral("Gate 3 open"));
    queue("stray", QStringLiteral("Wrong pager"));
    closeRaw();
    QProcess& receiver = startProgram(QStringLiteral("zlgtap"));
    ASSERT_TRUE(waitFor([&] { return log("ZLGTap.log").contains(QStringLiteral("Waiting for a new connection")); }, 30000))
        << log("ZLGTap.log").toStdString();
    startProgram(QStringLiteral("zlconnector2"));
    ASSERT_TRUE(waitFor([&] { return rows(QStringLiteral("\"station\" = 9 AND \"sent\" = FALSE")).isEmpty(); }, 90000))
        << logs().toStdString();

    // Queued by the receiver: the key as its own recipient, the range's
    // last id for the recipient the page mapped it to, with the id as PIN.
    EXPECT_EQ(rows(QStringLiteral("\"station\" = 5")),
              (QStringList{QStringLiteral("1234567||tapin|Server down|0|0"), QStringLiteral("oncall|7099|tapin|Gate 3 open|0|0")}))
        << logs().toStdString();
    // Delivered as the receiver answered: accepted twice, the id past the
    // range refused.
    EXPECT_EQ(rows(QStringLiteral("\"station\" = 9")),
              (QStringList{QStringLiteral("ops||desk|Server down|1|0"), QStringLiteral("field||desk|Gate 3 open|1|0"),
                           QStringLiteral("stray||desk|Wrong pager|1|1")}))
        << logs().toStdString();
    ASSERT_TRUE(waitFor([&] { return log("ZLGTap.log").contains(QStringLiteral("Tap session finished")); }, 30000));
    const QString l = log("ZLGTap.log");
    for (const char* text : {"Message accepted. Recipient: oncall-7099", "Message rejected. Recipient: 7100"})
        EXPECT_TRUE(l.contains(QLatin1String(text))) << text << "\n" << l.toStdString();

    // Switched off on its page: the run flag cleared, the receiver ends.
    page = open<edit_vedezo>(Tap);
    ASSERT_NE(page, nullptr);
    page->fvedezo_check.click();
    prompt->answer(QStringLiteral("Disable For Everyone"), ZlAnswer::No);
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_TRUE(receiver.waitForFinished(30000)) << log("ZLGTap.log").toStdString();
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(TapRoad);

}  // namespace
