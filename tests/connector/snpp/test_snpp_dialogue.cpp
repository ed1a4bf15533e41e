// The SNPP client dialogue against a simulated SNPP server: greeting and
// login (masked), the reply classes of PAGE, the text and SEND, DATA with
// dot-stuffing and the MESS fallback, a dropped connection, the packet
// limit, RESE, QUIT, and message files confined to the interface folder.
#include "connector/DialogueTest.h"
#include "support/FixtureModes.h"
#include "support/ports/TestPorts.h"

#include "connector/snpp/SnppDialogue.h"
#include "connector/SnppSimulator.h"
#include "shared/db/TemplateSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class SnppDialogueTest : public DialogueTest {
protected:
    void SetUp() override
    {
        DialogueTest::SetUp();
        mdlDatabase::DefaultTemplateSettings(settings);
    }

    std::unique_ptr<SnppDialogue> dialogueFor(const SnppSimulator& server)
    {
        auto d = std::make_unique<SnppDialogue>(tcp, settings);
        d->Host = "127.0.0.1";
        d->PortText = QString::number(server.port());
        d->ConnectSteps = 4;
        return d;
    }

    // Reduces each recorded line to its first word in capitals, so "PAGE 5551234" becomes "PAGE".
    // A whole command sequence can then be compared in order without its arguments.
    static QStringList words(const QStringList& lines)
    {
        QStringList out;
        for (const QString& l : lines)
            out << l.section(' ', 0, 0).toUpper();
        return out;
    }

    // Tests also change this after the dialogue is built and expect the next packet to follow it,
    // so the dialogue has to work on this object and not on a copy taken at construction.
    TemplateSettings settings;
    TcpControl tcp;
};

}  // namespace

TEST_F(SnppDialogueTest, LoginTexts)
{
    // Either credential may be empty. The one that is filled then goes out alone after LOGI, and
    // with both empty Login still has to report success although it sends nothing.
    struct Case {
        const char* user;
        const char* password;
        const char* expectedLine;  // nullptr: no LOGI
        bool accepted;
    };
    const Case cases[] = {
        {"u", "p", "LOGI u p", true},
        {"u", "", "LOGI u", true},
        {"", "p", "LOGI p", true},
        {"", "", nullptr, true},
        {"u", "wrong", "LOGI u wrong", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        // The log queue outlives a loop turn. Without clearing it, "Login accepted" from an
        // earlier case would satisfy the check of a later one.
        mdlZLErrorLogging::OwnLogQueue().clear();
        SnppSimulator server;
        // Sets the login text the simulator accepts. With one part empty the concatenation is just
        // the other part, "u" or "p"; with both filled it is fixed at "u p", so the case "u wrong"
        // is refused.
        server.login = QString(c.user).isEmpty() || QString(c.password).isEmpty()
                           ? QString(c.user) + c.password
                           : "u p";
        auto d = dialogueFor(server);
        d->Username = c.user;
        d->Password = c.password;
        SnppFlags flags;
        ASSERT_TRUE(d->Connect(flags));
        EXPECT_TRUE(logHas("SNPP Session Started"));
        EXPECT_EQ(d->Login(flags), c.accepted);
        // The login line arrives, or (without one) nothing had its chance to.
        waitFor([&] { return !server.lines.isEmpty(); }, c.expectedLine ? 5000 : 20);
        if (c.expectedLine) {
            ASSERT_EQ(server.lines.size(), 1);
            EXPECT_EQ(server.lines.at(0), c.expectedLine);
            // Both halves matter: the log must show that a line was sent, yet hold neither its
            // arguments nor the command word.
            EXPECT_TRUE(logHas("Sent: (CENSORED)"));
            EXPECT_FALSE(logText().contains("LOGI"));
            EXPECT_TRUE(logHas(c.accepted ? "Login accepted" : "Login not accepted"));
        } else {
            EXPECT_TRUE(server.lines.isEmpty());
        }
        d->Close();
        EXPECT_TRUE(logHas("Disconnected from server"));
    }
}

// Each case forces one server reply and checks two things: how far the command sequence gets, and
// which of the three result flags is set. A reply can also leave all three unset, as 503 to PAGE
// does.
TEST_F(SnppDialogueTest, ReplyClassesOfOnePacket)
{
    struct Case {
        const char* name;
        // Maps a command word to the raw reply given in place of the simulator's own. The key "."
        // stands for the reply to the end of the DATA text, so "450 later" there stops the
        // sequence after PAGE and DATA, before SEND.
        QMap<QString, QByteArray> forced;
        QByteArray sendReply;
        bool messOnly;
        QStringList expectWords;
        bool accepted, permanent, retry;
    };
    // Also serves as a marker below: the stored page is checked only in accepted cases that use
    // this reply, which leaves out the 860 case.
    const QByteArray sent = "250 Message Sent Successfully\r\n";
    const Case cases[] = {
        {"DATA path", {}, sent, false, {"PAGE", "DATA", "SEND"}, true, false, false},
        {"MESS only", {}, sent, true, {"PAGE", "MESS", "SEND"}, true, false, false},
        {"DATA refused: MESS instead, not permanent", {{"DATA", "500 Command Not Implemented\r\n"}}, sent, false,
         {"PAGE", "DATA", "MESS", "SEND"}, true, false, false},
        {"SEND 860 counts as sent", {}, "860 Delivered, awaiting reply\r\n", false, {"PAGE", "DATA", "SEND"}, true,
         false, false},
        {"PAGE 550: permanent, nothing more", {{"PAGE", "550 Error, Invalid Pager ID\r\n"}}, sent, false, {"PAGE"},
         false, true, false},
        {"PAGE 554: permanent", {{"PAGE", "554 Error, failed\r\n"}}, sent, false, {"PAGE"}, false, true, false},
        {"PAGE 421: retry", {{"PAGE", "421 Too busy\r\n"}}, sent, false, {"PAGE"}, false, false, true},
        {"PAGE 503: no flag", {{"PAGE", "503 Error\r\n"}}, sent, false, {"PAGE"}, false, false, false},
        {"SEND 554: permanent", {}, "554 Error, failed\r\n", false, {"PAGE", "DATA", "SEND"}, false, true, false},
        {"text 450: retry, no SEND", {{".", "450 later\r\n"}}, sent, false, {"PAGE", "DATA"}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mdlZLErrorLogging::OwnLogQueue().clear();
        // Assigned in every turn because the settings object is shared. The value true from "MESS
        // only" would otherwise carry into the next case, which expects DATA to be tried first.
        settings.SNPPMessOnly.Value = c.messOnly;
        SnppSimulator server;
        server.forced = c.forced;
        server.sendReply = c.sendReply;
        auto d = dialogueFor(server);
        SnppFlags flags;
        ASSERT_TRUE(d->Connect(flags));
        // Has to be a named variable, because SendPacket may rewrite the packet it is given.
        QString packet = "Server down";
        d->SendPacket("5551234", packet, 1, 1, flags);
        // If the sequence never matches, the wait runs out and the comparison below reports what
        // did arrive. Quit is called only after that comparison, since it would add a word of its
        // own.
        waitFor([&] { return words(server.lines) == c.expectWords; }, 2000);
        EXPECT_EQ(words(server.lines), c.expectWords);
        EXPECT_EQ(flags.MessageAccepted, c.accepted);
        EXPECT_EQ(flags.PermanentFailure, c.permanent);
        EXPECT_EQ(flags.RetryFlag, c.retry);
        EXPECT_EQ(logHas("Message sent"), c.accepted);
        if (c.accepted && c.sendReply == sent) {
            ASSERT_EQ(server.pages.size(), 1);
            EXPECT_EQ(server.pages.at(0).pagerId, "5551234");
            EXPECT_EQ(server.pages.at(0).text, "Server down");
        }
        d->Quit(flags);
        d->Close();
    }
}

// Sends one packet by DATA and one by MESS over the same connection, switching the setting in
// between.
TEST_F(SnppDialogueTest, TextFormsOnTheWire)
{
    SnppSimulator server;
    auto d = dialogueFor(server);
    SnppFlags flags;
    ASSERT_TRUE(d->Connect(flags));
    // The middle line is a lone dot, which would end the DATA text early if sent as it is.
    // Doubling each leading dot gives "..first", ".." and "last", and the last line stays
    // unchanged.
    QString dotted = ".first\r\n.\r\nlast";
    d->SendPacket("5551234", dotted, 1, 2, flags);
    settings.SNPPMessOnly.Value = true;
    // MESS carries a single line, so the CR LF pair becomes one space, the tab becomes one space
    // and the space at the end is dropped.
    QString lines = "one\r\ntwo\tthree ";
    d->SendPacket("5551234", lines, 2, 2, flags);
    waitFor([&] { return server.dataBlocks.size() >= 1 && server.lines.contains("MESS one two three"); }, 5000);
    ASSERT_EQ(server.dataBlocks.size(), 1);
    EXPECT_EQ(server.dataBlocks.at(0), "..first\r\n..\r\nlast");
    EXPECT_TRUE(server.lines.contains("MESS one two three"));
    EXPECT_EQ(lines, "one two three");  // the MESS line is kept as the packet
    EXPECT_TRUE(logHas("Working on packet 1 of 2"));
    EXPECT_TRUE(logHas("Working on packet 2 of 2"));
    EXPECT_EQ(server.pages.size(), 2);
}

TEST_F(SnppDialogueTest, DroppedConnectionSetsRetryAndSkipsQuit)
{
    SnppSimulator server;
    // Makes the simulator drop the connection when DATA arrives instead of answering it.
    server.forced.insert("DATA", "<close>");
    auto d = dialogueFor(server);
    SnppFlags flags;
    ASSERT_TRUE(d->Connect(flags));
    QString packet = "text";
    d->SendPacket("5551234", packet, 1, 1, flags);
    // A lost connection has its own result, -2, and counts as worth a retry, unlike a 503 reply,
    // which sets no flag.
    EXPECT_EQ(flags.LastResult, -2);
    EXPECT_TRUE(flags.RetryFlag);
    EXPECT_FALSE(flags.MessageAccepted);
    // Taken after the failed packet, so that a line written by Quit would show as a change in the
    // count.
    const int before = server.lines.size();
    d->Quit(flags);
    d->Close();
    waitFor([&] { return server.lines.size() != before; }, 20);  // nothing more had its chance to come
    EXPECT_EQ(server.lines.size(), before);
    EXPECT_FALSE(server.lines.contains("QUIT"));
}

// Follows the packet counter across a reconnect of the same dialogue object. The limit is reached
// when the count equals it: two packets reach a limit of 2, although the packet numbering
// announces three.
TEST_F(SnppDialogueTest, ResetQuitAndPacketLimit)
{
    SnppSimulator server;
    auto d = dialogueFor(server);
    SnppFlags flags;
    ASSERT_TRUE(d->Connect(flags));
    EXPECT_FALSE(d->LimitReached(2));
    for (int i = 1; i <= 2; ++i) {
        QString p = QString("page %1").arg(i);
        d->SendPacket("5551234", p, i, 3, flags);
    }
    EXPECT_TRUE(d->LimitReached(2));
    EXPECT_FALSE(d->LimitReached(0));  // no limit
    d->Reset(flags);
    d->Quit(flags);
    d->Close();
    // Connecting again must start the count at 0, or a carrier with a limit of 2 would be at its
    // limit before the first packet of the new session.
    ASSERT_TRUE(d->Connect(flags));
    EXPECT_EQ(d->MessagesSinceConnect, 0);
    EXPECT_FALSE(d->LimitReached(2));
    d->Close();
    // Both commands come from the first connection, as the second is closed without Quit.
    waitFor([&] { return server.lines.contains("RESE") && server.lines.contains("QUIT"); }, 5000);
    EXPECT_TRUE(server.lines.contains("RESE"));
    EXPECT_TRUE(server.lines.contains("QUIT"));
    EXPECT_EQ(server.connections, 2);
}

// Connect must fail in two distinct ways: no connection at all, or a connection whose greeting is
// not that of an SNPP server. Only the last case reaches the simulator.
TEST_F(SnppDialogueTest, ConnectionFailures)
{
    struct Case {
        const char* name;
        QString port;
        QByteArray greeting;
        const char* line;
    };
    const quint16 closed = ZlTestPorts::FreePort();
    SnppSimulator server;
    // The port is text and has to be checked as a number before use. Cut to 16 bits, "70000" would
    // turn into port 4464 and the dialogue would try a wrong service.
    const Case cases[] = {
        {"port not a number", "snpp", "", "Unable to connect to carrier"},
        {"port 0", "0", "", "Unable to connect to carrier"},
        {"port beyond 65535", "70000", "", "Unable to connect to carrier"},
        {"nobody listening", QString::number(closed), "", "Unable to connect to carrier"},
        {"not an SNPP server", QString::number(server.port()), "500 who are you\r\n", "SNPP not present on host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mdlZLErrorLogging::OwnLogQueue().clear();
        server.greeting = c.greeting;
        auto d = dialogueFor(server);
        d->PortText = c.port;
        SnppFlags flags;
        EXPECT_FALSE(d->Connect(flags));
        EXPECT_TRUE(logHas(c.line));
        // Close is called after a failed Connect too, so it has to cope with a session that was
        // never established.
        d->Close();
    }
}

// With SendMessageFile on, the packet is the path of the file whose text is to be sent. The path
// has to be resolved before it is compared with the folder, because both the link and the ".."
// path begin with the folder's name and still lead outside.
TEST_F(SnppDialogueTest, MessageFilesOnlyFromTheInterfaceFolder)
{
    settings.SendMessageFile.Set = true;
    settings.SendMessageFile.Value = true;
    FixtureModes::Folder(path("ascii"));
    writeFile(path("ascii/page.txt"), "from the file\r\n.dot line");
    writeFile(path("outside.txt"), "secret");
    QFile::link(path("outside.txt"), path("ascii/escape.txt"));

    struct Case {
        const char* name;
        QString packet;
        bool sent;
    };
    // The accepted path has a space on either side, so the packet is trimmed before it is used as
    // a file name.
    const Case cases[] = {
        {"a file in the folder", " " + path("ascii/page.txt") + " ", true},
        {"a file outside", path("outside.txt"), false},
        {"a link leading outside", path("ascii/escape.txt"), false},
        {"climbing out", path("ascii/../outside.txt"), false},
        {"the folder itself", path("ascii"), false},
        {"missing", path("ascii/none.txt"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mdlZLErrorLogging::OwnLogQueue().clear();
        SnppSimulator server;
        auto d = dialogueFor(server);
        d->MessageFileFolder = path("ascii") + "/";
        SnppFlags flags;
        ASSERT_TRUE(d->Connect(flags));
        QString packet = c.packet;
        d->SendPacket("5551234", packet, 1, 1, flags);
        // The text arrives, or (refused) not even PAGE had its chance to.
        waitFor([&] { return c.sent ? !server.dataBlocks.isEmpty() : !server.lines.isEmpty(); }, c.sent ? 5000 : 20);
        EXPECT_EQ(flags.MessageAccepted, c.sent);
        if (c.sent) {
            ASSERT_EQ(server.dataBlocks.size(), 1);
            // Text read from a file gets the same dot doubling as a typed packet: ".dot line"
            // travels as "..dot line".
            EXPECT_EQ(server.dataBlocks.at(0), "from the file\r\n..dot line");
            // MessageFile keeps the resolved path, not the packet's spelling, and stays empty when
            // the file is refused.
            EXPECT_EQ(d->MessageFile, QFileInfo(path("ascii/page.txt")).canonicalFilePath());
        } else {
            EXPECT_TRUE(d->MessageFile.isEmpty());
            EXPECT_TRUE(server.lines.isEmpty());  // not even PAGE
            EXPECT_TRUE(logHas("File not found"));
        }
        d->Close();
    }
}

// A TCP segment boundary between a reply line's CR and its LF: the LF
// belongs to the line it ends, so every later reply is read as it came,
// the login and the page included.
TEST_F(SnppDialogueTest, ACrAndItsLfInTwoReadsLoseNoReply)
{
    pauseMs = 10;
    ScriptedLineServer server;
    // Makes the server send CR and LF separately, which forces the reader to handle a line whose
    // end has only half arrived.
    server.splitLineEnds = true;
    server.greeting = "220 SNPP (V3) Gateway Ready\r\n";
    // The fake pauses run ahead of real time: each waits for the LF the
    // server still holds, so the reader's wait for it ends by its data,
    // never by a deadline that a loaded machine's late timer outruns.
    onPause = [&](double) { ASSERT_TRUE(server.waitAllSent()); };
    // DATA needs its own reply because only a 354 lets the client go on to the text.
    server.replies = {{"DATA", "354 Begin Input\r\n"}};
    // Built by hand with the same values as dialogueFor, which accepts only an SnppSimulator.
    auto d = std::make_unique<SnppDialogue>(tcp, settings);
    d->Host = "127.0.0.1";
    d->PortText = QString::number(server.port());
    d->ConnectSteps = 4;
    d->Username = "u";
    d->Password = "p";
    SnppFlags flags;
    ASSERT_TRUE(d->Connect(flags));
    EXPECT_TRUE(d->Login(flags));
    QString packet = "Server down";
    d->SendPacket("5551234", packet, 1, 1, flags);
    EXPECT_TRUE(flags.MessageAccepted);
    // A leftover LF taken for a line of its own would put the replies out of step with the
    // commands, and the sequence would break off or change.
    EXPECT_EQ(words(server.lines), (QStringList{"LOGI", "PAGE", "DATA", "SEND"}));
    EXPECT_FALSE(logHas("No Response"));
    d->Close();
}
