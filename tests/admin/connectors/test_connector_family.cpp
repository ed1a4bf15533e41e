// The connector and template pages driving the real zlconnector3 on both
// engines: Connector3 made dedicated to "c1|c2" on its settings page
// delivers the rows of both mail carriers to aiosmtpd, and the subject
// default typed into c1's template (then copied to c2) is the subject of
// the mails that follow.
#include "admin/PanelFixture.h"

#include "admin/connectors/edit_dialer.h"
#include "admin/templates/frmCopyTemplate.h"
#include "admin/templates/frmTemplate.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/db/mdlDatabase.h"
#include "support/PythonPeer.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

using namespace mdlZLAdmin;
using namespace zladmin;

// Three programs meet here: the admin pages in this process, the mail recorder, and the connector
// as a process of its own. They are tied together by the rows that SetUp writes and by the test's
// directory, which holds the spool, the link to the connector and its log.
class ConnectorFamily : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here before anything is built on it.
        if (HasFatalFailure())
            return;
        // A machine without the connector or the Python module skips the test instead of failing
        // it.
        if (!QFileInfo::exists(program(QStringLiteral("zlconnector"))) || !PythonPeer::moduleAvailable("aiosmtpd"))
            GTEST_SKIP() << "zlconnector or python3-aiosmtpd missing";
        ASSERT_TRUE(smtp.start("smtp/smtp_recorder.py", {"--spool", path(QStringLiteral("spool"))}));
        for (const char* c : {"c1", "c2"})
            bound(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                 "\"relay_mail\", \"relay_server\", \"phone_number\", \"retries\", \"message_limit\", "
                                 "\"max_pin_length\", \"maxchars\") VALUES (?, 'eml', ?, TRUE, '127.0.0.1', '', 0, 0, "
                                 "0, 0)"),
                  {QLatin1String(c), QString::number(smtp.port)});
        bound(QStringLiteral("INSERT INTO \"users\" (\"user\", \"emailto\", \"carrier\") VALUES (?, ?, ?), (?, ?, ?)"),
              {QStringLiteral("alice"), QStringLiteral("alice@example.test"), QStringLiteral("c1"),
               QStringLiteral("bob"), QStringLiteral("bob@example.test"), QStringLiteral("c2")});
        rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = TRUE"));
        // The comparison is itself the value stored: run becomes true for number 3 and false for
        // the others, so no other connector is marked to run.
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = (\"num\" = 3), \"pause\" = FALSE, \"state\" = FALSE"));
        // The connector is started later without arguments, so the 3 in the link's name is the one
        // place in that call where its number appears.
        ASSERT_TRUE(QFile::link(program(QStringLiteral("zlconnector")), path(QStringLiteral("zlconnector3"))));
        // Comes last, so the program finds the carriers, users and connector rows already in
        // place.
        start();
    }
    // The connector is stopped before the base class clears up, since it still works with the
    // test's database and directory. The state check covers a skipped or failed test in which it
    // was not started.
    void TearDown() override
    {
        if (connector.state() != QProcess::NotRunning) {
            connector.kill();
            connector.waitForFinished(5000);
        }
        PanelFixture::TearDown();
    }
    // A row routed to the carrier, due now.
    void queue(const QString& user, const QString& carrierKey, const QString& text)
    {
        // Both times lie one minute back on the corrected clock, for example 11:59:00 at 12:00:00,
        // so the message is due at once and does not wait on a small difference between clocks.
        const QString lastTry = mdlDatabase::NowCorrected().addSecs(-60).toString("yyyy-MM-dd HH:mm:ss");
        bound(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"pin\", \"message\", \"carrier\", "
                             "\"date_time_requested\", \"frm\", \"sent\", \"error\", \"lock\", \"scheduled\", "
                             "\"station\", \"retries\", \"last_try\", \"original_recipient\", \"last_recipient\", "
                             "\"priority\", \"dialer\") VALUES (?, '', ?, ?, ?, 'ops', FALSE, FALSE, FALSE, TRUE, 0, 0, "
                             "?, ?, ?, 5, 0)"),
              {user, text, carrierKey, lastTry, lastTry, user, user});
    }
    // The subjects of the mails aiosmtpd got, by recipient.
    QStringList subjects()
    {
        // The spool is read afresh on each call, which is why the function can serve as the
        // condition of waitFor().
        QStringList all;
        const QDir spool(path(QStringLiteral("spool")));
        for (const QString& f : spool.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            const QJsonObject mail = QJsonDocument::fromJson(readFile(spool.filePath(f))).object();
            const QString data = mail[QStringLiteral("data")].toString();
            // The line break in front keeps a header that merely ends in "Subject" from matching.
            // The searched text is 10 characters long, hence the offset: "\nSubject: Alarm\r\n"
            // gives "Alarm". A mail without such a line gives an empty subject.
            const qsizetype at = data.indexOf(QStringLiteral("\nSubject: "));
            const QString subject = at < 0 ? QString() : data.mid(at + 10).section(QLatin1Char('\r'), 0, 0);
            all << mail[QStringLiteral("rcpt_tos")].toVariant().toStringList().join(',') + "=" + subject;
        }
        // The mails may arrive in any order; sorting puts alice before bob, so the test can use
        // fixed positions.
        all.sort();
        return all;
    }
    // Added to the message when a wait runs out, because the connector's own output is discarded.
    QString connectorLog() { return QString::fromUtf8(readFile(path(QStringLiteral("Logs/ZLConnector3.log")))); }

    PythonPeer smtp;
    QProcess connector;
};

TEST_P(ConnectorFamily, DedicatedCarriersAndTheirTemplates)
{
    auto* dialer = open<edit_dialer>(QStringLiteral("Connectors\\Connector3\\Settings"));
    ASSERT_NE(dialer, nullptr);
    retype(dialer->fded_carrier, QStringLiteral("c1|c2"));
    pressKey(Qt::Key_Return);
    auto* editor = open<frmTemplate>(QStringLiteral("Carriers\\c1\\Template"));
    ASSERT_NE(editor, nullptr);
    editor->txtSettings.setFocus();
    // Typed in small letters on purpose of the check below: the stored line has the keyword as
    // "SubjectDefault" and ends in a carriage return and line feed.
    typeKeys(QStringLiteral("subjectdefault = Alarm"));
    QTest::mouseClick(&editor->btnApply, Qt::LeftButton);
    ASSERT_EQ(rawValue(QStringLiteral("SELECT \"settings\" FROM \"templates\" WHERE \"type\" = 30 AND \"name\" = 'c1'")),
              QStringLiteral("SubjectDefault = Alarm\r\n"));

    queue(QStringLiteral("alice"), QStringLiteral("c1"), QStringLiteral("disk full"));
    queue(QStringLiteral("bob"), QStringLiteral("c2"), QStringLiteral("fan stopped"));
    // A process gets its environment when it starts, so this has to come before start().
    connector.setProcessEnvironment(environment());
    connector.setStandardOutputFile(QProcess::nullDevice());
    connector.setStandardErrorFile(QProcess::nullDevice());
    connector.start(path(QStringLiteral("zlconnector3")), {});
    ASSERT_TRUE(connector.waitForStarted(5000));
    // The connector works in its own time, so the mails are waited for, up to 40 seconds for both.
    ASSERT_TRUE(waitFor([&] { return subjects().size() == 2; }, 40000)) << connectorLog().toStdString();
    const QStringList first = subjects();
    EXPECT_EQ(first[0], QStringLiteral("alice@example.test=Alarm"));
    // Connector3 serves both carriers, yet at this point the template belongs to c1 alone; bob's
    // mail through c2 must not carry its subject.
    EXPECT_NE(first[1], QStringLiteral("bob@example.test=Alarm"));

    // The template copied to c2: c2's next mail carries it too.
    prompt->onWindow(QStringLiteral("frmCopyTemplate"), [](QWidget& w) {
        auto& dialog = static_cast<frmCopyTemplate&>(w);
        // Row 0 has to be the c2 entry, as the last check on bob's mail depends on it.
        dialog.lstTemplates.setCurrentRow(0, QItemSelectionModel::Select);
        QTest::mouseClick(&dialog.btnCopy, Qt::LeftButton);
    });
    // The handler for the window is set before this call, so it is in place when the dialog
    // appears.
    tree::OpenModeless(QStringLiteral("frmCopyTemplate"), MainWindow(), 0);
    // Queued after the copy and with the same connector process still running, so the new template
    // has to take effect without a restart.
    queue(QStringLiteral("bob"), QStringLiteral("c2"), QStringLiteral("fan stopped again"));
    ASSERT_TRUE(waitFor([&] { return subjects().size() == 3; }, 40000)) << connectorLog().toStdString();
    // The sorted position of bob's two mails depends on their subjects, so they are filtered
    // instead. Exactly one match means that the second mail has the subject and the first did not.
    EXPECT_EQ(subjects().filter(QStringLiteral("bob@example.test=Alarm")).size(), 1);
}

ZL_DB_ENGINES(ConnectorFamily);

}  // namespace
