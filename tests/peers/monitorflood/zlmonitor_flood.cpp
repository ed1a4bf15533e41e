// zlmonitor_flood <port> <count> <seed>: sends count datagrams to 127.0.0.1
// port, drawn by seed from the faults a monitor line can have. A line is
// "<module>|<yyyy-MM-dd HH:mm:ss>|<kind>|<text>" and a carriage return, one
// a datagram; the flood breaks each part of that: random bytes (NUL and
// 0x80-0xFF included), runs of CR, two, three and five fields, datagrams of
// 65,507 bytes with and without the CR, names the monitor does not watch
// ("zlsched", "ZLConnector17", "SNPP9") and 60,000-character "general" lines
// for every window's module. Every text it makes holds "FLOOD", so a test can
// tell its rows from the family's. Dated 2000-01-01. Prints the count sent.
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThread>
#include <QUdpSocket>

#include <cstdio>

namespace {

const char* const kWatched[] = {"Zephlink",      "ZLSched",       "ZLGAscii",      "ZLGMail",      "ZLGWeb",
                                "ZLGTap",        "ZLGSerial",     "ZLGUI",         "ZLConnector1", "ZLConnector2",
                                "ZLConnector3",  "ZLConnector16", "SNPP",          "TCP4",         "TAPIP8"};
const char* const kUnknown[] = {"zlsched", "ZLConnector17", "SNPP9"};
const char* const kKinds[] = {"general", "good", "bad", "running", "stopped", "pending", "General", "other"};

QByteArray Line(const QByteArray& module, const QByteArray& kind, const QByteArray& text, bool cr = true)
{
    QByteArray d = module + "|2000-01-01 00:00:00|" + kind + "|FLOOD " + text;
    return cr ? d + '\r' : d;
}

QByteArray RandomBytes(QRandomGenerator& r, int n)
{
    QByteArray b(n, '\0');
    for (char& c : b)
        c = char(r.bounded(256));
    return b + "FLOOD";
}

QByteArray Datagram(QRandomGenerator& r)
{
    switch (r.bounded(10)) {
    case 0:
        return RandomBytes(r, 1 + r.bounded(600));
    case 1: {  // NUL and the upper half inside a well-formed line
        QByteArray t = "x";
        t += '\0';
        for (int i = 0; i < 40; ++i)
            t += char(0x80 + r.bounded(128));
        return Line(kWatched[r.bounded(15)], kKinds[r.bounded(8)], t);
    }
    case 2:
        return QByteArray(1 + r.bounded(50), '\r');
    case 3: {  // two, three or five fields
        static const char* const wrong[] = {"ZLSched|FLOOD\r", "ZLSched|d|FLOOD\r", "ZLSched|d|good|FLOOD|five\r"};
        return wrong[r.bounded(3)];
    }
    case 4: {
        QByteArray big = Line("ZLSched", "general", QByteArray(65507, 'x'), false).left(65506);
        return r.bounded(2) ? big + '\r' : big.left(65507);
    }
    case 5:
        return Line(kUnknown[r.bounded(3)], kKinds[r.bounded(8)], "Program Halted");
    case 6:
        return Line(kWatched[r.bounded(15)], "general", QByteArray(60000 - 6, 'x'));
    case 7:
        return Line(kWatched[r.bounded(15)], kKinds[r.bounded(8)], "Module Started", r.bounded(2));
    case 8:
        return Line("ZLConnector" + QByteArray::number(1 + r.bounded(16)), "bad", "");
    default:
        return Line(kWatched[r.bounded(15)], kKinds[r.bounded(8)], QByteArray::number(r.generate()));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: zlmonitor_flood <port> <count> <seed>\n");
        return 2;
    }
    const quint16 port = quint16(QByteArray(argv[1]).toUInt());
    const int count = QByteArray(argv[2]).toInt();
    QRandomGenerator r(QByteArray(argv[3]).toUInt());
    QUdpSocket socket;
    int sent = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray d = Datagram(r);
        // A full send buffer says "later", not "never": try again.
        for (int tries = 0; tries < 100 && socket.writeDatagram(d, QHostAddress::LocalHost, port) < 0; ++tries)
            QThread::usleep(200);
        ++sent;
        // Bursts, not one unbroken stream: the loopback queue is finite.
        if (i % 500 == 499)
            QThread::usleep(2000);
    }
    std::printf("%d\n", sent);
    return 0;
}
