// The road from the serial input's pages to a queued message, on both
// engines: COM7 (a socat pty through the registry's Ports key), the line, the
// STX/ETX record rules and the field rules set on the pages, then the real
// zlgserial turns a record written to the line into a row, and ends when the
// page switches the interface off.
#include "admin/interfaces/LineRoad.h"

#include "admin/interfaces/edit_dazazuzaz.h"
#include "admin/interfaces/frmGSRecipient.h"
#include "admin/interfaces/frmGSRecord.h"

#include <poll.h>
#include <unistd.h>

namespace {

using namespace mdlZLAdmin;
using zladmin::edit_dazazuzaz;
using zladmin::frmGSRecipient;
using zladmin::frmGSRecord;

const QString Serial = QStringLiteral("Interfaces\\DazAzuzaz\\Settings");

// The fixture plays both ends: the operator at the pages, and the device on the line through fd7.
// rule() fills in one field page at a time; the started program is judged by its log and the rows
// it queues.
class SerialRoad : public LineRoad {
protected:
    void SetUp() override
    {
        LineRoad::SetUp();
        // A fatal failure or skip in the base SetUp only returns from that function, so it has to
        // be checked here before the line is touched.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Port 7 is the number the test later types into the page's port box; the two must agree.
        ASSERT_TRUE(startLine(7, QStringLiteral("dev7")));
        user(QStringLiteral("alice"), 'r');
        // Runs after alice is added, since an UPDATE reaches only rows that already exist.
        rawExec(QStringLiteral("UPDATE \"users\" SET \"serial_service\" = TRUE"));
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE, \"retry_interval\" = 60"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_run\" = TRUE, \"dazazuzaz_pause\" = FALSE, "
                               "\"sched_state\" = FALSE"));
        fd7 = line.openFar();
        ASSERT_GE(fd7, 0);
        start();
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early; fd7 is then still -1 and there is nothing
        // to close.
        if (fd7 >= 0)
            ::close(fd7);
        LineRoad::TearDown();
    }
    // This name hides the base class's log, hence the qualified call.
    QString log() const { return LineRoad::log("ZLGSerial.log"); }
    // A static rule uses only value, a dynamic one only the two patterns. The ASSERT inside
    // returns from this helper alone, so the caller carries on after a failure.
    void rule(const char* field, bool isStatic, const QString& value, const QString& startPattern,
              const QString& endPattern)
    {
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
        frmGSRecipient* page = open<frmGSRecipient>(Serial + QLatin1Char('\\') + QLatin1String(field));
        ASSERT_NE(page, nullptr) << field;
        (isStatic ? page->optStatic : page->optDynamic).click();
        if (isStatic) {
            retype(page->txtRecipient, value);
        } else {
            retype(page->txtStartPattern, startPattern);
            retype(page->txtStartOffset, QStringLiteral("-999"));
            retype(page->txtEndPattern, endPattern);
            retype(page->txtEndOffset, QStringLiteral("0"));
        }
        QTest::mouseClick(&page->apply, Qt::LeftButton);
    }
    int fd7 = -1;
};

TEST_P(SerialRoad, RecordsWrittenToTheLineBecomeRows)
{
    edit_dazazuzaz* page = open<edit_dazazuzaz>(Serial);
    ASSERT_NE(page, nullptr);
    retype(page->lstPort, QStringLiteral("7"));
    page->fdazazuzaz_check.click();
    // Answers are queued before the click that raises the question; drained() later shows that
    // none was left over.
    prompt->answer(QStringLiteral("Enable For Everyone"), ZlAnswer::No);
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    frmGSRecord* record = open<frmGSRecord>(Serial + QStringLiteral("\\Record"));
    ASSERT_NE(record, nullptr);
    // The doubled backslash types four characters, a backslash and 002, whereas record1 below
    // carries the real control byte.
    retype(record->txtStartPattern, QStringLiteral("\\002"));
    retype(record->txtStartOffset, QStringLiteral("-999"));
    retype(record->txtEndPattern, QStringLiteral("\\003"));
    retype(record->txtEndOffset, QStringLiteral("0"));
    QTest::mouseClick(&record->apply, Qt::LeftButton);
    rule("Recipient", false, QString(), QStringLiteral("TO:"), QStringLiteral("|"));
    rule("Sender", true, QStringLiteral("nurse station"), QString(), QString());
    rule("Message", false, QString(), QStringLiteral("MSG:"), QStringLiteral("~"));
    ASSERT_TRUE(prompt->drained());

    closeRaw();
    QProcess& proc = startProgram(QStringLiteral("zlgserial"));
    // The record is written only after this log line, so the result doesn't hang on bytes sent
    // before the program is listening.
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Waiting for new data...")); }, 30000))
        << log().toStdString();
    // "noise" lies before the STX and is dropped. "TO:" up to "|" gives alice; no "~" follows
    // "MSG:", so the message runs to the record's end, "bed 4 calls", without the ETX.
    const QByteArray record1 = "noise\002TO:alice|MSG:bed 4 calls\003";
    ASSERT_EQ(::write(fd7, record1.constData(), size_t(record1.size())), record1.size());
    ASSERT_TRUE(waitFor([&] { return queuedMessages().size() == 1; }, 30000)) << log().toStdString();
    EXPECT_EQ(queuedMessages(), QStringList{QStringLiteral("alice|nurse station|bed 4 calls")});

    // Switched off on its page: the run flag cleared, the program ends.
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    page = open<edit_dazazuzaz>(Serial);
    page->fdazazuzaz_check.click();
    prompt->answer(QStringLiteral("Eisable For Everyone"), ZlAnswer::No);
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_TRUE(proc.waitForFinished(30000));
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(SerialRoad);

}  // namespace
