// The fax server run ("fxs") in process, on both engines, against HylaFAX's
// own faxq and hfaxd on a spool of the test's (no modem: the jobs wait in
// the queue): each message becomes one queued job with the recipient's
// number (or EnvelopeTo) and name, the text cut to the page length is what
// the queued document shows, the text file goes after each submission; a
// server that refuses the submission gives a failed attempt with "Unable
// to send to the fax server", a missing recipient the FAILED line with the
// stored text alone, and a server that is not there is the error
// handler's: the connector halts with the reason. A server whose answer
// line has no end is left at the line bound (before the session is open as
// one that refuses it, within the submission as a failed attempt) with a
// cut log line, and one that answers slowly at the submission's limit. The
// test's spool holds none of the machine's jobs. The server name's table;
// the fax page's wrap of whole characters.
#include "connector/DialFormDb.h"
#include "support/FixtureModes.h"
#include "support/HylafaxPeer.h"
#include "support/ScriptedLineServer.h"
#include "support/ports/TestPorts.h"

#include "connector/faxserver/FaxDocument.h"
#include "connector/faxserver/FaxPostScript.h"
#include "connector/faxserver/FaxServer.h"
#include "connector/files/FileDelivery.h"
#include "shared/process/ProcessContext.h"
#include "shared/text/Cp1252.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QTimer>

#include <map>

namespace {

// The fax server's waits a test shortens, given back at its end.
struct FaxWaits {
    FaxWaits(qint64 answerMs, qint64 submissionMs) : saved(FaxServer::DefaultWaits())
    {
        FaxServer::DefaultWaits() = {answerMs, submissionMs};
    }
    ~FaxWaits() { FaxServer::DefaultWaits() = saved; }
    FaxServer::Waits saved;
};

// A job a user queued on this machine's own spool, there for the test's
// time and removed after it (only root may write there); made() is false
// when it could not be made.
class StrayMachineJob {
public:
    StrayMachineJob()
    {
        const QString id = QString::number(900000 + getpid() % 99999);
        for (const QString& name : {"sendq/q" + id, "doneq/q" + id, "docq/doc" + id + ".ps", "log/c" + id}) {
            QFile f("/var/spool/hylafax/" + name);
            if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                continue;
            f.write(name.startsWith("sendq") ? "state:3\nnumber:5550100\nexternal:5550100\n" : "%!PS\n");
            made_ << f.fileName();
        }
    }
    ~StrayMachineJob()
    {
        for (const QString& f : made_)
            QFile::remove(f);
    }
    bool made() const { return !made_.isEmpty() && made_.first().contains("/sendq/"); }

private:
    QStringList made_;
};

// Writes "start" and then a line that never ends, as fast as the client
// takes it, at most cap bytes; written counts what was handed on.
void Flood(QTcpSocket* s, const QByteArray& start, qint64* written, qint64 cap)
{
    s->write(start);
    const auto more = [s, written, cap] {
        while (s->bytesToWrite() < (1 << 20) && *written < cap) {
            s->write(QByteArray(256 * 1024, 'A'));
            *written += 256 * 1024;
        }
    };
    QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
    more();
}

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
    // What a user queued on the machine stays out of the test's queue.
    const StrayMachineJob stray;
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
    FixtureModes::Folder(path("tmp"));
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

TEST_P(FaxServerRunTest, AnAnswerLineWithoutEndIsLeftAtItsBoundWithACutLogLine)
{
    // Past the bound nothing more is read: an attempt that waited for the
    // line's end would read the whole flood and then wait out the answer.
    const FaxWaits waits(5000, 60000);
    constexpr qint64 cap = qint64(64) << 20;
    const struct {
        const char* name;
        const char* word;  // the command whose answer floods; "" the greeting
        const char* start;
        bool halts;
    } cases[] = {
        // Within the submission: a failed attempt, as a refused one.
        {"PASV", "PASV", "227 ", false},
        // Before the session is open: the error handler's, as a server that
        // refuses the session (its policy here halts the connector).
        {"greeting", "", "220 ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLineServer server;
        std::map<QTcpSocket*, qint64> written;  // each connection's flood
        const auto flood = [&](QTcpSocket* s) { Flood(s, c.start, &written[s], cap); };
        if (*c.word == 0) {
            server.greeting = "";
            server.connected = flood;
        }
        server.replies["USER"] = "230 User logged in.\r\n";
        server.replies["TYPE"] = "200 Type set to Image.\r\n";
        server.replies["FORM"] = "200 Format set to PS.\r\n";
        server.custom = [&](const QString& line) {
            if (*c.word == 0 || !line.startsWith(c.word))
                return QByteArray();
            flood(server.client());
            return QByteArray("");
        };
        const QString carrier = QString("F") + c.name;
        addServerCarrier(carrier, "127.0.0.1:" + QString::number(server.port()));
        const int id = addMessage(carrier, "Door open");
        const qsizetype logBefore = plainLog().size();
        QElapsedTimer clock;
        clock.start();
        if (c.halts)
            EXPECT_THROW(sendPass(carrier), Halted);
        else
            EXPECT_NO_THROW(sendPass(carrier));
        mdlZLErrorLogging::FlushLogQueues();
        EXPECT_LT(clock.elapsed(), 5000);
        ASSERT_FALSE(written.empty());
        for (const auto& [socket, bytes] : written)
            EXPECT_LT(bytes, cap / 4) << "the connector read on past the line bound";

        const QString log = plainLog().mid(logBefore);
        EXPECT_TRUE(log.contains(QString("an answer line longer than 2048 bytes: ") + c.start + "AAAA"))
            << log.left(2000).toStdString();
        EXPECT_TRUE(log.contains(" ...(cut, "));
        for (const QString& line : log.split('\n'))
            EXPECT_LT(line.size(), 1000) << line.left(200).toStdString();
        EXPECT_FALSE(colFlag(id, "sent"));
        if (c.halts) {
            EXPECT_TRUE(log.contains("Program Halted. Error# -2147023174 The fax server 127.0.0.1 is unavailable: "
                                     "an answer line longer than 2048 bytes"))
                << log.left(2000).toStdString();
        } else {
            EXPECT_TRUE(log.contains("Unable to send to the fax server"));
            EXPECT_EQ(col(id, "retries"), "1");
        }
    }
}

TEST_P(FaxServerRunTest, ASubmissionPastItsLimitIsAFailedAttemptThoughEachAnswerCameInTime)
{
    // Each answer comes well within its own wait of 30 s: USER's and TYPE's
    // after 0.5 s, FORM's after 5 s. By the limit of 3.25 s the session has
    // had its greeting, USER and TYPE, and FORM's answer is still to come,
    // with seconds to spare either side however late a loaded machine runs
    // the server's timers.
    const FaxWaits waits(30000, 3250);
    ScriptedLineServer server;
    server.greeting = "220 fax server ready\r\n";
    const QMap<QString, QByteArray> answers = {
        {"USER", "230 User logged in.\r\n"},   {"TYPE", "200 Type set to Image.\r\n"},
        {"FORM", "200 Format set to PS.\r\n"}, {"PASV", "550 No passive mode here.\r\n"},
        {"QUIT", "221 Goodbye.\r\n<close>"},
    };
    server.custom = [&](const QString& line) {
        const QString word = line.section(' ', 0, 0).toUpper();
        const QByteArray answer = answers.value(word, "500 What?\r\n");
        QTcpSocket* s = server.client();
        QTimer::singleShot(word == "FORM" ? 5000 : 500, s, [s, answer] { SendScripted(s, answer); });
        return QByteArray("");
    };
    addServerCarrier("FT", "127.0.0.1:" + QString::number(server.port()));
    const int id = addMessage("FT", "Door open");
    sendPass("FT");

    EXPECT_FALSE(colFlag(id, "sent"));
    EXPECT_EQ(col(id, "retries"), "1");
    const QString own = plainLog();
    EXPECT_TRUE(own.contains("FORM PS: no answer within the submission's limit of 3.25 seconds")) << own.toStdString();
    EXPECT_TRUE(own.contains("Unable to send to the fax server"));
    EXPECT_FALSE(own.contains("No passive mode here."));
    EXPECT_FALSE(server.lines.contains("PASV"));
}

}  // namespace

// The test's spool is made of the package's files and empty folders: a job,
// document or log a user left in the machine's spool is not in it.
TEST(HylafaxPeerSpool, HoldsThePackagesFilesAndNoneOfTheMachinesJobs)
{
    if (!HylafaxPeer::available())
        GTEST_SKIP() << "hylafax-server missing, or not root";
    const StrayMachineJob stray;
    ASSERT_TRUE(stray.made()) << "no job could be put in the machine's sendq";
    HylafaxPeer hylafax;
    ASSERT_TRUE(hylafax.makeSpool());
    const QString s = hylafax.spool();
    EXPECT_TRUE(hylafax.jobs().isEmpty()) << hylafax.jobs().join(' ').toStdString();
    for (const char* folder : {"sendq", "doneq", "docq", "log", "recvq", "archive", "status", "info", "pollq", "tmp"}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(QDir(s + "/" + folder).exists());
        EXPECT_TRUE(QDir(s + "/" + folder).isEmpty());
    }
    for (const char* file : {"etc/hfaxd.conf", "etc/typerules", "bin/ps2fax", "config/class1"})
        EXPECT_TRUE(QFile::exists(s + "/" + file)) << file;
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(s + "/tmp").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 01777);
}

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

// The fax page's lines as a renderer shows them: the text of each "(...) y L"
// of the PostScript, its escapes read back to Windows-1252 bytes.
QStringList FaxPageLines(const QByteArray& postscript)
{
    QStringList lines;
    for (const QByteArray& row : postscript.split('\n')) {
        if (!row.startsWith('(') || !row.endsWith(" L"))
            continue;
        QByteArray bytes;
        for (qsizetype i = 1; i < row.lastIndexOf(')'); ++i) {
            if (row.at(i) != '\\') {
                bytes += row.at(i);
            } else if (i + 3 < row.size() && row.at(i + 1) >= '0' && row.at(i + 1) <= '7') {
                bytes += char(row.mid(i + 1, 3).toInt(nullptr, 8));
                i += 3;
            } else {
                bytes += row.at(++i);
            }
        }
        lines << Cp1252::toUnicode(bytes);
    }
    return lines;
}

// A line of the page wraps where the page is full, counting characters as a
// reader sees them: an emoji (one "?" of the code page) in the last column
// stays on its line, a letter whose mark would fall past it goes to the next
// line with its mark, and a tab after an emoji still reaches the next eighth
// column.
TEST(FaxPage, AWrapKeepsEveryCharacterWhole)
{
    const QString pager = QString::fromUtf8("\xf0\x9f\x93\x9f");  // U+1F4DF, one character
    const QString accent = QString::fromUtf8("e\xcc\x81");           // e and its combining acute
    const int full = FaxPostScript::Columns;
    const struct {
        QString text;
        QStringList shown;
    } cases[] = {
        {QString(full - 1, 'a') + pager, {QString(full - 1, 'a') + "?"}},
        {QString(full - 2, 'a') + accent, {QString(full - 2, 'a') + "e?"}},
        {QString(full - 1, 'a') + accent, {QString(full - 1, 'a'), "e?"}},
        {QString(full, 'a') + pager + "b", {QString(full, 'a'), "?b"}},
        {"a" + pager + "\tx", {"a?      x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(FaxPageLines(FaxPostScript::FromText(c.text)), c.shown);
    }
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
