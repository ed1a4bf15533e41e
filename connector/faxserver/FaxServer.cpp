/*
 * Runs the control side of a line-based fax protocol over one TCP socket. Command writes a line
 * and Reply gathers bytes in pending_ until a line closes the answer; what follows that line stays
 * there for the next Reply. Connect has to come first, because it opens the socket and sets the
 * deadline to which WaitMs cuts the later waits. OpenDataConnection adds a second socket for a
 * transfer while the control socket stays open. Waits go through waitFor, which the sockets'
 * signals wake.
 */
#include "connector/faxserver/FaxServer.h"

#include "shared/log/ZlError.h"
#include "shared/net/mdlZLCommonNet.h"
#include "shared/process/DataWait.h"
#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"

#include <QRegularExpression>

#include <algorithm>
#include <cctype>

namespace {

const char* const kSource = "FaxServer";

// What the socket keeps of a server's unread sending: past it the rest waits
// in the system, so a flood cannot grow the connector.
constexpr qint64 kSocketReadBuffer = 64 * 1024;

qint64 nowMs() { return WaitClock::Real().nowMs(); }

}  // namespace

bool FaxServer::FinalLine(const QByteArray& line)
{
    // "220 ready" and a bare "220" end an answer, "220-Welcome" does not. The size test guards the
    // at() calls, and the casts are needed because isdigit is undefined for a negative char.
    return line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line.at(0))) &&
           std::isdigit(static_cast<unsigned char>(line.at(1))) &&
           std::isdigit(static_cast<unsigned char>(line.at(2))) && (line.size() == 3 || line.at(3) != '-');
}

quint16 FaxServer::PassivePort(const QString& answer)
{
    static const QRegularExpression numbers(QStringLiteral("(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3})"));
    const QRegularExpressionMatch m = numbers.match(answer);
    if (!m.hasMatch())
        return 0;
    // The last two numbers are the port's high and low byte: "(10,0,0,5,195,80)" gives 195 * 256 +
    // 80 = 50000. The pattern admits up to 999, so each is checked to fit a byte.
    const uint high = m.captured(5).toUInt(), low = m.captured(6).toUInt();
    if (high > 255 || low > 255)
        return 0;
    return quint16(high * 256 + low);
}

FaxServer::FaxServer() : UserName(mdlZLCommon::GetUserName()) {}
// No QUIT is sent here; the socket merely closes with its object. Call Disconnect to end a session
// in order.
FaxServer::~FaxServer() = default;

// Each object copies these values into Limits when it is constructed, so a change reaches only
// objects made afterwards.
FaxServer::Waits& FaxServer::DefaultWaits()
{
    static Waits waits;
    return waits;
}

qint64 FaxServer::WaitMs() const
{
    // With 10 seconds left and a 30-second answer limit the wait is 10 seconds; past the deadline
    // it is 0, not negative.
    if (deadlineMs_ == 0)
        return Limits.AnswerMs;
    return std::clamp<qint64>(deadlineMs_ - nowMs(), 0, Limits.AnswerMs);
}

bool FaxServer::SplitServerName(const QString& serverName, QString& host, quint16& port)
{
    const QString name = serverName.trimmed();
    port = DefaultPort;
    QString portText;
    // "[::1]:4560" gives host "::1" and port 4560, while "[::1]" keeps the default port. Anything
    // but a colon after the bracket is refused.
    if (name.startsWith(QLatin1Char('['))) {
        const qsizetype close = name.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        host = name.mid(1, close - 1);
        const QString rest = name.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            portText = rest.mid(1);
        }
    } else if (name.count(QLatin1Char(':')) == 1) {
        host = name.section(QLatin1Char(':'), 0, 0);
        portText = name.section(QLatin1Char(':'), 1);
    } else {
        host = name;  // a bare IPv6 address has no port
    }
    // "fax:" leaves the port text empty and so keeps the default port; "fax:0" and "fax:70000" are
    // refused.
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint p = portText.toUInt(&ok);
        if (!ok || p < 1 || p > 65535)
            return false;
        port = quint16(p);
    }
    return !host.isEmpty();
}

void FaxServer::unavailable(const QString& why)
{
    // The socket goes before the throw, so Connected is false for whoever catches the error.
    if (socket_)
        socket_->abort();
    socket_.reset();
    throw ZlError(Unavailable,
                  QStringLiteral("The fax server ") + host_ + QStringLiteral(" is unavailable: ") + ZlText::CutForLog(why),
                  QLatin1String(kSource));
}

bool FaxServer::waitFor(const std::function<bool()>& done, qint64 ms)
{
    // The connector's one wait: its events run, the socket wakes it, and a
    // socket that has gone can bring nothing more.
    DataWait::For(WaitClock::Real(), ms, [&] {
        return done() || !socket_ || socket_->state() == QAbstractSocket::UnconnectedState;
    }, DataWait::ProgramStopping);
    // Asked again after the wait, since that also ends on a timeout or a lost socket; only the
    // condition itself counts as success.
    return done();
}

bool FaxServer::Connected() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }

void FaxServer::Connect(const QString& serverName)
{
    Disconnect();
    quint16 port = DefaultPort;
    // Set before the split, which leaves it untouched for a name such as "[::1" without its
    // closing bracket, so the error can still show what was given.
    host_ = serverName.trimmed();
    if (!SplitServerName(serverName, host_, port))
        unavailable(QStringLiteral("no server name"));
    pending_.clear();
    // The submission's time runs from here: the connection and every answer
    // of the session count against it.
    deadlineMs_ = nowMs() + Limits.SubmissionMs;
    socket_ = std::make_unique<QTcpSocket>();
    socket_->setReadBufferSize(kSocketReadBuffer);
    QObject::connect(socket_.get(), &QIODevice::readyRead, [] { DataWait::Wake(); });
    QObject::connect(socket_.get(), &QAbstractSocket::stateChanged, [] { DataWait::Wake(); });
    socket_->connectToHost(host_, port);
    // A socket that simply ran out of time has recorded no error and still holds
    // UnknownSocketError, hence the separate "no answer".
    if (!waitFor([this] { return socket_->state() == QAbstractSocket::ConnectedState; }, WaitMs()))
        unavailable(socket_->error() == QAbstractSocket::UnknownSocketError ? QStringLiteral("no answer")
                                                                           : socket_->errorString());
    QString text;
    if (Reply(&text) != 220)
        unavailable(text.isEmpty() ? QStringLiteral("no greeting") : text);
    const qint32 login = Command(QStringLiteral("USER ") + UserName, &text);
    // A server that wants a password has none of ours: the session cannot
    // be opened (hosts.hfaxd decides who may submit).
    if (login != 230)
        unavailable(text.isEmpty() ? QStringLiteral("login not answered") : text);
}

void FaxServer::Disconnect()
{
    if (Connected()) {
        socket_->write("QUIT\r\n");
        socket_->flush();
        // A fixed two seconds instead of WaitMs, which would be 0 once the submission's deadline
        // has passed. The answer to QUIT is awaited but not examined.
        waitFor([this] { return pending_.contains('\n') || socket_->bytesAvailable() > 0; }, 2000);
        socket_->disconnectFromHost();
        waitFor([this] { return socket_->state() == QAbstractSocket::UnconnectedState; }, 2000);
    }
    if (socket_)
        socket_->abort();
    socket_.reset();
    pending_.clear();
    deadlineMs_ = 0;
}

qint32 FaxServer::Reply(QString* text)
{
    if (text)
        text->clear();
    if (socket_ && socket_->bytesToWrite() > 0)
        socket_->flush();
    qint32 code = -1;
    bool done = false;
    bool tooLong = false;
    QString last;
    // One line end CR LF more than the line bound.
    const qsizetype longest = AnswerLineLimit + 2;
    // Returns true when there is nothing more to wait for, either a final line or one over the
    // bound, and false to be called again when more data arrives. Continuation lines are dropped,
    // so only the last line's code and text are kept.
    auto take = [&]() {
        for (;;) {
            qsizetype end;
            while (!done && (end = pending_.indexOf('\n')) >= 0) {
                if (end + 1 > longest)
                    return tooLong = true;
                const QByteArray line = pending_.left(end + 1).trimmed();
                pending_.remove(0, end + 1);
                if (FinalLine(line)) {
                    code = line.left(3).toInt();
                    last = Cp1252::decodeOutside(line);
                    done = true;
                }
            }
            if (done)
                return true;
            if (pending_.size() >= longest)
                return tooLong = true;
            // Never more than the rest of one line: what the server sends
            // past the bound is not read at all.
            if (!socket_ || socket_->bytesAvailable() <= 0)
                return false;
            pending_ += socket_->read(longest - pending_.size());
        }
    };
    waitFor(take, WaitMs());
    QString ended;
    if (tooLong)
        ended = QStringLiteral("an answer line longer than %1 bytes: ").arg(AnswerLineLimit) +
                Cp1252::decodeOutside(pending_.left(longest));
    else if (!done && deadlineMs_ != 0 && nowMs() >= deadlineMs_)
        ended = QStringLiteral("no answer within the submission's limit of %1 seconds")
                    .arg(double(Limits.SubmissionMs) / 1000.0);
    if (!ended.isEmpty()) {
        // Nothing more of this session can be trusted to answer in turn.
        if (socket_)
            socket_->abort();
        // With the socket gone, the next Command raises Unavailable instead of taking a late
        // answer for its own.
        socket_.reset();
        pending_.clear();
        code = -1;
        last = ended;
    }
    if (text)
        *text = last;
    return code;
}

qint32 FaxServer::Command(const QString& line, QString* text)
{
    // A line break would make the server see a second command. The check precedes the one for the
    // connection, so such a line raises error 5 even on a closed session.
    if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
        throw ZlError(5, QStringLiteral("Invalid procedure call or argument"), QLatin1String(kSource));
    if (!Connected())
        throw ZlError(Unavailable, QStringLiteral("The fax server connection is closed"), QLatin1String(kSource));
    socket_->write(Cp1252::fromUnicode(line) + "\r\n");
    return Reply(text);
}

std::unique_ptr<QTcpSocket> FaxServer::OpenDataConnection(const QString& passiveAnswer)
{
    const quint16 port = PassivePort(passiveAnswer);
    if (port == 0 || !Connected())
        return nullptr;
    // Held by unique_ptr, so each early return below closes the socket.
    auto data = std::make_unique<QTcpSocket>();
    QObject::connect(data.get(), &QAbstractSocket::stateChanged, [] { DataWait::Wake(); });
    QObject::connect(data.get(), &QIODevice::bytesWritten, [] { DataWait::Wake(); });
    // The address the answer names could send our document anywhere: the
    // data goes to the server this session is connected to.
    data->connectToHost(socket_->peerAddress(), quint16(port));
    QTcpSocket* d = data.get();
    // A refused connection falls back to UnconnectedState, which ends the wait early; the state is
    // therefore tested once more before the socket is handed out.
    if (!waitFor([d] { return d->state() == QAbstractSocket::ConnectedState ||
                              d->state() == QAbstractSocket::UnconnectedState; },
                 WaitMs()) ||
        d->state() != QAbstractSocket::ConnectedState)
        return nullptr;
    return data;
}
