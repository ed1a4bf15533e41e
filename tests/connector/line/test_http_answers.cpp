// How HttpClient reads an answer, against a scripted loopback peer that
// writes each answer's bytes after the request came whole: bodies framed by
// length, chunks or close, interim answers skipped, and hostile answers (a
// header block over its bound or without end, endless chunk sizes, a body
// cut short, a trickle) ending within the answer's deadline with no answer
// rather than a wrong one.
#include "connector/line/HttpClient.h"

#include "support/ZlTest.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// What the peer writes: once first, then repeat again and again (each time
// the last write has drained, or every everyMs) until limit bytes in all,
// then closes when close says so.
struct Script {
    QByteArray once;
    // When empty, the peer writes once and is done; everyMs and limit then play no part.
    QByteArray repeat = {};
    // At 0 the next block follows when the socket has drained, so the peer writes as fast as the
    // client reads. Above 0 a timer writes one block per tick, drained or not.
    int everyMs = 0;
    // The bytes of once count too. The check comes before a write, so the total can pass the limit
    // by less than one repeat.
    qint64 limit = 0;
    // False leaves the connection open, so the client has to find the answer's end from its
    // framing and can't lean on the close.
    bool close = true;
};

// Lives in the test's thread, so its slots run only while that thread handles events, which in
// these tests happens inside the client's Send.
class ScriptedHttpPeer {
public:
    explicit ScriptedHttpPeer(const Script& script) : script_(script)
    {
        // Port 0 lets the system pick a free port; url() reads the chosen one back, so a peer
        // can't collide with another.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection())
                serve(s);
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/page").arg(server_.serverPort())); }
    QByteArray head;  // the last request head

private:
    void serve(QTcpSocket* s)
    {
        // Shared pointers, because serve() returns long before the lambdas run; the state goes
        // when the connection's last lambda does.
        auto buffer = std::make_shared<QByteArray>();
        auto written = std::make_shared<qint64>(0);
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer, written] {
            *buffer += s->readAll();
            // The blank line sets off the answer, however many reads the head took to arrive. Body
            // bytes after it are not waited for.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            // A property that was never set reads as false. Once set, later bytes on this
            // connection grow the buffer but get no second answer.
            if (end < 0 || s->property("answered").toBool())
                return;
            s->setProperty("answered", true);
            head = buffer->left(end);
            s->write(script_.once);
            *written = script_.once.size();
            if (script_.repeat.isEmpty()) {
                if (script_.close)
                    s->disconnectFromHost();
                return;
            }
            // Runs once per timer tick or per bytesWritten, and writes at most one repeat per
            // call.
            auto more = [this, s, written] {
                if (*written >= script_.limit) {
                    if (script_.close)
                        s->disconnectFromHost();
                    return;
                }
                // bytesWritten also fires when part of a block has gone out; asking for an empty
                // queue keeps blocks from piling up in memory. The state check ends the writing
                // once the client has hung up.
                if (s->state() == QAbstractSocket::ConnectedState && (script_.everyMs || s->bytesToWrite() == 0)) {
                    s->write(script_.repeat);
                    *written += script_.repeat.size();
                }
            };
            if (script_.everyMs) {
                // A child of the socket, so the ticking stops when the socket is deleted.
                auto* timer = new QTimer(s);
                QObject::connect(timer, &QTimer::timeout, s, more);
                timer->start(script_.everyMs);
            } else {
                QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
                // With an empty once nothing has been written and no bytesWritten would come, so
                // this call starts the chain.
                more();
            }
        });
    }
    Script script_;
    // Declared last and so destroyed first: the accepted sockets are its children and go with it,
    // while script_ and head, which their lambdas use, still exist.
    QTcpServer server_;
};

// Adds whole header lines until the size is reached, so the result runs over by less than one
// line. For 63 * 1024 = 64512 it gives 64526 bytes, which with the status line and the case's
// other headers stays under 65536.
QByteArray padHeaders(qsizetype bytes)
{
    QByteArray out;
    for (int n = 0; out.size() < bytes; ++n)
        out += "X-Pad-" + QByteArray::number(n) + ": " + QByteArray(100, 'p') + "\r\n";
    return out;
}

class HttpAnswers : public ZlTest {};

TEST_F(HttpAnswers, EachFramingAndEachHostileAnswer)
{
    // Has no blank line yet, so a case can add headers; chunked below ends its header block, so a
    // case adds chunk bytes straight away.
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* name;
        Script script;
        int status;  // 0: no answer
        QByteArray body;
        bool cut = false;
        // Empty demands an empty error from the client as well.
        QString error = {};   // a part of the error text ("" none)
        QString header = {};  // a line headerText holds
    };
    // Cases ending in "{}, 0, 0, false" keep the connection open, so length, chunks or status must
    // end the answer. In "chunks cut short" the size 10 is hex: 16 bytes promised, 3 sent. "12abc"
    // must be refused, not read as 12. The 20 << 20 limits let the peer send 20 MiB, far past the
    // client's bounds, so the client has to stop first. The last case is the one that still counts
    // as an answer when cut: status 200, exactly BodyLimit bytes and bodyCut set.
    const QList<Case> cases = {
        {"length-framed body on a kept connection", {ok + "Content-Length: 5\r\nContent-Type: text/plain\r\n\r\nhello", {}, 0, 0, false},
         200, "hello", false, "", "Content-Type: text/plain"},
        {"chunks with extensions and a trailer",
         {chunked + "5;x=1\r\nhello\r\n6\r\n world\r\n0\r\nX-Trailer: 1\r\n\r\n", {}, 0, 0, false}, 200, "hello world"},
        {"body to the close", {"HTTP/1.0 200 OK\r\nServer: old\r\n\r\nuntil close"}, 200, "until close"},
        {"bare line feeds", {"HTTP/1.1 202 Accepted\nContent-Length: 2\n\nok", {}, 0, 0, false}, 202, "ok"},
        {"an interim answer first", {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", {}, 0, 0, false},
         201, "ok"},
        {"no body after 204", {"HTTP/1.1 204 No Content\r\nX-A: 1\r\n\r\n", {}, 0, 0, false}, 204, ""},
        {"a folded header line", {ok + "X-Fold: one\r\n two\r\nContent-Length: 1\r\n\r\nx"}, 200, "x", false, "",
         "X-Fold: one two"},
        {"headers just under the bound", {ok + padHeaders(63 * 1024) + "X-Last: here\r\nContent-Length: 1\r\n\r\nx"}, 200,
         "x", false, "", "X-Last: here"},
        {"redirects stay answers", {"HTTP/1.1 302 Found\r\nLocation: http://elsewhere.invalid/\r\nContent-Length: 0\r\n\r\n"},
         302, ""},
        {"70 KB of headers", {ok + padHeaders(70 * 1024) + "Content-Length: 1\r\n\r\nx"}, 0, "", false, "65536"},
        {"a header block without end", {ok, "X-Endless: " + QByteArray(1000, 'e') + "\r\n", 0, 20 << 20}, 0, "", false,
         "65536"},
        {"one header line without end", {ok + "X-Long: ", QByteArray(4096, 'l'), 0, 20 << 20}, 0, "", false, "65536"},
        {"chunk sizes without end", {chunked, QByteArray(4096, '1'), 0, 20 << 20}, 0, "", false, "chunk"},
        {"a chunk size past any length", {chunked + "fffffffffffffffffffffff\r\nx"}, 0, "", false, "chunk"},
        {"a chunk size that is no number", {chunked + "zz\r\nx\r\n0\r\n\r\n"}, 0, "", false, "chunk"},
        {"a body cut short", {ok + "Content-Length: 100\r\n\r\nabc"}, 0, "", false, "closed"},
        {"chunks cut short", {chunked + "10\r\nabc"}, 0, "", false, "closed"},
        {"a length that is no number", {ok + "Content-Length: 12abc\r\n\r\nx"}, 0, "", false, "Content-Length"},
        {"no HTTP at all", {"SSH-2.0-OpenSSH_9.2\r\n\r\n"}, 0, "", false, "status"},
        {"nothing at all", {""}, 0, "", false, "closed"},
        {"endless chunks past the body limit",
         {chunked, "10000\r\n" + QByteArray(0x10000, 'b') + "\r\n", 0, 20 << 20}, 200,
         QByteArray(HttpClient::BodyLimit, 'b'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpPeer peer(c.script);
        HttpClient client;
        // Longer than the 8000 ms allowed below, so a case that ended through the time-out would
        // fail on its duration.
        client.TimeoutSeconds = 10;
        QElapsedTimer t;
        t.start();
        const HttpResponse r = client.Send("GET", peer.url(), {});
        // None of these waits for a deadline: each ends as its bytes say.
        EXPECT_LT(t.elapsed(), 8000);
        EXPECT_EQ(r.status, c.status) << r.error.toStdString();
        EXPECT_EQ(r.bodyCut, c.cut);
        // Without an answer the body is not compared; status and error carry the verdict.
        if (c.status != 0) {
            EXPECT_EQ(r.body.toLatin1(), c.body);
        }
        EXPECT_TRUE(c.error.isEmpty() ? r.error.isEmpty() : r.error.contains(c.error)) << r.error.toStdString();
        if (!c.header.isEmpty()) {
            // The list's contains() compares whole lines, so the folded header must stand there
            // joined, as "X-Fold: one two".
            EXPECT_TRUE(r.headerText.split("\r\n").contains(c.header)) << r.headerText.left(300).toStdString();
        }
    }
}

TEST_F(HttpAnswers, ATrickleEndsAtTheWholeAnswersDeadline)
{
    // A byte every 300 ms keeps the line from falling silent (the silence
    // of 2 s leaves a loaded machine's late timer more than a second); the
    // whole answer still has twice the time-out.
    const QList<Script> trickles = {
        {"", "H", 300, 1 << 20},
        {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "b", 300, 1 << 20},
    };
    // The first trickle never completes a status line; the second has good headers but would need
    // 100000 × 0.3 s for its body. Both must end the same way.
    for (const Script& s : trickles) {
        ScriptedHttpPeer peer(s);
        HttpClient client;
        client.TimeoutSeconds = 2;
        QElapsedTimer t;
        t.start();
        const HttpResponse r = client.Send("GET", peer.url(), {});
        // Twice 2 s is 4 s, less 100 ms for timer rounding. An end near 2 s would mean that the
        // silence time-out had struck although bytes kept coming.
        EXPECT_GE(t.elapsed(), 3900);
        EXPECT_LT(t.elapsed(), 10000);
        EXPECT_EQ(r.status, 0);
        // The text names TimeoutSeconds as set, not the doubled time the call really took.
        EXPECT_EQ(r.error, "No answer within 2 seconds");
    }
}

TEST_F(HttpAnswers, TheRequestAsItGoesOut)
{
    ScriptedHttpPeer peer({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", {}, 0, 0, false});
    HttpClient client;
    client.Username = QStringLiteral("gw");
    client.Password = QStringLiteral("pw");
    // X-Both is also given with the request below; the request's value has to replace this one,
    // not join it.
    client.PersistentHeaders = {{"X-Persist", "p"}, {"X-Both", "old"}};
    QUrl url = peer.url();
    // The %20 must reach the server still encoded; a decoded blank would split the request line.
    url.setQuery(QStringLiteral("a=1&b=%20"));
    const HttpResponse r = client.Send("POST", url, {{"Content-Type", "text/plain"}, {"X-Both", "new"}}, "body!");
    ASSERT_EQ(r.status, 200) << r.error.toStdString();
    // Splitting at the line feed leaves a carriage return on each line: the first comparison
    // includes it, the others trim it.
    const QList<QByteArray> lines = peer.head.split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], "POST /page?a=1&b=%20 HTTP/1.1\r");
    QStringList names;
    for (const QByteArray& l : lines.mid(1))
        names << QString::fromLatin1(l.trimmed());
    EXPECT_TRUE(names.contains(QString("Host: 127.0.0.1:%1").arg(url.port())));
    EXPECT_TRUE(names.contains("Authorization: Basic " + QByteArray("gw:pw").toBase64()));
    EXPECT_TRUE(names.contains("X-Persist: p"));
    EXPECT_TRUE(names.contains("X-Both: new"));
    EXPECT_FALSE(names.contains("X-Both: old"));
    // The test sets no such header; the client has to count the 5 bytes of "body!" itself.
    EXPECT_TRUE(names.contains("Content-Length: 5"));
    EXPECT_TRUE(names.contains("Content-Type: text/plain"));
    EXPECT_FALSE(peer.head.contains("Cookie"));
}

}  // namespace
