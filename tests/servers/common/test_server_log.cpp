// The servers' logs: the mail server's flush (named files, level filter,
// SPAM log, datagrams, one flush at a time), the socket servers' flush with
// contexts, and RotateLog's trimming and archive modes.
#include "servers/common/ServerLog.h"
#include "support/FixtureModes.h"
#include "support/UdpCatcher.h"
#include "support/ZlTest.h"

#include <QDir>
#include <QFile>

#include <zip.h>

#include <thread>
#include <vector>

using namespace ServerLog;

namespace {

// Follows log lines from a filled TLog to the files and datagrams they end up in. A test puts its
// settings in force, hands its logs over to the pending list and flushes; the flush for mail logs
// picks a file by the log's name, while the one for socket logs writes to the single file named in
// the settings. The rotation tests skip the flush: they write the log file themselves and check
// what RotateLog leaves of it. Settings and pending logs sit behind free functions rather than in
// the fixture, so a test sets what it needs before flushing or rotating.
class ServerLogTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        FixtureModes::Folder(path(QStringLiteral("Logs")));
    }
    // Detailed stays at its default here, and the first test relies on that being off. A port
    // alone asks for no datagrams: that test also turns MonitorEnabled on.
    MailLogSettings mail(quint16 port = 9) const
    {
        MailLogSettings s;
        s.LogDir = path(QStringLiteral("Logs/"));
        s.LogToDisk = true;
        s.MonitorPort = port;
        return s;
    }
};

}  // namespace

TEST_F(ServerLogTest, MailFlushWritesNamedLogsFiltersDetailAndCleans)
{
    UdpCatcher catcher;
    ASSERT_TRUE(catcher.ok());
    MailLogSettings s = mail(catcher.port());
    s.MonitorEnabled = true;
    // The catcher still gets its one datagram below, so a list holding only blanks does not turn
    // sending off.
    s.MonitorIps = {QStringLiteral("   ")};  // blank: no target
    SetMailLogSettings(s);

    auto* log = new TLog(QStringLiteral("SMTPin"));
    // The line break and the bar must come out as <13><10> and <124>. Written raw, the break would
    // start a second log line and the bar would add a field to the datagram.
    log->Add(QStringLiteral("general"), QStringLiteral("forged\r\nline|x"));
    log->Add(QStringLiteral("detail"), QStringLiteral("hidden"));
    HandOver(log);
    // With its only line filtered out, this log must not even create a file.
    auto* detailOnly = new TLog(QStringLiteral("POPout"));
    detailOnly->Add(QStringLiteral("detail"), QStringLiteral("nothing"));
    HandOver(detailOnly);
    // The SPAM log is exempt from the level filter: its detail line reaches the file while
    // Detailed is off.
    auto* spam = new TLog(QStringLiteral("SPAM"));
    spam->Add(QStringLiteral("detail"), QStringLiteral("IP Checked: 1.2.3.4"));
    HandOver(spam);
    FlushLogs();

    const QByteArray smtp = readFile(path(QStringLiteral("Logs/SMTPin.log")));
    EXPECT_TRUE(smtp.contains("  forged<13><10>line<124>x\r\n")) << smtp.constData();
    EXPECT_FALSE(smtp.contains("hidden"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Logs/POPout.log"))));
    const QByteArray spamFile = readFile(path(QStringLiteral("Logs/SPAM.log")));
    EXPECT_TRUE(spamFile.contains(":00 IP Checked") || spamFile.contains(" IP Checked: 1.2.3.4\r\n"));
    // SPAM lines have one space before the message where the other mail logs have two.
    EXPECT_FALSE(spamFile.contains("  IP Checked"));

    const QList<QByteArray> got = catcher.take(1, 5000);
    ASSERT_EQ(got.size(), 1);  // no datagram for detail lines or the SPAM log
    // The first field is ZLGMail, not the log's own name SMTPin.
    EXPECT_TRUE(got.at(0).startsWith("ZLGMail|"));
    EXPECT_TRUE(got.at(0).endsWith("|general|forged<13><10>line<124>x\r"));
    // The log that had nothing to write must leave the pending list as well.
    EXPECT_EQ(PendingLogs().Count(), 0);

    // Detailed logging lets detail lines through.
    s.Detailed = true;
    SetMailLogSettings(s);
    auto* more = new TLog(QStringLiteral("SMTPin"));
    more->Add(QStringLiteral("detail"), QStringLiteral("now shown"));
    HandOver(more);
    FlushLogs();
    EXPECT_TRUE(readFile(path(QStringLiteral("Logs/SMTPin.log"))).contains("  now shown\r\n"));
}

// Every thread flushes right after each hand-over, so flushes collide. The count must be exactly
// 16 * 50 = 800: a lost line gives fewer, a line written twice gives more.
TEST_F(ServerLogTest, ConcurrentFlushesWriteEveryLineOnce)
{
    SetMailLogSettings(mail());
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it while the threads run.
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                auto* log = new TLog(QStringLiteral("ZLGMail"));
                log->Add(QStringLiteral("general"), QStringLiteral("line %1-%2").arg(t).arg(i));
                HandOver(log);
                FlushLogs();
            }
        });
    for (auto& th : threads)
        th.join();
    FlushLogs();  // what a lost token race left pending
    const QList<QByteArray> lines = readFile(path(QStringLiteral("Logs/ZLGMail.log"))).split('\n');
    int count = 0;
    for (const QByteArray& l : lines)
        if (l.contains("  line "))
            ++count;
    EXPECT_EQ(count, 16 * 50);
}

TEST_F(ServerLogTest, LogFaultAndSessionText)
{
    SetMailLogSettings(mail());
    // No flush follows, so LogFault must get its line to disk by itself.
    LogFault(QStringLiteral("SMTPQueue: disk full"));
    EXPECT_TRUE(readFile(path(QStringLiteral("Logs/ZLGMail.log"))).contains("  Fault: SMTPQueue: disk full\r\n"));

    TLog log(QStringLiteral("SMTPout"));
    // Splits at \r\n and at a lone \n, drops the literal <CRLF> marker and trims each piece. This
    // log is only looked at in memory and is not handed over, so it can live on the stack.
    LogSessionText(log, QStringLiteral("one<CRLF>\r\n  two \nthree\r\nfour"));
    EXPECT_EQ(log.Messages, (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
                                         QStringLiteral("four")}));
    EXPECT_EQ(log.Levels.value(0), QStringLiteral("detail"));
}

TEST_F(ServerLogTest, SocketFlushWritesContextsAndDatagrams)
{
    UdpCatcher catcher;
    ASSERT_TRUE(catcher.ok());
    SocketLogSettings s;
    s.LogFolder = path(QStringLiteral("Logs/"));
    s.LogFileName = QStringLiteral("zlsnpp2.log");
    s.ModuleName = QStringLiteral("SNPP2");
    s.LogToMonitor = true;
    s.MonitorPort = catcher.port();
    SetSocketLogSettings(s);
    auto* log = new TLog;
    // The three-argument Add takes level, context and text. The context appears in brackets before
    // the text, and an empty one leaves no brackets. A carriage return shows as <CR> here, not as
    // <13>.
    log->Add(QStringLiteral("general"), QStringLiteral("7"), QStringLiteral("PAGE 123\r"));
    log->Add(QStringLiteral("general"), QString(), QStringLiteral("started"));
    HandOver(log);
    // The text comes first and the context second, the reverse of Add.
    LogSocketFault(QStringLiteral("boom"), QStringLiteral("8"));
    FlushSocketLogs();
    const QByteArray file = readFile(path(QStringLiteral("Logs/zlsnpp2.log")));
    EXPECT_TRUE(file.contains(" (7) PAGE 123<CR>\r\n")) << file.constData();
    EXPECT_TRUE(file.contains(":") && file.contains(" started\r\n"));
    EXPECT_TRUE(file.contains(" (8) Fault: boom\r\n"));
    const QList<QByteArray> got = catcher.take(3, 5000);
    ASSERT_EQ(got.size(), 3);
    EXPECT_TRUE(got.at(0).startsWith("SNPP2|"));
    // The datagram joins context and text without the space that the file has between them.
    EXPECT_TRUE(got.at(0).endsWith("|general|(7)PAGE 123<CR>\r"));
    EXPECT_TRUE(got.at(1).endsWith("|general|started\r"));
}

TEST_F(ServerLogTest, RotateLogTrimsToTheNewestLines)
{
    SocketLogSettings s;
    s.LogFolder = path(QStringLiteral("Logs/"));
    s.LogFileName = QStringLiteral("zltcp.log");
    s.MaxLogLength = 30;
    SetSocketLogSettings(s);
    const QString file = path(QStringLiteral("Logs/zltcp.log"));
    writeFile(file, "0123456789\r\n0123456789\r\n");  // exactly 24 bytes: kept
    RotateLog();
    EXPECT_EQ(readFile(file).size(), 24);
    // Each line is 12 bytes. Of the 36, the newest 30 would begin inside the first line, so that
    // line goes entirely and 24 bytes remain.
    writeFile(file, "aaaaaaaaaa\r\nbbbbbbbbbb\r\ncccccccccc\r\n");  // 36 bytes
    RotateLog();
    EXPECT_EQ(readFile(file), QByteArray("bbbbbbbbbb\r\ncccccccccc\r\n"));
    // A file exactly as long as the limit is not trimmed.
    s.MaxLogLength = 36;
    SetSocketLogSettings(s);
    writeFile(file, "aaaaaaaaaa\r\nbbbbbbbbbb\r\ncccccccccc\r\n");
    RotateLog();
    EXPECT_EQ(readFile(file).size(), 36);
}

TEST_F(ServerLogTest, RotateLogArchivesYesterdayIntoItsZip)
{
    SocketLogSettings s;
    s.LogFolder = path(QStringLiteral("Logs/"));
    s.LogFileName = QStringLiteral("zlsnpp.log");
    s.ArchiveLog = true;
    SetSocketLogSettings(s);
    const QString file = path(QStringLiteral("Logs/zlsnpp.log"));
    writeFile(file, "2026-12-15 10:00:00 old\r\n2026-12-16 23:59:59 yesterday\r\n2026-12-17 00:00:01 today\r\n"
                    "2026-12-17 09:00:00 later\r\n");
    // The day is passed in, so the result does not depend on the real date. All lines before it go
    // into the zip named for the day before, including the one from the 15th.
    RotateLog(QDate(2026, 12, 17));
    EXPECT_EQ(readFile(file), QByteArray("2026-12-17 00:00:01 today\r\n2026-12-17 09:00:00 later\r\n"));
    const QString zip = path(QStringLiteral("Logs/Y2026M12D16zlsnpp.log.zip"));
    ASSERT_TRUE(QFile::exists(zip));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Logs/Y2026M12D16zlsnpp.log"))));
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(zip).constData(), ZIP_RDONLY, &err);
    ASSERT_NE(za, nullptr);
    zip_file_t* entry = zip_fopen(za, "Y2026M12D16zlsnpp.log", 0);
    ASSERT_NE(entry, nullptr);
    char buf[256] = {};
    const zip_int64_t n = zip_fread(entry, buf, sizeof buf);
    zip_fclose(entry);
    zip_close(za);
    // A failed read returns -1, which makes QByteArray measure up to the first zero byte. As buf
    // starts zeroed, that gives an empty array and the check fails.
    EXPECT_EQ(QByteArray(buf, int(n)), QByteArray("2026-12-15 10:00:00 old\r\n2026-12-16 23:59:59 yesterday\r\n"));

    // With yesterday's zip there already, the log is not touched.
    writeFile(file, "2026-12-16 08:00:00 late line\r\n");
    RotateLog(QDate(2026, 12, 17));
    EXPECT_EQ(readFile(file), QByteArray("2026-12-16 08:00:00 late line\r\n"));
}
