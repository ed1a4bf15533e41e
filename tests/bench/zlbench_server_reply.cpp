// The reply reader against a hostile peer: a reply of LF-only continuation
// lines at the reader's bounds (as many lines, of 1 KB each, as a reply may
// have) and one of 4 MB (refused at the bounds), read
// through ServerReply from a loopback peer served here, beside a plain read
// of the same bytes in the same run (take what comes until the final line
// is in). Prints both times and the ratio plain / reader.
//
//   build/bench/zlbench_server_reply
#include "connector/line/TcpControl.h"
#include "connector/mail/ServerReply.h"
#include "shared/process/ProcessContext.h"
#include "support/ScriptedLineServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

bool connectTo(TcpControl& tcp, quint16 port)
{
    tcp.RemoteHost = QStringLiteral("127.0.0.1");
    tcp.RemotePort = port;
    tcp.Connect();
    return waitFor([&] { return tcp.State() == 7; }, 5000);
}

// Seconds the reader takes for the reply; its result in code.
double timeReader(const QByteArray& reply, qint32& code)
{
    ScriptedLineServer server;
    server.greeting = reply;
    TcpControl tcp;
    if (!connectTo(tcp, server.port()))
        return -1;
    QElapsedTimer t;
    t.start();
    code = ServerReply::GetTCPResponse(tcp, 300);
    return t.nsecsElapsed() / 1e9;
}

// Seconds a plain read takes to see the same reply's final line (or, for a
// reply past the bounds, its first MaxReplyLength characters).
double timePlain(const QByteArray& reply, qsizetype upTo)
{
    ScriptedLineServer server;
    server.greeting = reply;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    QElapsedTimer t;
    t.start();
    QByteArray got;
    while (got.size() < upTo && t.elapsed() < 300000) {
        spinEvents(1);
        got += socket.readAll();
    }
    return t.nsecsElapsed() / 1e9;
}

// The code the reader gave.
qint32 leg(const char* name, const QByteArray& line, qsizetype lines)
{
    const QByteArray reply = line.repeated(lines) + "250 done\n";
    qint32 code = 0;
    const double reader = timeReader(reply, code);
    const double plain = timePlain(reply, qMin<qsizetype>(reply.size(), ServerReply::MaxReplyLength));
    std::printf("%-28s %9lld bytes  reader %7.3f s (code %d)  plain read %7.3f s  ratio %5.2f\n", name,
                static_cast<long long>(reply.size()), reader, code, plain, reader > 0 ? plain / reader : 0.0);
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ctx().log_to_disk = false;
    ctx().log_level = 1;
    // The reply at the bounds is read whole; the one past them is refused.
    const bool read = leg("at the bounds", "250-" + QByteArray(1000, 'x') + "\n", ServerReply::MaxReplyLines - 1) == 250;
    const bool refused = leg("4 MB (past the bounds)", "250-x\n", 4 * 1000 * 1000 / 6) != 250;
    if (!read || !refused)
        std::printf("THE READER %s\n", read ? "TOOK THE REPLY PAST THE BOUNDS" : "DID NOT READ THE REPLY AT THE BOUNDS");
    return read && refused ? 0 : 1;
}
