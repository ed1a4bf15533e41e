// The fax server run ("fxs") in process, on both engines, against HylaFAX's
// own faxq and hfaxd on a spool of the test's (no modem: the jobs wait in
// the queue): each message becomes one queued job with the recipient's
// number (or EnvelopeTo) and name, the text cut to the page length is what
// the queued document shows, the text file goes after each submission; a
// server that refuses the submission gives a failed attempt with "Unable
// to send to the fax server", a missing recipient the FAILED line with the
// stored text alone, and a server that is not there is the error
// handler's: the connector halts with the reason. The server name's table.
#include "connector/DialFormDb.h"
#include "support/HylafaxPeer.h"
#include "support/ScriptedLineServer.h"
#include "support/ports/TestPorts.h"

#include "connector/faxserver/FaxDocument.h"
#include "connector/faxserver/FaxServer.h"
#include "connector/files/FileDelivery.h"
#include "shared/process/ProcessContext.h"
#include "shared/text/Cp1252.h"

#include <QFileSystemWatcher>

namespace {

class FaxServerRunTest : public DialFormDb {
protected:
    void SetUp() override
    {
        DialFormDb::SetUp();
        if (HasFatalFailure())
            return;
        FileDelivery::RegisterProtocols();
        // The waits for the server run the test's events briefly.
        ctx().pauseHook = [](double) { spinEvents(3); };
        db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\") VALUES ('carol', 'Carol C', '777')");
    }
    void addServerCarrier(const QString& key, const QString& server, int maxchars = 0)
    {
        db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"phone_number\", "
                    "\"failover\", \"retries\", \"message_limit\", \"max_pin_length\", \"maxchars\", \"init_string\") "
                    "VALUES (?, 'fxs', '', ?, '', 0, 0, 0, ?, '(auto)')",
                    -1, {key, server, maxchars});
    }
    // What a renderer reads of a queued PostScript document, one line per
    // text line, trimmed.
    static QString renderedText(const QString& file)
    {
        QProcess gs;
        gs.start("/usr/bin/gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite", "-sOutputFile=-", file});
        if (!gs.waitForFinished(30000))
            return "(gs did not finish)";
        QStringList lines;
        for (const QString& l : QString::fromUtf8(gs.readAllStandardOutput()).split('\n'))
            if (!l.trimmed().isEmpty())
                lines << l.trimmed();
        return lines.join('\n');
    }
};
ZL_DB_ENGINES(FaxServerRunTest);

TEST_P(FaxServerRunTest, EachMessageIsOneQueuedJobWithItsNumberNameAndText)
{
    if (!HylafaxPeer::available() || !QFile::exists("/usr/bin/gs"))
        GTEST_SKIP() << "hylafax-server or ghostscript missing, or not root";
    HylafaxPeer hylafax;
    ASSERT_TRUE(hylafax.start()) << readFile(hylafax.spool() + "/hfaxd.err").toStdString();
    addServerCarrier("FS", hylafax.server(), 12);
    // Carol's pages go to the number her template names; the pause between
    // messages lets the test see the text file gone.
    db->Execute("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES "
                "(40, 'carol', 'EnvelopeTo = 0 4711', '', ''), (30, 'FS', 'InterMessageDelay = 300', '', '')");
    const QString cold = QString::fromUtf8("K\xc3\xbchlraum \xe2\x80\x93 5 \xc2\xb0" "C, T\xc3\xbcr offen");
    const int first = addMessage("FS", cold);
    const int second = addMessage("FS", "Door open", 0, QString(), "carol");

    // The run's own folder, made in a temporary folder of this test alone:
    // the text file is seen each time it is written and each time it goes,
    // while the folder is there.
    QDir().mkpath(path("tmp"));
    const QByteArray tmpBefore = qgetenv("TMPDIR");
    qputenv("TMPDIR", path("tmp").toLocal8Bit());
    QFileSystemWatcher watcher({QDir::tempPath()});
    QString work;
    QStringList states;
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, [&](const QString& dir) {
        if (dir == QDir::tempPath()) {
            const QStringList made = QDir(dir).entryList({"zlfaxsrv3-*"}, QDir::Dirs);
            if (work.isEmpty() && !made.isEmpty()) {
                work = dir + "/" + made.first();
                watcher.addPath(work);
            } else {
                return;
            }
        }
        if (!QDir(work).exists())
            return;
        const QString state = QFile::exists(work + "/D3Fax.txt") ? "written" : "gone";
        if (states.isEmpty() || states.last() != state)
            states << state;
    });
    sendPass("FS");
    if (tmpBefore.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmpBefore);
    EXPECT_FALSE(work.isEmpty()) << "the run's folder was never seen";

    EXPECT_TRUE(colFlag(first, "sent")) << ownLog().toStdString();
    EXPECT_FALSE(colFlag(first, "error"));
    EXPECT_TRUE(colFlag(second, "sent"));
    EXPECT_EQ(value("SELECT \"init_string\" FROM \"carriers\" WHERE \"carrier\" = 'FS'"), "ATZ");
    // The first file may come and go before the folder is watched; the
    // last one is seen written and then gone while the folder is there.
    ASSERT_GE(states.size(), 2);
    EXPECT_EQ(states.mid(states.size() - 2), (QStringList{"written", "gone"})) << states.join(' ').toStdString();

    const QStringList jobs = hylafax.jobs();
    ASSERT_EQ(jobs.size(), 2) << readFile(hylafax.spool() + "/hfaxd.err").toStdString();
    struct Expected {
        const char *number, *receiver;
        QString text;
    } expected[] = {{"555", "Bob B", cold.left(12)}, {"0 4711", "Carol C", "Door open"}};
    for (int i = 0; i < 2; ++i) {
        const QMap<QString, QString> job = hylafax.job(jobs.at(i).mid(1));
        SCOPED_TRACE(expected[i].number);
        EXPECT_EQ(job.value("number"), expected[i].number);
        EXPECT_EQ(job.value("receiver"), expected[i].receiver);
        EXPECT_EQ(job.value("notify"), "none");
        EXPECT_EQ(job.value("cover"), "");
        const QString document = job.value("postscript").section(':', -1);
        ASSERT_FALSE(document.isEmpty()) << jobs.at(i).toStdString();
        EXPECT_EQ(renderedText(hylafax.spool() + "/" + document), expected[i].text);
    }

    const QString own = plainLog();
    for (const char* line : {"Start connection to carrier: FS", "Sending via fax server", "Sending Fax",
                             "Fax sent to fax server (no further tracking info available)"})
        EXPECT_TRUE(own.contains(line)) << line;
    EXPECT_EQ(own.count("Fax sent to fax server (no further tracking info available)"), 2);
    EXPECT_FALSE(own.contains("No more pending messages"));
    // The log's single-byte form shows what went out: the cut text.
    const QString messages = messageLog();
    EXPECT_TRUE(messages.contains("SUCCESSFUL Stn:1 To:bob Frm:alice DB Msg:K<252>hlraum <150> 5 <176>C, T<252>r offen "
                                  "Sent Msg:K<252>hlraum <150> 5\r\n"))
        << messages.toStdString();
    EXPECT_TRUE(messages.contains("SUCCESSFUL Stn:1 To:carol Frm:alice DB Msg:Door open Sent Msg:Door open"));
}

TEST_P(FaxServerRunTest, ARefusedSubmissionIsAFailedAttemptAndAMissingRecipientItsShortLine)
{
    // A server that takes the session but not the document.
    ScriptedLineServer server;
    server.greeting = "220 fax server ready\r\n";
    server.replies["USER"] = "230 User logged in.\r\n";
    server.replies["TYPE"] = "200 Type set to Image.\r\n";
    server.replies["FORM"] = "200 Format set to PS.\r\n";
    server.replies["PASV"] = "550 No passive mode here.\r\n";
    server.replies["QUIT"] = "221 Goodbye.\r\n<close>";
    addServerCarrier("FR", "127.0.0.1:" + QString::number(server.port()));
    const int id = addMessage("FR", "Door open");
    addMessage("FR", "To nobody", 0, QString(), "nobody");
    sendPass("FR");

    EXPECT_FALSE(colFlag(id, "sent"));
    EXPECT_FALSE(colFlag(id, "lock"));
    EXPECT_EQ(col(id, "retries"), "1");
    ASSERT_FALSE(server.lines.isEmpty());
    EXPECT_TRUE(server.lines.first().startsWith("USER "));
    EXPECT_EQ(server.lines.last(), "QUIT");
    const QString own = plainLog();
    EXPECT_TRUE(own.contains("Unable to send to the fax server"));
    EXPECT_TRUE(own.contains("No passive mode here."));
    EXPECT_FALSE(own.contains("Fax sent to fax server"));
    EXPECT_FALSE(own.contains("Message not accepted"));
    EXPECT_TRUE(own.contains("Failed Attempt Stn:1 To:bob Frm:alice DB Msg:Door open Sent Msg:Door open"));
    // The recipient that does not exist: its FAILED line carries the stored text alone.
    EXPECT_TRUE(messageLog().contains("FAILED Stn:1 To:nobody Frm:alice Msg:To nobody")) << messageLog().toStdString();
    EXPECT_EQ(value("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = 'FR'"), "1");
}

TEST_P(FaxServerRunTest, AServerThatIsNotThereHaltsTheConnectorWithTheReason)
{
    const quint16 closed = ZlTestPorts::FreePort();
    addServerCarrier("FD", "127.0.0.1:" + QString::number(closed));
    const int id = addMessage("FD", "Door open");
    EXPECT_THROW(sendPass("FD"), Halted);
    mdlZLErrorLogging::FlushLogQueues();
    const QString own = plainLog();
    EXPECT_TRUE(own.contains("Sending Fax"));
    EXPECT_TRUE(own.contains("Program Halted. Error# -2147023174 The fax server 127.0.0.1 is unavailable: ") &&
                own.contains(" in Procedure: SendFaxSrv"))
        << own.toStdString();
    EXPECT_FALSE(own.contains("Unable to send to the fax server"));
    EXPECT_FALSE(colFlag(id, "sent"));
}

}  // namespace

TEST(FaxServerName, HostAndPort)
{
    const struct {
        const char* name;
        bool ok;
        const char* host;
        quint16 port;
    } cases[] = {
        {"fax.example.test", true, "fax.example.test", 4559}, {" 127.0.0.1:4600 ", true, "127.0.0.1", 4600},
        {"[::1]:4601", true, "::1", 4601},                    {"[::1]", true, "::1", 4559},
        {"::1", true, "::1", 4559},                           {"host:0", false, "", 0},
        {"host:x", false, "", 0},                             {"", false, "", 0},
        {"[::1", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString host;
        quint16 port = 0;
        EXPECT_EQ(FaxServer::SplitServerName(c.name, host, port), c.ok);
        if (c.ok) {
            EXPECT_EQ(host, QString(c.host));
            EXPECT_EQ(port, c.port);
        }
    }
    // Nothing of an outside value ends a protocol argument or command.
    EXPECT_EQ(FaxProtocolValue("Bob \"B\"\r\nJSUBM\\"), "Bob  B   JSUBM ");
}

// The stored file's name is taken as printable ASCII up to a blank or ")":
// a no-break space or a letter of another character set ends it, since the
// name goes back to the server in a command.
TEST(FaxStoredFileName, PrintableAsciiUpToABlankOrParenthesis)
{
    const struct {
        const char* answer;  // Windows-1252
        const char* name;
    } cases[] = {
        {"150 FILE: /tmp/doc12.ps (Opening new data connection).", "/tmp/doc12.ps"},
        {"226 Transfer complete (FILE: /tmp/doc12.ps).", "/tmp/doc12.ps"},
        {"150 FILE: /tmp/doc12.ps\xa0(x)", "/tmp/doc12.ps"},
        {"150 FILE: /tmp/d\xe9.ps", "/tmp/d"},
        {"150 FILE: \xe9\xa0 1( grou", ""},
        {"150 Opening new data connection.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(FaxStoredFileName(Cp1252::decodeOutside(QByteArray(c.answer))), QLatin1String(c.name));
    }
}
