// The connector program end to end (test build, protocol "tst"): start-up,
// the single instance, heartbeat and orderly stop; one delivery with its
// columns, moves, notices and log lines; failover and the missing carrier;
// several connectors sharing one carrier; the server database going away.
#include "connector/ConnectorProgram.h"
#include "support/ZoneAndLocale.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QSet>

namespace {

// Runs real connector processes against a test database and judges them from outside. A scenario
// writes carrier, user, message and dialer rows, starts one or more connectors, and then polls
// with waitFor, because the processes work at their own pace. Results are read back from the same
// database, the log files, the datagrams the connectors send, the journal of the test protocol and
// the folders they write to. Turning off the run argument of setDialer, its second, is how a
// scenario asks a connector to stop. The pattern here checks only the shape of a time stamp, not
// its value.
const QString kDt = QStringLiteral(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");

// The helpers read and write through the test's own connection, beside the running connectors.
// Column names go into the SQL text unescaped, so pass literals from the test and nothing else.
class Scenario : public ConnectorProgram {
protected:
    QString dialerValue(int n, const char* column)
    {
        return value(QStringLiteral("SELECT \"%1\" FROM \"dialers\" WHERE \"num\" = %2").arg(QLatin1String(column)).arg(n));
    }
    // A missing row and a value that does not convert both come back as false. An EXPECT_FALSE on
    // a flag therefore does not prove that the row exists; pair it with a check that needs the
    // row.
    bool msgFlag(int id, const char* column)
    {
        auto rs = db->OpenRecordset(
            QStringLiteral("SELECT \"%1\" FROM \"messages\" WHERE \"message_id\" = %2").arg(QLatin1String(column)).arg(id));
        return !rs->Eof() && rs->Fields(0).toCBool().value_or(false);
    }
    // One due row; returns its id.
    int addMessage(const QString& carrier, const QString& user, const QString& frm, const QString& text,
                   const QString& asciiFile = QString(), int station = 1)
    {
        // The values make the row due at once: scheduled, neither sent nor locked, held by no
        // dialer (0), and last tried far in the past.
        db->Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", \"scheduled\", "
                                   "\"sent\", \"lock\", \"dialer\", \"last_try\", \"station\", \"ascii_file\") VALUES "
                                   "(?, ?, ?, ?, TRUE, FALSE, FALSE, 0, '2000-01-01 00:00:00', ?, ?)"),
                    -1, {user, frm, text, carrier, station, asciiFile});
        // The highest id is taken as the new row's, which holds as long as nothing else inserts
        // messages between the two statements.
        return value(QStringLiteral("SELECT MAX(\"message_id\") FROM \"messages\"")).toInt();
    }
    QStringList files(const QString& folder, const QString& filter = QStringLiteral("*"))
    {
        // A folder that does not exist yet gives an empty list, so this can be polled before the
        // connector has created it.
        return QDir(folder).entryList({filter}, QDir::Files, QDir::Name);
    }
};
ZL_DB_ENGINES(Scenario);

TEST_P(Scenario, StartSingleInstanceHeartbeatAndStop)
{
    setDialer(3, true, false, QStringLiteral("stale"));
    QProcess* first = start(3);
    // The stale carrier was set before the start, and the starting module has to empty it.
    EXPECT_TRUE(waitFor([&] { return dialerValue(3, "carrier").isEmpty(); }, 5000)) << "stale carrier kept";
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector3.log").contains("Module Started (v"); }, 10000));
    QProcess* second = start(3);
    ASSERT_TRUE(finished(second, 15000));
    EXPECT_NE(second->exitCode(), 0);
    EXPECT_TRUE(log("ZLConnector3.log").contains("Another instance of ZLConnector3 is already running... exiting"));
    // The refused start must leave the first process untouched.
    EXPECT_EQ(first->state(), QProcess::Running);

    // The supervision tick's heartbeat every 3 seconds or so.
    const QString running = QStringLiteral("^ZLConnector3\\|") + kDt + QStringLiteral("\\|running\\|\\r?$");
    // Three signals are asked for, so that a single one sent at start-up does not pass for a
    // heartbeat. At about 3 seconds apart they need some 9 of the 15 seconds.
    ASSERT_TRUE(waitFor([&] { return countMatching(datagrams(), running) >= 3; }, 15000));

    setDialer(3, false, false, QString());
    ASSERT_TRUE(finished(first, 30000)) << "no stop within 30 s";
    // The stop line has to be the very last one: nothing may be logged after it.
    const QStringList lines = logLines("ZLConnector3.log");
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith("  Module Stopped")) << lines.last().toStdString();
    const QString stopped = QStringLiteral("^ZLConnector3\\|") + kDt + QStringLiteral("\\|stopped\\|\\r?$");
    // The count covers all datagrams under this name so far, so the refused second start must not
    // have sent a stop signal either.
    EXPECT_EQ(countMatching(datagrams(), stopped), 1);
    EXPECT_EQ(dialerValue(3, "state").toLower(), QStringLiteral("false"));

    // This comes last because the changed version keeps any further start from running. The
    // dialer's run flag is still off from the stop above, so the end of the process alone would
    // prove little; the log line names the cause.
    db->Execute(QStringLiteral("UPDATE \"settings\" SET \"dbversion\" = 999"));
    QProcess* third = start(3);
    ASSERT_TRUE(finished(third, 20000));
    EXPECT_TRUE(log("ZLConnector3.log").contains("Module stopped. Database version conflict"));
}

// What a run of connector 1 works in (its page text, its fax file) stays
// while it runs: a second start under the link zlconnector01 (connector 1
// too) is refused by the same lock, and an install writes the unit; the
// start after a kill removes what the killed run left.
TEST_P(Scenario, ALiveRunsFoldersOutliveASecondStartAndAnInstall)
{
    setDialer(1, true, false, QString());
    QProcess* first = start(1);
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector1.log").contains("Module Started (v"); }, 30000));
    // The test makes these files itself, after the start, so a later clean-up can know them only
    // by their folder names, which carry the connector number 1.
    const QStringList runFiles{path("tmp/zlfax1-abcdef/page.txt"), path("tmp/zlfaxsrv1-gh1jKl/zlfax.g3")};
    for (const QString& file : runFiles)
        ASSERT_TRUE(FixtureModes::File(file, "page"));
    const QString link = path("links/zlconnector01");
    ASSERT_TRUE(FixtureModes::Folder(path("links")));
    // The link gets an absolute target, since a relative one would be resolved from the links
    // folder.
    ASSERT_TRUE(QFile::link(QFileInfo(connectorProgram(1)).absoluteFilePath(), link));

    QProcess* second = launchProgram(link);
    ASSERT_TRUE(finished(second, 15000));
    EXPECT_NE(second->exitCode(), 0);
    // The log takes its name from the link, so the refusal stands in ZLConnector01.log although
    // the lock is that of connector 1.
    EXPECT_TRUE(log("ZLConnector01.log").contains("Another instance of ZLConnector01 is already running... exiting"))
        << log("ZLConnector01.log").toStdString();
    // Unlike a second start, an install must succeed beside the running connector.
    QProcess* install = launchProgram(connectorProgram(1), {QStringLiteral("install")});
    ASSERT_TRUE(finished(install, 30000));
    EXPECT_EQ(install->exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(path("units/zlconnector1.service")));
    for (const QString& file : runFiles)
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);

    // A killed process cannot tidy up after itself, so the folders are still there for the next
    // start. Its end is awaited first, or the next start could meet the lock still held.
    first->kill();
    ASSERT_TRUE(finished(first, 10000));
    QProcess* next = start(1);
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(path("tmp/zlfax1-abcdef")) &&
                                     !QFileInfo::exists(path("tmp/zlfaxsrv1-gh1jKl")); }, 30000));
    // The clean-up takes the run's folders but leaves their parent.
    EXPECT_TRUE(QFileInfo::exists(path("tmp")));
    setDialer(1, false, false, QString());
    EXPECT_TRUE(finished(next, 30000));
}

TEST_P(Scenario, OneDeliveryWithMovesNoticesAndLogLines)
{
    const QString jr = path("journal.txt");
    addCarrier(QStringLiteral("C1"), QStringLiteral("tst"), QStringLiteral("accept"), jr);
    addUser(QStringLiteral("bob"), QStringLiteral("Bob B"));
    writeFile(path("ascii/process/d1.asc"), "drop file\r\n");
    const int id = addMessage(QStringLiteral("C1"), QStringLiteral("bob"), QStringLiteral("alice"),
                              QStringLiteral("Hello"), QStringLiteral("d1.asc"));
    writeFile(path("prog/successnotifylist.txt"), "ops@example.test, %Sender%\r\n");
    writeFile(path("prog/success.mtp"),
              "Subject: OK %Recipient%\r\n\r\n%Message% to %FullName% via %Carrier% [%ErrorMessage%]\r\n");
    // The module start drops what the scheduler had assigned; the
    // assignment comes after it, as the scheduler's would.
    setDialer(3, true, false, QString());
    start(3);
    ASSERT_TRUE(waitFor([&] { return log("ZLConnector3.log").contains("Module Started (v"); }, 10000));
    db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = 'C1' WHERE \"num\" = 3"));
    ASSERT_TRUE(waitFor([&] { return msgFlag(id, "sent"); }, 15000)) << log("ZLConnector3.log").toStdString();
    EXPECT_FALSE(msgFlag(id, "error"));
    EXPECT_FALSE(msgFlag(id, "lock"));
    EXPECT_EQ(msg(id, "dialer"), "3");
    // The column holds at most the first 40 characters of the host name, so the expected value is
    // cut the same way.
    EXPECT_EQ(msg(id, "server"), QHostInfo::localHostName().left(40));
    // last_dialer follows the delivery; the emptied carrier field ends the pass.
    EXPECT_TRUE(waitFor([&] { return dialerValue(3, "carrier").isEmpty(); }, 20000));
    EXPECT_EQ(value("SELECT \"last_dialer\" FROM \"carriers\" WHERE \"carrier\" = 'C1'"), "3");
    EXPECT_FALSE(QFile::exists(path("ascii/process/d1.asc")));
    EXPECT_TRUE(QFile::exists(path("ascii/good/d1.asc")));
    EXPECT_FALSE(QFile::exists(path("ascii/bad/d1.asc")));

    const QString mailOut = dbDir() + "MailOut/";
    // Waiting for at least two lets a surplus notice fail the exact count below, with the file
    // names shown, instead of running into the time-out.
    ASSERT_TRUE(waitFor([&] { return files(mailOut).size() >= 2; }, 20000));
    const QStringList notices = files(mailOut);
    ASSERT_EQ(notices.size(), 2) << notices.join(' ').toStdString();
    QStringList to;
    for (const QString& n : notices) {
        EXPECT_TRUE(QRegularExpression("^ZLConnector3\\d{14}\\d+\\.msg$").match(n).hasMatch()) << n.toStdString();
        const QString text = QString::fromUtf8(readFile(mailOut + n));
        const int cut = text.indexOf("\r\n\r\n");
        // Without an empty line cut would be -1 and the split into head and body meaningless, so
        // the test stops here.
        ASSERT_GT(cut, 0);
        const QString head = text.left(cut);
        for (const char* h : {"Message-ID: ", "Date: ", "X-TSTo: ", "To: ", "From: zephlink@example.test"})
            EXPECT_TRUE(head.contains(QLatin1String(h))) << h << "\n" << text.toStdString();
        // With (?m) the ^ matches at each line start, so the X-TSTo line is not taken for the To
        // line. trimmed() removes a CR that the match may include.
        const QRegularExpressionMatch m = QRegularExpression("(?m)^To: (.*)$").match(head);
        to << m.captured(1).trimmed();
        // A success has no error text, and the placeholder is expected to stay in the body as
        // written.
        EXPECT_TRUE(text.mid(cut + 4).startsWith("Hello to Bob B via C1 [%ErrorMessage%]")) << text.toStdString();
    }
    to.sort();
    EXPECT_EQ(to, QStringList({"alice@example.test", "ops@example.test"}));

    ASSERT_TRUE(waitFor([&] { return log("Zephlink.log").contains("SUCCESSFUL"); }, 20000));
    EXPECT_TRUE(log("Zephlink.log").contains("SUCCESSFUL Stn:1 To:bob Frm:alice File:d1.asc DB Msg:Hello Sent Msg:Hello"))
        << log("Zephlink.log").toStdString();
    const QStringList dg = datagrams();
    const int good = countMatching(dg, "^ZLConnector3\\|" + kDt + "\\|good\\|");
    EXPECT_EQ(good, 1);
    int goodAt = -1, lineAt = -1;
    for (int i = 0; i < dg.size(); ++i) {
        if (goodAt < 0 && dg[i].contains("|good|"))
            goodAt = i;
        if (lineAt < 0 && dg[i].contains("SUCCESSFUL Stn:1"))
            lineAt = i;
    }
    // A missing good signal leaves goodAt at -1, which would pass the comparison below, hence this
    // check first. A missing line leaves lineAt at -1 and fails there by itself, as in 5 < -1.
    EXPECT_GE(goodAt, 0);
    EXPECT_LT(goodAt, lineAt) << "the good signal comes before the line";
    const QStringList j = journal(jr);
    // One journal line means the page went out once; it begins with the message id and the
    // connector number.
    ASSERT_EQ(j.size(), 1);
    EXPECT_TRUE(j[0].startsWith(QString::number(id) + "|3|")) << j[0].toStdString();
}

TEST_P(Scenario, FailoverThenMissingCarrierFailsTheRows)
{
    // C1 never connects and names C2 as its failover, but no C2 row is added. That leads both rows
    // through the failover and then into the missing carrier.
    addCarrier(QStringLiteral("C1"), QStringLiteral("tst"), QStringLiteral("noconnect"), path("j1.txt"),
               QStringLiteral("C2"));
    addUser(QStringLiteral("bob"), QStringLiteral("Bob B"));
    const int a = addMessage(QStringLiteral("C1"), QStringLiteral("bob"), QStringLiteral("alice"), QStringLiteral("one"));
    const int b = addMessage(QStringLiteral("C1"), QStringLiteral("bob"), QStringLiteral("alice"), QStringLiteral("two"));
    writeFile(path("prog/failurenotifylist.txt"), "ops@example.test\r\n");
    writeFile(path("prog/failovernotifylist.txt"), "ops@example.test\r\n");
    writeFile(path("prog/failure.mtp"), "Subject: failed\r\n\r\n%ErrorMessage%\r\n");
    writeFile(path("prog/failover.mtp"), "Subject: failover\r\n\r\n%ErrorMessage%\r\n");
    // Both names are assigned, so the connector that moves the rows to C2 goes on to work on C2
    // too.
    setDialer(1, true, true, QStringLiteral("C1|C2"));
    start(1);
    // Passes 1 and 2 count failed attempts of the carrier; pass 3 moves the
    // rows, which then find no C2 row.
    auto carrierRetries = [&] { return value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'C1'"); };
    // The counter passes through 1 and 2 and is back at 0 after the failover, so each value has to
    // be caught while it stands.
    EXPECT_TRUE(waitFor([&] { return carrierRetries() == "1"; }, 15000));
    EXPECT_TRUE(waitFor([&] { return carrierRetries() == "2"; }, 15000));
    // A row given up for good is marked sent as well; the error flag checked below tells it from a
    // delivered one.
    ASSERT_TRUE(waitFor([&] { return msgFlag(a, "sent") && msgFlag(b, "sent"); },
                        20000))
        << log("ZLConnector1.log").toStdString();
    for (int id : {a, b}) {
        EXPECT_EQ(msg(id, "carrier"), "C2");
        EXPECT_TRUE(msgFlag(id, "error"));
        EXPECT_EQ(msg(id, "dialer"), "1");
        EXPECT_FALSE(msgFlag(id, "lock"));
    }
    EXPECT_EQ(carrierRetries(), "0");
    ASSERT_TRUE(waitFor([&] { return log("Zephlink.log").count("FAILED Stn:") >= 2; }, 20000));
    const QString own = log("ZLConnector1.log");
    EXPECT_TRUE(own.contains("Carrier failover - message redirected from: C1 to: C2"));
    EXPECT_TRUE(own.contains("Carrier record not found. Marking pending messages as bad"));
    // The last row's bad-message file and notice follow its line, maybe
    // after the flush that wrote it.
    const auto notices = [&](const char* text) {
        int n = 0;
        for (const QString& f : files(dbDir() + "MailOut/", "*.msg"))
            n += QString::fromUtf8(readFile(dbDir() + "MailOut/" + f)).contains(QLatin1String(text));
        return n;
    };
    EXPECT_TRUE(waitFor([&] {
        return files(path("Logs/badmsg/"), "*.eng").size() >= 2 && notices("Carrier record not found") >= 2;
    }, 20000));
    const QStringList bad = files(path("Logs/badmsg/"), "*.eng");
    ASSERT_EQ(bad.size(), 2);
    // File names do not tell which row a file belongs to, so the contents are compared as a set.
    // The differing texts, one and two, keep the entries apart.
    QSet<QByteArray> contents;
    for (const QString& n : bad) {
        EXPECT_TRUE(n.startsWith("ZLConnector1")) << n.toStdString();
        contents << readFile(path("Logs/badmsg/" + n));
    }
    EXPECT_EQ(contents, QSet<QByteArray>({"bob\r\nalice\r\none\r\n", "bob\r\nalice\r\ntwo\r\n"}));
    // The failover is reported once for the carrier, though it moved two rows, while the missing
    // record is reported once per row.
    EXPECT_EQ(notices("Carrier failover - message redirected from: C1 to: C2"), 1);
    EXPECT_EQ(notices("Carrier record not found"), 2);
    EXPECT_EQ(countMatching(datagrams(), "^ZLConnector1\\|" + kDt + "\\|bad\\|"), 2);
}

TEST_P(Scenario, TwoThenFourConnectorsShareOneCarrier)
{
    const QString jr = path("journal.txt");
    addCarrier(QStringLiteral("C1"), QStringLiteral("tst"), QStringLiteral("accept"), jr);
    addUser(QStringLiteral("bob"), QStringLiteral("Bob B"));
    for (int round : {2, 4}) {
        // Journal and queue are emptied so that the second round does not count ids of the first.
        QFile::remove(jr);
        db->Execute("DELETE FROM \"messages\"");
        for (int i = 0; i < 300; ++i)
            addMessage(QStringLiteral("C1"), QStringLiteral("bob"), QStringLiteral("alice"), QStringLiteral("m%1").arg(i));
        // The ids are noted before any connector starts, as the measure for what must have gone
        // out. The inner block ends the recordset before the connectors begin to write.
        QSet<QString> due;
        {
            auto rs = db->OpenRecordset("SELECT \"message_id\" FROM \"messages\"");
            for (; !rs->Eof(); rs->MoveNext())
                due << rs->Fields(0).toText();
        }
        // All dialer rows are ready before the first start, and the starts follow without waiting,
        // so that the connectors overlap on the same queue.
        for (int n = 1; n <= round; ++n)
            setDialer(n, true, true, QStringLiteral("C1"));
        std::vector<QProcess*> started;
        for (int n = 1; n <= round; ++n)
            started.push_back(start(n));
        const QString sentCount = "SELECT COUNT(*) FROM \"messages\" WHERE \"sent\" = TRUE";
        // This is an EXPECT, so that after a time-out the connectors are still told to stop and
        // awaited.
        EXPECT_TRUE(waitFor([&] { return value(sentCount) == "300"; }, 120000)) << round;
        for (int n = 1; n <= round; ++n)
            setDialer(n, false, true, QStringLiteral("C1"));
        for (QProcess* p : started)
            EXPECT_TRUE(finished(p, 30000));
        EXPECT_EQ(value("SELECT COUNT(*) FROM \"messages\" WHERE \"lock\" = TRUE"), "0");
        // Each row must carry the number of a connector of this round: 1 to 2, then 1 to 4.
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"dialer\" < 1 OR \"dialer\" > %1").arg(round)),
                  "0");
        QStringList ids;
        for (const QString& line : journal(jr)) {
            const QStringList f = line.split('|');
            ASSERT_GE(f.size(), 4);
            ids << f[0];
        }
        const QSet<QString> idSet(ids.begin(), ids.end());
        // Which connector took how many is the machine's timing (one that
        // starts first may take them all, and that is sound too); what
        // sharing must never do is send a row twice or leave one behind.
        EXPECT_EQ(ids.size(), idSet.size()) << "a row went out twice";
        EXPECT_EQ(idSet, due);
    }
}

}  // namespace
