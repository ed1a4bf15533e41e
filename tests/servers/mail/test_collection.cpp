// The collection's POP3 client against an RFC 1939 double: the reply
// helpers, a kept account (only new UIDs fetched, the list pruned, a
// mailbox copy beside the MailIn file, dots, bare LFs and outside x-ts lines
// in the stored text), an emptied one (deleted at QUIT), the faults that
// must file nothing and delete nothing, a local copy that cannot be made
// leaving the message on the server, names that name no file, the domain
// mailbox's ".dpc", a flooding listing failing the collection at its bound,
// a listing cut short changing nothing,
// a kept mailbox of 200,000 messages giving its ten new ones, a peer's long
// lines cut in the log, one session's bound on the messages it takes, and
// XOAUTH2 refused with one token refresh at the HTTPS token
// double. Then the domain mailbox distribution by a table.
#include "peers/pop3/Pop3Double.h"
#include "servers/common/ServerLog.h"
#include "servers/mail/DomainMail.h"
#include "servers/mail/MailFiles.h"
#include "servers/mail/MailFilters.h"
#include "servers/mail/MailServerState.h"
#include "servers/mail/MailSettings.h"
#include "servers/mail/PopCollection.h"
#include "servers/mail/SmtpDelivery.h"
#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/ZlText.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "support/Chattr.h"
#include "support/FixtureModes.h"
#include "support/PythonPeer.h"
#include "support/SmallFileSystem.h"
#include "support/TestPki.h"
#include "support/ZlTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace PopCollection;

namespace {

class CollectionTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        s.DB_Dir = path(QStringLiteral("Database/"));
        s.Log_Dir = path(QStringLiteral("Logs/"));
        s.ServerDomain = QStringLiteral("example.test");
        for (const QString& d : {s.MailInDir(), s.MailBoxesDir() + QStringLiteral("jbox"), s.Log_Dir})
            FixtureModes::Folder(d);
        MailState().StopCollection = false;
        SetReplyTimeoutMs(300);
        box.Owner = QStringLiteral("john");
        box.Account = QStringLiteral("john");
        box.Server = QStringLiteral("pop.ext.test");
        box.Password = mdlZLCommon::Scramble(QStringLiteral("pw1"));
    }
    QStringList files(const QString& dir, const QString& pattern = QStringLiteral("*")) const
    {
        return QDir(dir).entryList({pattern}, QDir::Files, QDir::Name);
    }
    QString logText() const { return log.Messages.join(QLatin1Char('\n')); }
    void clearMailIn() const
    {
        for (const QString& f : files(s.MailInDir()))
            QFile::remove(s.MailInDir() + f);
    }
    // One session on the TLS road or the plain one.
    void collect(bool tls, TPOPMailbox& b, Pop3Double& p, TLog& l) const
    {
        if (tls)
            SslPOPRetrieve(b, p, s, l);
        else
            POPRetrieve(b, p, s, l);
    }

    MailSettings s;
    TPOPMailbox box;
    Pop3Double peer;
    TLog log{QStringLiteral("POPin")};
};

const QByteArray kFirst = "From: a@ext.test\r\nX-TSTo: <evil@evil.test>\r\n  folded evil\r\nSubject: one\r\n\r\n"
                          "..\r\n...\r\n.lead\r\nbare\nlf\r\n";
const QByteArray kSecond = "From: b@ext.test\r\nSubject: two\r\n\r\nbody two\r\n";

// Both roads for both kinds of account.
const struct Road {
    const char* name;
    bool tls;
    bool remove;
} kRoads[] = {{"plain, kept", false, false}, {"plain, emptied", false, true}, {"tls, kept", true, false},
              {"tls, emptied", true, true}};

}  // namespace

TEST(CollectionReplies, StatusAndStatCount)
{
    const struct {
        QByteArray reply;
        const char* status;
        std::optional<int> count;
    } cases[] = {{"+OK 2 320", "+OK", 2}, {"+ok 0 0", "+OK", 0}, {"+OK", "+OK", std::nullopt},
                 {"+OK 3", "+OK", std::nullopt}, {"-ERR no", "+ERR", std::nullopt}, {"+O", "+ERR", std::nullopt},
                 {"", "+ERR", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(ReplyStatus(c.reply), QLatin1String(c.status)) << c.reply.constData();
        EXPECT_EQ(StatCount(c.reply), c.count) << c.reply.constData();
    }
    EXPECT_EQ(UidlText({"A", "B'x"}), QStringLiteral("A\r\nB'x\r\n"));
    EXPECT_EQ(UidlText({}), QString());
}

TEST_F(CollectionTest, KeptAccountFetchesOnlyNewUidsAndPrunesTheList)
{
    box.HasLocalMailbox = true;
    box.LocalMailbox = QStringLiteral("jbox");
    box.SeenUidls = {QStringLiteral("uid-a"), QStringLiteral("uid-gone")};
    peer.messages = {{QStringLiteral("UID-A"), kSecond}, {QStringLiteral("uid-b"), kFirst}};
    POPRetrieve(box, peer, s, log);

    EXPECT_EQ(box.SeenUidls, (QStringList{"uid-a", "uid-b"}));
    EXPECT_TRUE(box.UidlsChanged);
    EXPECT_TRUE(peer.sawCommand(QStringLiteral("RETR 2")));
    EXPECT_FALSE(peer.sawCommand(QStringLiteral("RETR 1")));
    EXPECT_FALSE(peer.sawCommand(QStringLiteral("DELE")));
    EXPECT_EQ(peer.remaining(), 2);
    // The double stuffs every leading dot on the wire ("..." for ".."), so
    // the stored lines are the account's own again.
    const QStringList in = files(s.MailInDir());
    ASSERT_EQ(in.size(), 1) << in.join(' ').toStdString();
    // Filed under the owner's mailbox name, which the mail interface looks up.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^jbox\\$\\d+\\.msg$")).match(in.first()).hasMatch());
    EXPECT_EQ(readFile(s.MailInDir() + in.first()),
              QByteArray("From: a@ext.test\r\nSubject: one\r\n\r\n..\r\n...\r\n.lead\r\nbare\r\nlf\r\n.\r\n"));
    EXPECT_EQ(files(s.MailBoxesDir() + QStringLiteral("jbox")).size(), 1);
    EXPECT_TRUE(logText().contains(QStringLiteral("> PASS ********")));
    EXPECT_FALSE(logText().contains(QStringLiteral("pw1")));
    EXPECT_TRUE(logText().contains(QStringLiteral("Message Collected for john")));
    EXPECT_TRUE(logText().contains(QStringLiteral("- Outside X-TS header lines dropped: 2")));

    // Once the server has nothing the list held, the list empties; with
    // the same listing again nothing is fetched and nothing changes.
    Pop3Double second;
    second.messages = {{QStringLiteral("uid-b"), kFirst}};
    POPRetrieve(box, second, s, log);
    EXPECT_EQ(box.SeenUidls, QStringList{"uid-b"});
    EXPECT_TRUE(box.UidlsChanged);
    EXPECT_FALSE(second.sawCommand(QStringLiteral("RETR")));
    Pop3Double third;
    third.messages = second.messages;
    POPRetrieve(box, third, s, log);
    EXPECT_FALSE(box.UidlsChanged);
    EXPECT_TRUE(third.sawCommand(QStringLiteral("QUIT")));
}

TEST_F(CollectionTest, EmptiedAccountDeletesWhatItFiledAtQuit)
{
    box.RemoveFromServer = true;
    box.SeenUidls = {QStringLiteral("ignored")};
    peer.messages = {{QStringLiteral("a"), kFirst}, {QStringLiteral("b"), kSecond}};
    POPRetrieve(box, peer, s, log);
    EXPECT_EQ(peer.remaining(), 0);
    EXPECT_TRUE(peer.sawCommand(QStringLiteral("DELE 1")));
    EXPECT_TRUE(peer.sawCommand(QStringLiteral("DELE 2")));
    EXPECT_EQ(files(s.MailInDir(), QStringLiteral("john$*.msg")).size(), 2);
    EXPECT_FALSE(box.UidlsChanged);
    EXPECT_TRUE(files(s.MailInDir(), QStringLiteral("*.tmp")).isEmpty());
}

TEST_F(CollectionTest, BrokenMessagesAndRefusalsFileAndDeleteNothing)
{
    const struct {
        const char* name;
        Pop3Double::Fault fault;
        bool remove;
        const char* password;
        bool quit;
    } cases[] = {{"silent, emptied", Pop3Double::Fault::SilentInMessage, true, "pw1", true},
                 {"silent, kept", Pop3Double::Fault::SilentInMessage, false, "pw1", true},
                 {"dropped, emptied", Pop3Double::Fault::DropInMessage, true, "pw1", false},
                 {"dropped, kept", Pop3Double::Fault::DropInMessage, false, "pw1", false},
                 {"wrong password", Pop3Double::Fault::None, true, "nope", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pop3Double p;
        p.fault = c.fault;
        p.password = QLatin1String(c.password);
        p.messages = {{QStringLiteral("a"), kFirst}};
        TPOPMailbox b = box;
        b.RemoveFromServer = c.remove;
        POPRetrieve(b, p, s, log);
        EXPECT_TRUE(files(s.MailInDir()).isEmpty()) << files(s.MailInDir()).join(' ').toStdString();
        EXPECT_EQ(p.remaining(), 1);
        EXPECT_FALSE(p.sawCommand(QStringLiteral("DELE")));
        EXPECT_TRUE(b.SeenUidls.isEmpty());
        EXPECT_EQ(p.sawCommand(QStringLiteral("QUIT")), c.quit);
    }
    EXPECT_TRUE(logText().contains(QStringLiteral("- Timed out waiting for message data")));
    EXPECT_TRUE(logText().contains(QStringLiteral("- Connection to server dropped")));

    // A server that cannot be reached gets no word at all.
    Pop3Double down;
    down.refuseConnect = true;
    POPRetrieve(box, down, s, log);
    EXPECT_TRUE(down.commands.isEmpty());
}

// An error that escapes the TLS worker's session leaves the line naming the
// account and server, with the steps passed, before the frame records it.
TEST_F(CollectionTest, AnEscapingTlsErrorNamesTheMailboxAndServer)
{
    struct BreaksAtClose : Pop3Double {
        void Close() override { throw std::runtime_error("socket gone"); }
    } p;
    p.messages = {{QStringLiteral("a"), kSecond}};
    EXPECT_THROW(SslPOPRetrieve(box, p, s, log), std::runtime_error);
    const qsizetype at = log.Messages.indexOf(QStringLiteral("Error whlle working on mailbox: john@pop.ext.test"));
    ASSERT_GE(at, 0) << logText().toStdString();
    EXPECT_EQ(log.Levels[at], QStringLiteral("general"));
    ASSERT_GT(log.Count(), at + 1);
    EXPECT_EQ(log.Messages[at + 1], QStringLiteral("Debug trace: procedure start, before create mail obj, "
                                                   "after create mail obj, before end session"));
    EXPECT_EQ(log.Levels[at + 1], QStringLiteral("general"));
    // What was filed before the break stays filed.
    EXPECT_EQ(files(s.MailInDir(), QStringLiteral("john$*.msg")).size(), 1);
}

TEST_F(CollectionTest, NamesThatNameNoFileAndTheDomainMailbox)
{
    // A MailIn file's name carries the name the mail input pages, read back
    // up to its first "$": a name with one is no mailbox there.
    const struct {
        const char* owner;
        const char* local;
        int mailIn;
    } cases[] = {{"../evil", "jbox", 0}, {"jo\x01hn", "jbox", 0}, {"john", "../jbox", 1}, {"john", "a/b", 1},
                 {"john", "jbox$x", 1},  {"jo$hn", "a/b", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owner);
        clearMailIn();
        Pop3Double p;
        p.messages = {{QStringLiteral("a"), kSecond}};
        TPOPMailbox b = box;
        b.RemoveFromServer = true;
        b.Owner = QLatin1String(c.owner);
        b.HasLocalMailbox = true;
        b.LocalMailbox = QLatin1String(c.local);
        POPRetrieve(b, p, s, log);
        EXPECT_EQ(files(s.MailInDir()).size(), c.mailIn);
        for (const QString& f : files(s.MailInDir()))
            EXPECT_EQ(f.section(QLatin1Char('$'), 0, 0), QStringLiteral("john"));
        EXPECT_EQ(p.remaining(), 1 - c.mailIn);  // what was not filed stays on the server
        EXPECT_TRUE(files(s.MailBoxesDir() + QStringLiteral("jbox")).isEmpty());
    }
    EXPECT_TRUE(QDir(path(QStringLiteral("Database"))).entryList({QStringLiteral("evil*")}).isEmpty());
    EXPECT_TRUE(logText().contains(QStringLiteral("- Owner names no file: ../evil")));
    EXPECT_TRUE(logText().contains(QStringLiteral("- Local mailbox names no folder: ../jbox")));

    // An owner whose stored key no mailbox may have ("@") still gets its
    // collected mail, filed under the key.
    clearMailIn();
    {
        Pop3Double p;
        p.messages = {{QStringLiteral("a"), kSecond}};
        TPOPMailbox b = box;
        b.RemoveFromServer = true;
        b.Owner = QStringLiteral("jsmith@corp");
        b.HasLocalMailbox = false;
        b.LocalMailbox.clear();
        POPRetrieve(b, p, s, log);
        const QStringList in = files(s.MailInDir());
        ASSERT_EQ(in.size(), 1);
        EXPECT_EQ(in.first().section(QLatin1Char('$'), 0, 0), QStringLiteral("jsmith@corp"));
        EXPECT_EQ(p.remaining(), 0);
    }

    clearMailIn();
    TPOPMailbox domain;
    domain.IsDomainMailbox = true;
    domain.Account = QStringLiteral("catchall");
    domain.Password = box.Password;
    peer.user = QStringLiteral("catchall");
    peer.messages = {{QStringLiteral("a"), kSecond}};
    POPRetrieve(domain, peer, s, log);
    const QStringList in = files(s.MailInDir());
    ASSERT_EQ(in.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^catchall\\$\\d+\\.dpc$")).match(in.first()).hasMatch());
    EXPECT_TRUE(domain.UidlsChanged);
}

// The owner's local mailbox copy that cannot be made (no folder stands at
// its name, a folder even root cannot write into) fails the filing on
// every road: nothing of the message is kept here, and it stays on the
// server (not deleted, its UID not remembered) for the next collection.
// A local mailbox missing only spares its copy.
TEST_F(CollectionTest, ALocalCopyThatCannotBeMadeLeavesTheMessageOnTheServer)
{
    const QString jbox = s.MailBoxesDir() + QStringLiteral("jbox");
    const struct {
        const char* name;
        std::function<std::unique_ptr<ImmutableFile>()> setUp;  // what holds the copy off
        bool filed;
    } ways[] = {
        {"no folder", [&] {
             QDir(jbox).removeRecursively();
             ZlTest::writeFile(jbox, "no folder");
             return std::unique_ptr<ImmutableFile>();
         }, false},
        {"a write that fails", [&] { return std::make_unique<ImmutableFile>(jbox); }, false},
        {"missing", [&] {
             QDir(jbox).removeRecursively();
             return std::unique_ptr<ImmutableFile>();
         }, true},
    };
    for (const auto& w : ways) {
        for (const Road& r : kRoads) {
            SCOPED_TRACE(std::string(w.name) + ", " + r.name);
            clearMailIn();
            QFile::remove(jbox);
            QDir(jbox).removeRecursively();
            FixtureModes::Folder(jbox);
            const auto held = w.setUp();
            if (held && !held->set())
                GTEST_SKIP() << "no chattr here";
            Pop3Double p;
            p.messages = {{QStringLiteral("uid-a"), kSecond}};
            TPOPMailbox b = box;
            b.RemoveFromServer = r.remove;
            b.HasLocalMailbox = true;
            b.LocalMailbox = QStringLiteral("jbox");
            log.Messages.clear();
            collect(r.tls, b, p, log);
            EXPECT_EQ(files(s.MailInDir()).size(), w.filed ? 1 : 0);
            EXPECT_EQ(p.remaining(), r.remove && w.filed ? 0 : 1);
            EXPECT_EQ(b.SeenUidls.contains(QStringLiteral("uid-a")), !r.remove && w.filed);
            EXPECT_EQ(logText().contains(QStringLiteral("- Message not filed: a copy failed")), !w.filed) << logText().toStdString();
            // Said of a message that is here, and only then.
            EXPECT_EQ(logText().contains(QStringLiteral("Message Collected for john")), w.filed && !r.tls);
            if (QFileInfo(jbox).isDir()) {
                EXPECT_TRUE(files(jbox, QStringLiteral("*.msg")).isEmpty());
            }
        }
    }
}

// MailIn loosened after the start, with links planted at the names of the
// coming work files: the download is refused with the folder's line,
// nothing is written through a link, and the message stays on the server.
TEST_F(CollectionTest, AMailInLoosenedTakesNothingThroughALinkPlantedThere)
{
    const QString secret = path(QStringLiteral("secret/"));
    ASSERT_TRUE(FixtureModes::Folder(secret, 0700));
    writeFile(secret + QStringLiteral("keep"), "private");
    ASSERT_EQ(::chmod(QFile::encodeName(secret + QStringLiteral("keep")).constData(), 0600), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(s.MailInDir()).constData(), 0770), 0);
    const qint32 next = MailFiles::NextFileNumber();
    for (qint32 n = next; n <= next + 100; ++n)
        ASSERT_EQ(::symlink(QFile::encodeName(secret + QStringLiteral("keep")).constData(),
                            QFile::encodeName(s.MailInDir() + QString::number(n) + QStringLiteral(".tmp")).constData()),
                  0);
    for (const Road& r : kRoads) {
        SCOPED_TRACE(r.name);
        Pop3Double p;
        p.messages = {{QStringLiteral("uid-a"), kSecond}};
        TPOPMailbox b = box;
        b.RemoveFromServer = r.remove;
        log.Messages.clear();
        collect(r.tls, b, p, log);
        EXPECT_EQ(p.remaining(), 1);
        EXPECT_TRUE(b.SeenUidls.isEmpty());
        EXPECT_TRUE(logText().contains(QStringLiteral("- Message not taken: Folder is writable by its group - not used: ") +
                                       s.MailInDir()))
            << logText().toStdString();
        EXPECT_EQ(readFile(secret + QStringLiteral("keep")), "private");
    }
    EXPECT_EQ(QDir(secret).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"keep"});
}

TEST_F(CollectionTest, StopDuringAKeptCollectionWritesNoListBack)
{
    peer.messages = {{QStringLiteral("a"), kSecond}};
    MailState().StopCollection = true;
    POPRetrieve(box, peer, s, log);
    EXPECT_FALSE(box.UidlsChanged);
    EXPECT_TRUE(peer.commands.isEmpty());
    MailState().StopCollection = false;
}

// A listing past its bounds, of more lines than any mailbox holds, of a
// line longer than a reply line may be or of a unique id longer than RFC
// 1939 allows, on both roads and for both kinds of account: the reading
// stops at the first line past the bound with the failure's line, nothing
// is fetched, deleted or remembered, and a flooding peer is not asked to
// QUIT. A line at the bound is still a mailbox's.
TEST_F(CollectionTest, AFloodingListingFailsTheCollectionAtItsBound)
{
    // The double's flood lines are "2 " and the text.
    const QByteArray longLine(MaxListingLineOctets - 1, 'u');
    const QByteArray longUid(MaxUidChars + 1, 'u');
    const struct {
        const char* name;
        bool tls;
        bool remove;
        QByteArray text;
        qsizetype floodLines;
        const char* failure;
    } cases[] = {
        {"plain, kept, many lines", false, false, "u", MaxListingLines + 10, "- Listing too long - more than 10000000 lines"},
        {"tls, emptied, many lines", true, true, "u", MaxListingLines + 10, "- Listing too long - more than 10000000 lines"},
        {"plain, emptied, a long line", false, true, longLine, 3, "- Listing line too long - more than 512 octets"},
        {"tls, kept, a long line", true, false, longLine, 3, "- Listing line too long - more than 512 octets"},
        {"plain, kept, a long unique id", false, false, longUid, 3, "- Unique id too long - more than 70 characters"},
        {"tls, emptied, a long unique id", true, true, longUid, 3, "- Unique id too long - more than 70 characters"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pop3Double p;
        p.messages = {{QStringLiteral("a"), kSecond}};
        p.floodLines = c.floodLines;
        p.floodText = c.text;
        TPOPMailbox b = box;
        b.RemoveFromServer = c.remove;
        b.SeenUidls = {QStringLiteral("seen-before")};
        TLog l{QStringLiteral("POPin")};
        collect(c.tls, b, p, l);

        const qsizetype at = l.Messages.indexOf(QLatin1String(c.failure) + QStringLiteral(": collection failed"));
        ASSERT_GE(at, 0) << l.Messages.mid(l.Count() - 5).join('\n').toStdString();
        EXPECT_EQ(l.Levels[at], QStringLiteral("general"));
        // The line past the bound is the last one read (the message's own
        // line comes first).
        EXPECT_EQ(p.floodTaken, c.text.size() == 1 ? MaxListingLines : 1);
        EXPECT_FALSE(p.sawCommand(QStringLiteral("RETR")));
        EXPECT_FALSE(p.sawCommand(QStringLiteral("DELE")));
        EXPECT_FALSE(p.sawCommand(QStringLiteral("QUIT")));
        EXPECT_TRUE(files(s.MailInDir()).isEmpty());
        EXPECT_FALSE(b.UidlsChanged);
        EXPECT_EQ(b.SeenUidls, QStringList{"seen-before"});
        EXPECT_EQ(l.Messages.last(), QStringLiteral("> Disconnected From Server"));
    }

    // The longest listing line and unique id RFC 1939 allows are a
    // mailbox's own: the session goes on and takes the message.
    const QString longestUid(MaxUidChars, u'i');
    for (const Road& c : kRoads) {
        SCOPED_TRACE(c.name);
        clearMailIn();
        Pop3Double p;
        p.messages = {{longestUid, kSecond}};
        // A second line, for a message the server then no longer has: on
        // the LIST road of the longest length a line may have, on the UIDL
        // road with the longest unique id.
        p.floodLines = 1;
        p.floodText = !c.tls && c.remove ? QByteArray(MaxListingLineOctets - 2, 'u') : QByteArray(MaxUidChars, 'v');
        TPOPMailbox b = box;
        b.RemoveFromServer = c.remove;
        TLog l{QStringLiteral("POPin")};
        collect(c.tls, b, p, l);
        EXPECT_TRUE(l.Messages.filter(QStringLiteral("collection failed")).isEmpty()) << l.Messages.join('\n').toStdString();
        EXPECT_TRUE(p.sawCommand(QStringLiteral("RETR 1")));
        EXPECT_EQ(files(s.MailInDir(), QStringLiteral("john$*.msg")).size(), 1);
        EXPECT_EQ(p.commands.last(), QStringLiteral("QUIT"));
        EXPECT_EQ(p.remaining(), c.remove ? 0 : 1);
        EXPECT_EQ(b.SeenUidls, c.remove ? QStringList() : QStringList{longestUid});
    }
}

// A listing that ends without its "." is no listing, on both roads and for
// both kinds of account: cut right after its "+OK" or after some of its
// lines, by a dropped line, by a server gone silent (the wait for a line
// runs out) or by the service's stop. Nothing is fetched or deleted, the
// seen list stays as stored and is not written back, the log says what
// happened, and the session ends with QUIT only while the line is up (and
// the plain road is not stopping). The next whole listing then takes only
// what the account holds that was never collected.
TEST_F(CollectionTest, AListingCutShortTakesAndChangesNothing)
{
    using Cut = Pop3Double::Cut;
    const struct {
        const char* name;
        Cut cut;
        qsizetype after;
        const char* why;
    } cuts[] = {{"dropped after its +OK", Cut::Drop, 0, "connection to server dropped"},
                {"dropped after two lines", Cut::Drop, 2, "connection to server dropped"},
                {"silent after its +OK", Cut::Silent, 0, "timed out"},
                {"silent after two lines", Cut::Silent, 2, "timed out"},
                {"stopped after two lines", Cut::Stop, 2, "stopped"}};
    const QStringList seen = {QStringLiteral("uid-1"), QStringLiteral("uid-2"), QStringLiteral("uid-3")};
    QList<Pop3Double::Message> messages;
    for (int i = 1; i <= 4; ++i)
        messages.append({QStringLiteral("uid-%1").arg(i), kSecond});
    for (const Road& r : kRoads) {
        for (const auto& c : cuts) {
            SCOPED_TRACE(std::string(r.name) + ", " + c.name);
            clearMailIn();
            MailState().StopCollection = false;
            Pop3Double p;
            p.messages = messages;
            p.listingCut = c.cut;
            p.cutAfter = c.after;
            TPOPMailbox b = box;
            b.RemoveFromServer = r.remove;
            b.SeenUidls = seen;
            TLog l{QStringLiteral("POPin")};
            collect(r.tls, b, p, l);
            const bool stopped = MailState().StopCollection.load();
            MailState().StopCollection = false;
            EXPECT_EQ(stopped, c.cut == Cut::Stop);

            const QString said = QStringLiteral("- Listing cut short - %1 after %2 lines: collection failed, nothing changed")
                                     .arg(QLatin1String(c.why))
                                     .arg(c.after);
            const qsizetype at = l.Messages.indexOf(said);
            EXPECT_GE(at, 0) << l.Messages.join('\n').toStdString();
            EXPECT_EQ(l.Levels.value(at), QStringLiteral("general"));
            EXPECT_FALSE(p.sawCommand(QStringLiteral("RETR")));
            EXPECT_FALSE(p.sawCommand(QStringLiteral("DELE")));
            EXPECT_TRUE(files(s.MailInDir()).isEmpty()) << files(s.MailInDir()).join(' ').toStdString();
            EXPECT_EQ(p.remaining(), 4);
            EXPECT_EQ(b.SeenUidls, seen);
            EXPECT_FALSE(b.UidlsChanged);
            // A TLS session that has connected runs to its end, the stop aside.
            const bool lineUp = c.cut == Cut::Silent || (c.cut == Cut::Stop && r.tls);
            EXPECT_EQ(p.sawCommand(QStringLiteral("QUIT")), lineUp);
            EXPECT_EQ(l.Messages.last(), QStringLiteral("> Disconnected From Server"));

            Pop3Double whole;
            whole.messages = messages;
            collect(r.tls, b, whole, l);
            EXPECT_EQ(whole.commands.filter(QRegularExpression(QStringLiteral("^RETR "))),
                      r.remove ? QStringList({"RETR 1", "RETR 2", "RETR 3", "RETR 4"}) : QStringList{"RETR 4"});
            EXPECT_EQ(files(s.MailInDir(), QStringLiteral("john$*.msg")).size(), r.remove ? 4 : 1);
            EXPECT_EQ(b.SeenUidls, r.remove ? seen : seen + QStringList{"uid-4"});
            EXPECT_EQ(b.UidlsChanged, !r.remove);
        }
    }
}

// A kept account of 200,000 messages of which 199,990 were collected before
// (the seen list in capitals, with three UIDs the server no longer has), on
// both roads: the session fetches the ten new ones, deletes none and ends
// with QUIT, in seconds; the list then holds what the server holds.
TEST_F(CollectionTest, AKeptMailboxOfAnySizeIsCollected)
{
    constexpr int kMessages = 200000;
    const auto uid = [](int i) { return QStringLiteral("uid-%1").arg(i, 6, 10, QLatin1Char('0')); };
    const auto isNew = [](int i) { return i % 20000 == 7; };
    QList<Pop3Double::Message> messages;
    messages.reserve(kMessages);
    QStringList seen = {QStringLiteral("GONE-1"), QStringLiteral("GONE-2")};
    QStringList newRetr, newUids;
    for (int i = 0; i < kMessages; ++i) {
        messages.append({uid(i), kSecond});
        if (isNew(i)) {
            newRetr << QStringLiteral("RETR %1").arg(i + 1);
            newUids << uid(i);
        } else {
            seen << uid(i).toUpper();
        }
    }
    seen << QStringLiteral("GONE-3");
    ASSERT_EQ(seen.size(), kMessages - 10 + 3);
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "tls" : "plain");
        clearMailIn();
        Pop3Double p;
        p.messages = messages;
        TPOPMailbox b = box;
        b.SeenUidls = seen;
        TLog l{QStringLiteral("POPin")};
        QElapsedTimer took;
        took.start();
        collect(tls, b, p, l);
        // Far above the second or so it takes; comparing every seen UID
        // with every listed one takes minutes.
        EXPECT_LT(took.elapsed(), 60000);
        EXPECT_EQ(p.commands.filter(QRegularExpression(QStringLiteral("^RETR "))), newRetr);
        EXPECT_FALSE(p.sawCommand(QStringLiteral("DELE")));
        EXPECT_EQ(p.commands.last(), QStringLiteral("QUIT"));
        EXPECT_EQ(p.remaining(), kMessages);
        EXPECT_EQ(files(s.MailInDir(), QStringLiteral("john$*.msg")).size(), 10);
        EXPECT_TRUE(b.UidlsChanged);
        ASSERT_EQ(b.SeenUidls.size(), kMessages);
        EXPECT_EQ(b.SeenUidls.first(), uid(0).toUpper());
        EXPECT_TRUE(b.SeenUidls.filter(QStringLiteral("GONE")).isEmpty());
        EXPECT_EQ(b.SeenUidls.mid(kMessages - 10), newUids);
    }
}

// A greeting of half a megabyte and a header line of a flooding size each
// become one log line of a readable length; the session goes on. (A UID
// of such a size is past a listing's bounds.)
TEST_F(CollectionTest, APeersLongLinesAreCutInTheirLogLines)
{
    const QByteArray subject = "Subject: " + QByteArray(100000, 's');
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "tls" : "plain");
        clearMailIn();
        Pop3Double p;
        p.greeting = "+OK " + QByteArray(500000, 'g');
        p.messages = {{QStringLiteral("a"), "From: a@ext.test\r\n" + subject + "\r\n\r\nbody\r\n"}};
        TPOPMailbox b = box;
        TLog l{QStringLiteral("POPin")};
        collect(tls, b, p, l);
        EXPECT_EQ(files(s.MailInDir(), QStringLiteral("john$*.msg")).size(), 1);
        for (const QString& m : std::as_const(l.Messages))
            EXPECT_LE(m.size(), ZlText::TraceCut + 100) << m.left(80).toStdString();
        const QString cutMark = QStringLiteral(" ...(cut, ");
        ASSERT_EQ(l.Messages.filter(QStringLiteral("< +OK gggg")).size(), 1);
        EXPECT_TRUE(l.Messages.filter(QStringLiteral("< +OK gggg")).first().contains(cutMark));
        const QString peers = QStringLiteral("< Subject: ssss");
        ASSERT_EQ(l.Messages.filter(peers).size(), 1);
        EXPECT_TRUE(l.Messages.filter(peers).first().contains(cutMark));
    }
}

// One session fetches at most its bound and says so; the next session
// takes the rest, on both roads and for both kinds of account.
TEST_F(CollectionTest, OneSessionTakesAtMostItsBoundAndTheNextTheRest)
{
    QList<Pop3Double::Message> messages;
    for (int i = 0; i < MaxSessionMessages + 3; ++i)
        messages.append({QStringLiteral("uid-%1").arg(i), kSecond});
    for (const Road& c : kRoads) {
        SCOPED_TRACE(c.name);
        clearMailIn();
        TPOPMailbox b = box;
        b.RemoveFromServer = c.remove;
        const auto session = [&](Pop3Double& p) {
            TLog l{QStringLiteral("POPin")};
            collect(c.tls, b, p, l);
            return l.Messages;
        };
        Pop3Double first;
        first.messages = messages;
        const QStringList said = session(first);
        EXPECT_EQ(first.commands.filter(QRegularExpression(QStringLiteral("^RETR "))).size(), MaxSessionMessages);
        EXPECT_FALSE(first.sawCommand(QStringLiteral("RETR %1").arg(MaxSessionMessages + 1)));
        EXPECT_EQ(said.filter(QStringLiteral("- Session limit of 500 messages reached")).size(), 1);
        if (!c.tls && c.remove) {
            // Of the LIST lines only those the session takes are logged.
            EXPECT_EQ(said.filter(QRegularExpression(QStringLiteral("^< \\d+ \\d+$"))).size(), MaxSessionMessages);
            EXPECT_EQ(said.filter(QStringLiteral("< ... (3 more)")).size(), 1);
        }
        EXPECT_EQ(files(s.MailInDir(), QStringLiteral("john$*.msg")).size(), MaxSessionMessages);
        EXPECT_TRUE(first.sawCommand(QStringLiteral("QUIT")));
        EXPECT_EQ(first.remaining(), c.remove ? 3 : MaxSessionMessages + 3);
        EXPECT_EQ(b.SeenUidls.size(), c.remove ? 0 : MaxSessionMessages);

        Pop3Double next;
        next.messages = first.messages;
        session(next);
        EXPECT_EQ(next.commands.filter(QRegularExpression(QStringLiteral("^RETR "))).size(), 3);
        EXPECT_EQ(files(s.MailInDir(), QStringLiteral("john$*.msg")).size(), MaxSessionMessages + 3);
        EXPECT_EQ(next.remaining(), c.remove ? 0 : MaxSessionMessages + 3);
        EXPECT_EQ(b.SeenUidls.size(), c.remove ? 0 : MaxSessionMessages + 3);
    }
}

TEST_F(CollectionTest, RefusedTokenIsRefreshedOnceAndTheNewOneServesTheNextSession)
{
    if (!TestPki::available() || !PythonPeer::moduleAvailable("ssl"))
        GTEST_SKIP() << "openssl or python3 missing";
    const QString dir = path(QStringLiteral("pki/"));
    FixtureModes::Folder(dir);
    ASSERT_TRUE(TestPki::makeServerCertificate(dir));
    PythonPeer token;
    ASSERT_TRUE(token.start(QStringLiteral("smtp/token_double.py"),
                            {"--cert", dir + "srv.pem", "--key", dir + "srv.key", "--refresh-token", "RT1",
                             "--client-secret", "csecret", "--answer",
                             R"({"access_token":"TOKNEW2","refresh_token":"RT2"})", "--count-file",
                             dir + "count"}));
    s.TLS_CA_File = dir + QStringLiteral("ca.pem");
    s.POP_Collection_Auth_Token = QStringLiteral("TOKOLD1");
    s.POP_Collection_Auth_Refresh_Token = QStringLiteral("RT1");
    s.POP_Collection_Auth_Client_Id = QStringLiteral("client");
    s.POP_Collection_Auth_Client_Secret = QStringLiteral("csecret");
    s.POP_Collection_Auth_Token_Endpoint = QStringLiteral("https://127.0.0.1:%1/token").arg(token.port);
    peer.token = QStringLiteral("TOKNEW2");
    peer.messages = {{QStringLiteral("a"), kSecond}};
    SslPOPRetrieve(box, peer, s, log);
    EXPECT_TRUE(files(s.MailInDir()).isEmpty());
    EXPECT_EQ(peer.commands.filter(QStringLiteral("AUTH XOAUTH2")).size(), 1);
    for (const char* line : {"> Using OAuth authentication", "> Unable to log into mailbox",
                             "> Authentication failed - attempting to refresh OAuth token",
                             "> OAuth token refresh successful"})
        EXPECT_TRUE(logText().contains(QLatin1String(line))) << line << "\n" << logText().toStdString();
    const auto value = [](const char* name) {
        return mdlZLRegistry::QueryValueLM(mdlZLRegistry::ProductKey, QLatin1String(name));
    };
    EXPECT_EQ(value("POP_Collection_Auth_Token"), QStringLiteral("TOKNEW2"));
    EXPECT_EQ(value("POP_Collection_Auth_Refresh_Token"), QStringLiteral("RT2"));

    // The next session logs in with the new token although the snapshot
    // still holds the old one.
    Pop3Double next;
    next.token = QStringLiteral("TOKNEW2");
    next.messages = {{QStringLiteral("a"), kSecond}};
    SslPOPRetrieve(box, next, s, log);
    EXPECT_EQ(files(s.MailInDir(), QStringLiteral("john$*.msg")).size(), 1);
    EXPECT_TRUE(logText().contains(QStringLiteral("> Logged into mailbox")));
    EXPECT_TRUE(logText().contains(QStringLiteral("> Retrieving message with UIDL: a")));
    EXPECT_TRUE(logText().contains(QStringLiteral("> Message retrieved for john")));
    EXPECT_EQ(box.SeenUidls, QStringList{"a"});
    for (const char* secret : {"TOKOLD1", "TOKNEW2", "RT1", "RT2", "csecret"})
        EXPECT_FALSE(logText().contains(QLatin1String(secret))) << secret;
    const QByteArray b64 = QByteArray("auth=Bearer TOKNEW2").toBase64().left(12);
    EXPECT_FALSE(logText().contains(QString::fromLatin1(b64)));
}

// ---- Domain mailbox distribution ------------------------------------------------

namespace {

class DistributionTest : public CollectionTest {
protected:
    void SetUp() override
    {
        CollectionTest::SetUp();
        for (const char* b : {"ann", "bob", "carl", "shared"})
            FixtureModes::Folder(s.MailBoxesDir() + QLatin1String(b));
        writeFile(s.MailBoxesDir() + QStringLiteral("carl/alias"), "shared\r\nignored\r\n");
        FixtureModes::Folder(s.Log_Dir + QStringLiteral("badmsg"));
    }
    void drop(const QByteArray& header)
    {
        writeFile(s.MailInDir() + QStringLiteral("catchall$7388861.dpc"), header + "\r\nbody\r\n");
    }
    // The MailIn users served, sorted.
    QStringList served() const
    {
        QStringList users;
        for (const QString& f : files(s.MailInDir(), QStringLiteral("*.msg")))
            users << f.section(QLatin1Char('$'), 0, 0);
        users.sort();
        return users;
    }
    void clear()
    {
        for (const QString& d : {s.MailInDir(), s.MailBoxesDir() + "ann", s.MailBoxesDir() + "bob",
                                 s.MailBoxesDir() + "shared", s.Log_Dir + "badmsg"})
            for (const QString& f : files(d, QStringLiteral("*.msg")) + files(d, QStringLiteral("*.ml")))
                QFile::remove(d + QLatin1Char('/') + f);
    }
    MailLists lists;
};

}  // namespace

TEST(DomainMailHelpers, UnfoldAndSplit)
{
    QList<QByteArray> lines{"To: a@x,", " b@x", "\tc@x", "Cc: d@x", " "};
    DomainMail::UnfoldHeaders(lines);
    EXPECT_EQ(lines, (QList<QByteArray>{"To: a@x, b@x\tc@x", "Cc: d@x "}));
    const struct {
        const char* value;
        QStringList items;
    } cases[] = {{"a@x, b@x", {"a@x", "b@x"}},
                 {"Smith, Ann <ann@x>", {"Smith", "Ann <ann@x>"}},
                 {"<a,b@x>, c", {"<ab@x>", "c"}},
                 {"a@x,,b@x", {"a@x", "", "b@x"}},
                 {" , ", {""}},
                 {"", {}}};
    for (const auto& c : cases) {
        QStringList out;
        DomainMail::SplitAddressList(QLatin1String(c.value), out);
        EXPECT_EQ(out, c.items) << c.value;
    }
}

TEST_F(DistributionTest, RecipientsOfTheLocalDomainGetTheirCopies)
{
    const struct {
        const char* name;
        QByteArray header;
        QStringList mailIn;
        int annBox, sharedBox;
    } cases[] = {
        {"two local in To, a foreign Cc", "To: ann@example.test, Bob <bob@example.test>\r\nCc: x@ext.test\r\n",
         {"ann", "bob"}, 1, 0},
        {"the same address twice, case aside", "To: ann@example.test\r\nCc: ANN@example.test\r\n", {"ann"}, 1, 0},
        {"once with a display name", "To: ann@example.test\r\nCc: Ann <ann@example.test>\r\n", {"ann", "ann"}, 2, 0},
        {"Resent-To alone", "Subject: x\r\nResent-To: bob@example.test\r\n", {"bob"}, 0, 0},
        {"Apparently-To alone", "Apparently-To: ann@example.test\r\n", {"ann"}, 1, 0},
        {"a comma in the display name", "To: Smith, Ann <ann@example.test>\r\nCc: other@ext.test\r\n", {"ann"}, 1, 0},
        {"an alias sends the mailbox copy on", "To: carl@example.test\r\n", {"carl"}, 0, 1},
        {"no mailbox folder", "To: dora@example.test\r\n", {"dora"}, 0, 0},
        {"folded To", "To: x@ext.test,\r\n ann@example.test\r\n", {"ann"}, 1, 0},
        {"unsafe user parts", "To: ../ann@example.test, a/b@example.test\r\n", {}, 0, 0},
        {"a name its MailIn file would cut at the \"$\"", "To: ann$x@example.test\r\n", {}, 0, 0},
        // A name outside ASCII, in UTF-8 or in the single-byte code page.
        {"a name in UTF-8", "To: \xc5\xa0\xc3\xa1rka@example.test\r\n", {"Šárka"}, 0, 0},
        {"a name in Windows-1252", "To: \x8a\xe1rka@example.test\r\n", {"Šárka"}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        drop(c.header);
        DomainMail::DistributeDomainMail(s, lists, 0);
        EXPECT_EQ(served(), c.mailIn);
        EXPECT_EQ(files(s.MailBoxesDir() + "ann", QStringLiteral("*.msg")).size(), c.annBox);
        EXPECT_EQ(files(s.MailBoxesDir() + "shared", QStringLiteral("*.msg")).size(), c.sharedBox);
        EXPECT_TRUE(files(s.MailBoxesDir() + "carl", QStringLiteral("*.msg")).isEmpty());
        EXPECT_TRUE(files(s.MailInDir(), QStringLiteral("*.dpc")).isEmpty());
        for (const QString& f : files(s.MailInDir(), QStringLiteral("*.msg")))
            EXPECT_EQ(readFile(s.MailInDir() + f), c.header + "\r\nbody\r\n");
    }
}

TEST_F(DistributionTest, NobodyLocalGoesToBadmsg)
{
    while (TLog* earlier = ServerLog::PendingLogs().TakeFirst())
        delete earlier;
    drop("To: x@ext.test\r\nCc: Smith\r\n");
    DomainMail::DistributeDomainMail(s, lists, 0);
    EXPECT_TRUE(served().isEmpty());
    EXPECT_TRUE(files(s.MailInDir()).isEmpty());
    const QStringList bad = files(s.Log_Dir + QStringLiteral("badmsg"));
    ASSERT_EQ(bad.size(), 1);
    EXPECT_TRUE(bad.first().endsWith(QStringLiteral(".ml")));
    TLog* got = ServerLog::PendingLogs().TakeFirst();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->Messages.value(0), QStringLiteral("No recipients found in message ") + bad.first());
    delete got;

}

// A domain mailbox file another account put into MailIn while it was open
// (its own file, one the group may write, a second name of a file it chose)
// is distributed to nobody: it stays with its line, and the collection's
// own file beside it is paged.
TEST_F(DistributionTest, ADomainMailboxFileAnotherAccountCouldHaveWrittenIsDistributedToNobody)
{
    while (TLog* earlier = ServerLog::PendingLogs().TakeFirst())
        delete earlier;
    const QByteArray mail = "To: ann@example.test\r\n\r\nbody\r\n";
    writeFile(path(QStringLiteral("elsewhere/chosen")), mail);
    struct Kind {
        const char* name;
        const char* why;
        std::function<void(const QString& at)> plant;
    };
    const Kind kinds[] = {
        {"open$1.dpc", "is writable by its group",
         [&](const QString& at) {
             writeFile(at, mail);
             ASSERT_EQ(::chmod(QFile::encodeName(at).constData(), 0664), 0);
         }},
        {"foreign$1.dpc", "is not owned by root or the service",
         [&](const QString& at) {
             writeFile(at, mail);
             ASSERT_TRUE(::geteuid() == 0 && ::lchown(QFile::encodeName(at).constData(), 65534, 65534) == 0);
         }},
        {"twice$1.dpc", "has more than one name",
         [&](const QString& at) {
             ASSERT_EQ(::link(QFile::encodeName(path(QStringLiteral("elsewhere/chosen"))).constData(),
                              QFile::encodeName(at).constData()),
                       0);
         }},
    };
    QStringList planted;
    for (const Kind& k : kinds) {
        if (QLatin1String(k.name).startsWith(QLatin1String("foreign")) && ::geteuid() != 0)
            continue;
        k.plant(s.MailInDir() + QLatin1String(k.name));
        planted << QLatin1String(k.name);
    }
    planted.sort();
    // An alias file of that kind sends dora's copy nowhere else.
    const QString dora = s.MailBoxesDir() + QStringLiteral("dora/");
    writeFile(dora + QStringLiteral("alias"), "shared\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(dora + QStringLiteral("alias")).constData(), 0664), 0);
    drop("To: bob@example.test, dora@example.test\r\n");
    DomainMail::DistributeDomainMail(s, lists, 0);
    EXPECT_EQ(served(), (QStringList{QStringLiteral("bob"), QStringLiteral("dora")}));
    EXPECT_TRUE(files(s.MailBoxesDir() + "ann", QStringLiteral("*.msg")).isEmpty());
    EXPECT_TRUE(files(s.MailBoxesDir() + "shared", QStringLiteral("*.msg")).isEmpty());
    EXPECT_EQ(files(dora, QStringLiteral("*.msg")).size(), 1);
    // Each is set aside under its own name after its line: never read,
    // never deleted, never said again.
    EXPECT_TRUE(files(s.MailInDir(), QStringLiteral("*.dpc")).isEmpty());
    QStringList asideNames;
    for (const QString& p : planted)
        asideNames << p + QStringLiteral(".bad");
    EXPECT_EQ(files(s.MailInDir(), QStringLiteral("*.dpc.bad")), asideNames);
    QStringList lines;
    while (TLog* got = ServerLog::PendingLogs().TakeFirst()) {
        lines += got->Messages;
        delete got;
    }
    const QString said = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(QStringLiteral("File is writable by its group - passed over: %1alias (owner ").arg(dora)))
        << said.toStdString();
    for (const Kind& k : kinds) {
        if (planted.contains(QLatin1String(k.name))) {
            EXPECT_TRUE(said.contains(QStringLiteral("File %1 - passed over: %2%3 (owner ")
                                          .arg(QLatin1String(k.why), s.MailInDir(), QLatin1String(k.name))))
                << said.toStdString();
        }
    }
    EXPECT_EQ(readFile(path(QStringLiteral("elsewhere/chosen"))), mail);
}

namespace {

// Every line the distribution handed over since the last call.
QString pendingLines()
{
    QStringList lines;
    while (TLog* got = ServerLog::PendingLogs().TakeFirst()) {
        lines += got->Messages;
        delete got;
    }
    return lines.join(QLatin1Char('\n'));
}

// A fault in a mailbox folder, and its mend: false from make when this
// machine cannot make it.
struct FolderFault {
    const char* name;
    std::function<bool(const QString& folder)> make;
    std::function<void(const QString& folder)> mend;
};

}  // namespace

// An entry that cannot be opened would be tried, and said, at every tick: it
// is set aside after its one line (never sent to badmsg: it may be mail for
// somebody), a kept one with the record of the copies it already made, so
// that nobody is paged twice once a person mends it and gives it back its
// name. Later passes of either kind say nothing of it.
TEST_F(DistributionTest, AnEntryThatCannotBeOpenedIsSetAsideAfterItsLine)
{
    pendingLines();
    const QString name = QStringLiteral("catchall$7388861.dpc");
    const QString dpc = s.MailInDir() + name;
    const QString record = s.MailInDir() + QStringLiteral("catchall$7388861.owed");
    const auto there = [](const QString& f) {
        struct stat st {};
        return ::lstat(QFile::encodeName(f).constData(), &st) == 0;
    };
    const struct {
        const char* what;
        std::function<bool()> make;
        const char* why;
        bool kept;  // a file that owes copies, with its record
    } cases[] = {
        {"a link to nothing", [&] { return QFile::link(path(QStringLiteral("nowhere")), dpc); }, "a link", false},
        {"a named pipe", [&] { return ::mkfifo(QFile::encodeName(dpc).constData(), 0600) == 0; }, "not a plain file",
         false},
        {"a folder", [&] { return QDir().mkdir(dpc); }, "not a plain file", false},
        {"a kept file replaced by a link",
         [&] {
             writeFile(record, "bob@example.test\n");
             return ::chmod(QFile::encodeName(record).constData(), 0600) == 0 &&
                    QFile::link(path(QStringLiteral("nowhere")), dpc);
         },
         "a link", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make());
        for (const DomainMail::Pass pass :
             {DomainMail::Pass::NewFiles, DomainMail::Pass::WithOwedCopies, DomainMail::Pass::NewFiles,
              DomainMail::Pass::WithOwedCopies})
            DomainMail::DistributeDomainMail(s, lists, 0, pass);
        const QString said = pendingLines();
        const QString line = QStringLiteral("- Domain mailbox file not readable (") + QLatin1String(c.why) +
                             QStringLiteral("), set aside as ") + name + QStringLiteral(".bad") +
                             (c.kept ? QStringLiteral(" with its record as catchall$7388861.owed.bad") : QString()) +
                             QStringLiteral(": ") + name;
        EXPECT_EQ(said, line);
        EXPECT_FALSE(there(dpc));
        EXPECT_FALSE(there(record));
        EXPECT_TRUE(there(dpc + QStringLiteral(".bad")));
        EXPECT_TRUE(served().isEmpty());
        EXPECT_TRUE(files(s.Log_Dir + QStringLiteral("badmsg")).isEmpty());
        if (c.kept) {
            EXPECT_EQ(readFile(record + QStringLiteral(".bad")), "bob@example.test\n");
        }
        QFile::remove(record + QStringLiteral(".bad"));
        if (!QFile::remove(dpc + QStringLiteral(".bad"))) {
            ASSERT_TRUE(QDir().rmdir(dpc + QStringLiteral(".bad")));
        }
    }
}

// Owed copies are tried again at the first tick, then once a minute and
// after every collection round, so a domain mailbox that is not collected
// (its collection switched off) still gets them made.
TEST(DomainMailOwedPace, AMinuteOfTicksOrACollectionRound)
{
    using DomainMail::Pass;
    DomainMail::OwedPace pace;
    const struct {
        qint64 at;
        bool collection;
        Pass pass;
    } steps[] = {
        {1000, false, Pass::WithOwedCopies}, {4000, false, Pass::NewFiles},  {60999, false, Pass::NewFiles},
        {61000, false, Pass::WithOwedCopies}, {64000, false, Pass::NewFiles}, {70000, true, Pass::WithOwedCopies},
        {73000, false, Pass::NewFiles},      {129999, false, Pass::NewFiles}, {130000, false, Pass::WithOwedCopies},
    };
    for (const auto& step : steps)
        EXPECT_EQ(step.collection ? pace.AfterCollection(step.at) : pace.Tick(step.at), step.pass) << step.at;
}

// The domain mailbox's files and the delivery's work files have one header
// reader: the same lines by descriptor and by path, whatever their ends.
TEST(MailHeaderBlock, OneReaderForEveryMailFile)
{
    const struct {
        const char* what;
        QByteArray bytes;
        QList<QByteArray> lines;
    } cases[] = {
        {"CR LF", "To: a@x\r\nCc: b@x\r\n\r\nbody\r\n", {"To: a@x", "Cc: b@x"}},
        {"LF alone", "To: a@x\n\nFrom: not a header\n", {"To: a@x"}},
        {"a folded line stays two", "To: a@x,\r\n b@x\r\n\r\n", {"To: a@x,", " b@x"}},
        {"no body", "To: a@x\r\nSubject: s", {"To: a@x", "Subject: s"}},
        {"empty", "", {}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("mail.pro"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(c.bytes), c.bytes.size());
        out.close();
        EXPECT_EQ(SmtpDelivery::ReadHeaderBlock(c.bytes), c.lines);
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(MailFiles::HeaderBlock(fd), c.lines);
        ::close(fd);
    }
}

// The collection has deleted the domain mailbox's message on the remote
// account, so a copy the distribution cannot make for one recipient (its
// folder refused, unwritable or full) must not lose it: the others are paged
// at once, the file stays (with a record of what it owes), passes while the
// fault lasts add nothing, and the first pass after the mend pages that
// recipient once. A tick's pass leaves such a file to the collection's.
TEST_F(DistributionTest, ACopyThatFailsIsOwedUntilTheFaultIsMendedAndMadeOnce)
{
    std::optional<ImmutableFile> frozen;
    std::optional<SmallFileSystem> small;
    const FolderFault faults[] = {
        {"a folder open to its group",
         [](const QString& f) { return ::chmod(QFile::encodeName(f).constData(), 0770) == 0; },
         [](const QString& f) { ::chmod(QFile::encodeName(f).constData(), 0755); }},
        {"a folder nobody may write into",
         [&](const QString& f) {
             frozen.emplace(f);
             return frozen->set();
         },
         [&](const QString&) { frozen.reset(); }},
        {"a full file system",
         [&](const QString& f) {
             small.emplace(f);
             return small->mounted() && small->fill();
         },
         [&](const QString&) { small->empty(); }},
    };
    const struct {
        const char* name;
        const char* owed;    // the recipient whose copy fails
        const char* folder;  // the mailbox folder at fault
    } whose[] = {{"its own mailbox", "carol", "carol"}, {"its alias target", "carl", "shared"}};
    FixtureModes::Folder(s.MailBoxesDir() + QStringLiteral("carol"));
    for (const FolderFault& fault : faults) {
        for (const auto& w : whose) {
            SCOPED_TRACE(std::string(fault.name) + ", " + w.name);
            clear();
            for (const char* b : {"carol", "shared"})
                for (const QString& f : files(s.MailBoxesDir() + QLatin1String(b), QStringLiteral("*.msg")))
                    QFile::remove(s.MailBoxesDir() + QLatin1String(b) + QLatin1Char('/') + f);
            pendingLines();
            const QString folder = s.MailBoxesDir() + QLatin1String(w.folder);
            if (!fault.make(folder)) {
                fault.mend(folder);
                std::cout << "[ SKIPPED  ] " << fault.name << ": this machine cannot make it\n";
                continue;
            }
            const QString owed = QLatin1String(w.owed);
            drop("To: ann@example.test, Bob <bob@example.test>\r\nCc: " + owed.toLatin1() + "@example.test\r\n");
            DomainMail::DistributeDomainMail(s, lists, 0, DomainMail::Pass::NewFiles);
            EXPECT_EQ(served(), (QStringList{"ann", "bob"}));
            EXPECT_EQ(files(s.MailBoxesDir() + "ann", QStringLiteral("*.msg")).size(), 1);
            EXPECT_EQ(files(s.MailBoxesDir() + "bob", QStringLiteral("*.msg")).size(), 1);
            EXPECT_TRUE(files(folder, QStringLiteral("*.msg")).isEmpty());
            EXPECT_EQ(files(s.MailInDir(), QStringLiteral("*.dpc")).size(), 1);
            QString said = pendingLines();
            for (const char* who : {"ann", "bob"})
                EXPECT_EQ(said.count(QStringLiteral("Message Collected for ") + QLatin1String(who)), 1) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("Message Collected for ") + owed)) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("- Message for ") + owed + QStringLiteral(" not filed in ") + folder +
                                      QLatin1Char('/')))
                << said.toStdString();

            // While the fault lasts: a tick takes no owed file, a
            // collection's pass makes nothing new.
            DomainMail::DistributeDomainMail(s, lists, 0, DomainMail::Pass::NewFiles);
            EXPECT_TRUE(pendingLines().isEmpty());
            DomainMail::DistributeDomainMail(s, lists, 0, DomainMail::Pass::WithOwedCopies);
            EXPECT_EQ(served(), (QStringList{"ann", "bob"}));
            EXPECT_FALSE(pendingLines().contains(QStringLiteral("Message Collected for ")));

            fault.mend(folder);
            DomainMail::DistributeDomainMail(s, lists, 0, DomainMail::Pass::WithOwedCopies);
            EXPECT_EQ(served(), (QStringList{"ann", "bob", owed}));
            EXPECT_EQ(files(folder, QStringLiteral("*.msg")).size(), 1);
            EXPECT_EQ(files(s.MailBoxesDir() + "ann", QStringLiteral("*.msg")).size(), 1);
            said = pendingLines();
            EXPECT_EQ(said, QStringLiteral("Message Collected for ") + owed);
            EXPECT_EQ(files(s.MailInDir()).filter(QRegularExpression(QStringLiteral("\\.(dpc|owed)$"))), QStringList());
            DomainMail::DistributeDomainMail(s, lists, 0, DomainMail::Pass::WithOwedCopies);
            EXPECT_EQ(served(), (QStringList{"ann", "bob", owed}));
            small.reset();
        }
    }
}

// A message for nobody local whose bad-message folder is refused waits as
// well; and a record that is not the service's own is trusted for nothing:
// its file stays, and nobody is paged by it.
TEST_F(DistributionTest, ARefusedBadmsgWaitsAndARecordOfAnotherIsNotTrusted)
{
    pendingLines();
    const QString bad = s.Log_Dir + QStringLiteral("badmsg");
    ASSERT_EQ(::chmod(QFile::encodeName(bad).constData(), 0770), 0);
    drop("To: x@ext.test\r\n");
    DomainMail::DistributeDomainMail(s, lists, 0, DomainMail::Pass::NewFiles);
    EXPECT_TRUE(files(bad).isEmpty());
    EXPECT_EQ(files(s.MailInDir(), QStringLiteral("*.dpc")).size(), 1);
    EXPECT_TRUE(pendingLines().contains(QStringLiteral("Folder is writable by its group - not used: ") + bad + QLatin1Char('/')));
    ASSERT_EQ(::chmod(QFile::encodeName(bad).constData(), 0755), 0);
    DomainMail::DistributeDomainMail(s, lists, 0, DomainMail::Pass::WithOwedCopies);
    EXPECT_EQ(files(bad, QStringLiteral("*.ml")).size(), 1);
    EXPECT_TRUE(files(s.MailInDir()).isEmpty());
    pendingLines();

    // A record its group may write says nothing of what the file owes.
    drop("To: ann@example.test, bob@example.test\r\n");
    const QString record = s.MailInDir() + QStringLiteral("catchall$7388861.owed");
    writeFile(record, "");
    ASSERT_EQ(::chmod(QFile::encodeName(record).constData(), 0664), 0);
    DomainMail::DistributeDomainMail(s, lists, 0, DomainMail::Pass::WithOwedCopies);
    EXPECT_TRUE(served().isEmpty());
    EXPECT_EQ(files(s.MailInDir(), QStringLiteral("*.dpc")).size(), 1);
    EXPECT_TRUE(pendingLines().contains(
        QStringLiteral("- Domain mailbox record is not the service's own, file kept: catchall$7388861.owed")));
}
