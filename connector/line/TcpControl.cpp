#include "connector/line/TcpControl.h"

#include "connector/line/AtCommandSecrets.h"

#include "shared/text/Cp1252.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/DataWait.h"
#include "shared/process/ProcessContext.h"

#include <QHostInfo>

namespace {

void logDetail(const QString& text) { mdlZLErrorLogging::LogEvent("detail", "monitor/disk", "general", text); }

// The debug line of a send. Its printable form is only made when the log
// level keeps debug lines: a dropped line still goes through the log call
// (which lets pending events run), but its text is never read.
void logSent(const QString& text, bool mask)
{
    QString line;
    if (mask)
        line = QStringLiteral("Sent: (CENSORED)");
    else if (ctx().log_level >= 3)
        line = "Sent:" + TcpControl::PrintableForm(AtCommandSecrets::Hide(text));
    mdlZLErrorLogging::LogEvent("debug", "monitor/disk", "general", line);
}

// What the peek text copies of it: more than any reply a reader looks for
// in it, and little enough that copying it at every arrival costs nothing.
constexpr qint64 kPeekLength = 64 * 1024;

}  // namespace

TcpControl::TcpControl(QObject* parent) : QObject(parent), socket_(this), udp_(this)
{
    socket_.setReadBufferSize(ReadBufferLimit);
    connect(&socket_, &QIODevice::readyRead, this, &TcpControl::DataArrival);
    // Every change a reply reader or a connect wait looks for ends its idle.
    connect(&socket_, &QIODevice::readyRead, this, [] { DataWait::Wake(); });
    connect(&socket_, &QAbstractSocket::stateChanged, this, [] { DataWait::Wake(); });
    connect(&socket_, &QAbstractSocket::errorOccurred, this, [] { DataWait::Wake(); });
    connect(&socket_, &QSslSocket::encrypted, this, [] { DataWait::Wake(); });
    // The peer's close is remembered so the state reads "Peer Closing
    // Connection" until we close ourselves, as the dialogues' logs expect.
    connect(&socket_, &QAbstractSocket::disconnected, this, [this] { peerClosed_ = true; });
    // The dialogues are command and answer: a command sent in two writes
    // (a text and its end line) must not wait for the peer's delayed
    // acknowledgement of the first.
    connect(&socket_, &QAbstractSocket::connected, this,
            [this] { socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    connect(&socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError)
            peerClosed_ = true;
        else if (socket_.state() != QAbstractSocket::ConnectedState)
            failed_ = true;
    });
}

const QStringList& TcpControl::SocketStateNames()
{
    static const QStringList names{"Closed",        "Open",       "Listening", "Connection Pending",
                                   "Resolving Host", "Host Resolved", "Connecting", "Connected",
                                   "Peer Closing Connection", "Error"};
    return names;
}

int TcpControl::State() const
{
    switch (socket_.state()) {
    case QAbstractSocket::HostLookupState:
        return 4;
    case QAbstractSocket::ConnectingState:
        return 6;
    case QAbstractSocket::ConnectedState:
        return 7;
    case QAbstractSocket::BoundState:
        return 1;
    case QAbstractSocket::ListeningState:
        return 2;
    case QAbstractSocket::ClosingState:
        return 8;
    case QAbstractSocket::UnconnectedState:
        break;
    }
    if (peerClosed_)
        return 8;
    if (failed_)
        return 9;
    return 0;
}

QString TcpControl::StateName() const { return SocketStateNames().value(State()); }

void TcpControl::Connect()
{
    Close();
    PeekText.clear();
    socket_.connectToHost(RemoteHost, RemotePort);
}

void TcpControl::ConnectEncrypted()
{
    Close();
    PeekText.clear();
    socket_.connectToHostEncrypted(RemoteHost, RemotePort);
}

void TcpControl::Close()
{
    socket_.abort();
    udp_.abort();
    udpAddress_.clear();
    peerClosed_ = false;
    failed_ = false;
}

bool TcpControl::WaitConnected(const WaitClock& clock, qint64 ms, const std::function<bool()>& stopping)
{
    // A refused or unreachable host fails at once: waiting out the time-out
    // would only hold every row of the carrier for it.
    DataWait::For(clock, ms, [this] { return State() == 7 || State() == 9 || State() == 0; }, stopping);
    return State() == 7;
}

QString TcpControl::GetData()
{
    if (socket_.bytesAvailable() <= 0)
        return QString();
    return Cp1252::toUnicode(socket_.readAll());
}

void TcpControl::DataArrival()
{
    // A copy, not a read: the reply readers take the data themselves, and
    // this copy is what they fall back on once the peer has gone.
    PeekText = Cp1252::toUnicode(socket_.peek(qMin(socket_.bytesAvailable(), kPeekLength)));
}

bool TcpControl::SendTCPData(const QString& text, bool discardPending, bool mask)
{
    PeekText.clear();
    if (State() != 7) {
        logDetail("Unable to send, connection lost");
        return false;
    }
    if (discardPending && socket_.bytesAvailable() > 0)
        socket_.readAll();
    if (!text.isEmpty() && socket_.write(Cp1252::fromUnicode(text)) < 0) {
        logDetail("Unable to send to host");
        return false;
    }
    if (text.isEmpty())
        return true;
    socket_.flush();
    logSent(text, mask);
    return true;
}

QString TcpControl::PrintableForm(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u >= 32) {
            out += c;
            continue;
        }
        switch (u) {
        case 2: out += "<STX>"; break;
        case 3: out += "<ETX>"; break;
        case 4: out += "<EOT>"; break;
        case 6: out += "<ACK>"; break;
        case 10: out += "<LF>"; break;
        case 13: out += "<CR>"; break;
        case 21: out += "<NAK>"; break;
        case 23: out += "<ETB>"; break;
        case 26: out += "<SUB>"; break;
        case 27: out += "<ESC>"; break;
        case 30: out += "<RS>"; break;
        case 31: out += "<US>"; break;
        default: out += "<" + QString::number(u) + ">"; break;
        }
    }
    return out;
}

bool TcpControl::OpenUdp()
{
    udpAddress_.clear();
    if (!udpAddress_.setAddress(RemoteHost)) {
        const QHostInfo info = QHostInfo::fromName(RemoteHost);
        for (const QHostAddress& a : info.addresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol || udpAddress_.isNull())
                udpAddress_ = a;
    }
    return !udpAddress_.isNull();
}

bool TcpControl::SendUDPData(const QByteArray& data, bool mask)
{
    if (udpAddress_.isNull() || udp_.writeDatagram(data, udpAddress_, RemotePort) != data.size()) {
        logDetail("Unable to send to host");
        return false;
    }
    logSent(mask ? QString() : Cp1252::toUnicode(data), mask);
    return true;
}
