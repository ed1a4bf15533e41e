// An HTTP answer as the connector's client reads it: a loopback peer sends
// the input's bytes as its whole answer to a GET and closes. The client
// hands back within its deadline, never more than its body limit, and the
// answer's body and any text judged by the response kit's rules decode.
// The answer reader comes to the same answer whether the bytes come at once
// or split at any point.
#include "FuzzInput.h"

#include "connector/line/HttpAnswerReader.h"
#include "connector/line/HttpClient.h"
#include "support/ports/TestPorts.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

namespace {

void readInPieces(const QByteArray& answer)
{
    HttpAnswerReader whole(false, 4096);
    whole.feed(answer);
    whole.closed();
    const qsizetype cut = answer.isEmpty() ? 0 : qsizetype(quint8(answer[0])) % (answer.size() + 1);
    HttpAnswerReader split(false, 4096);
    split.feed(answer.left(cut));
    for (qsizetype at = cut; at < answer.size(); ++at)
        split.feed(answer.mid(at, 1));
    split.closed();
    ZL_FUZZ_CHECK(whole.done() == split.done() && whole.failed() == split.failed());
    ZL_FUZZ_CHECK(whole.status == split.status && whole.body == split.body && whole.bodyCut == split.bodyCut);
    ZL_FUZZ_CHECK(whole.body.size() <= 4096);
    ZL_FUZZ_CHECK(whole.done() != whole.failed());
}

// The answer the peer gives to the request of the input being run.
QByteArray& Answer()
{
    static QByteArray answer;
    return answer;
}

// The loopback peer, one for the whole run on a port below the kernel's
// ephemeral range: a listener made afresh for every input would take a new
// ephemeral port each time, and each conversation's end leaves its port in
// TIME_WAIT, so a long run or a busy machine would find none free. Null,
// said once, when no port at all can be had: the machine's state is no
// finding of the input.
QTcpServer* Peer()
{
    static QTcpServer* peer = [] {
        auto* server = new QTcpServer;
        const quint16 port = ZlTestPorts::FreePort();
        if (!(port != 0 && server->listen(QHostAddress::LocalHost, port)) && !server->listen(QHostAddress::LocalHost, 0)) {
            std::fprintf(stderr, "fuzz_http_answer: no loopback port to listen on: %s\n",
                         server->errorString().toLocal8Bit().constData());
            delete server;
            return static_cast<QTcpServer*>(nullptr);
        }
        QObject::connect(server, &QTcpServer::newConnection, server, [server] {
            while (QTcpSocket* s = server->nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                    // The request is read whole first: an answer before it
                    // would be a reset, not an answer.
                    if (!s->readAll().isEmpty() && !s->property("answered").toBool()) {
                        s->setProperty("answered", true);
                        s->write(Answer());
                        s->disconnectFromHost();
                    }
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        return server;
    }();
    return peer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    readInPieces(answer);
    QTcpServer* peer = Peer();
    if (!peer)
        return 0;
    Answer() = answer;
    HttpClient client;
    client.TimeoutSeconds = 2;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/page").arg(peer->serverPort()));
    const HttpResponse r = client.Send("GET", url, {});
    ZL_FUZZ_CHECK(r.body.size() <= HttpClient::BodyLimit);
    HttpClient::decodeBody(answer, answer.left(64));
    return 0;
}
