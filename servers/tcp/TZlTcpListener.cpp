#include "servers/tcp/TZlTcpListener.h"

#include "servers/common/ServerLog.h"
#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"

#include <QThread>

#include <chrono>

namespace {

QDateTime& lastActivity()
{
    static thread_local QDateTime t;
    return t;
}

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

thread_local TZlTcpListener::Session* TZlTcpListener::current_ = nullptr;

TZlTcpListener::TZlTcpListener()
    : TSocketListener({QStringLiteral("TCP"), QString(),
                       QStringLiteral("Too Many Active TCP Sessions. Please Try Again Later"),
                       QStringLiteral("ZLTCPListener.DoExecute: "), QStringLiteral("ZlTcpListener.DoDisconnect: "), true})
{
}

void TZlTcpListener::BeginSession(TcpConnection& connection)
{
    lastActivity() = QDateTime::currentDateTime();
    auto session = std::make_unique<Session>();
    session->connection = &connection;
    session->lastHeardMs = steadyMs();
    current_ = session.get();
    std::lock_guard l(sessionsLock_);
    sessions_.push_back(std::move(session));
}

void TZlTcpListener::EndSession(TcpConnection& connection)
{
    (void)connection;
    Session* own = current_;
    if (!own)
        return;
    current_ = nullptr;
    std::unique_ptr<Session> gone;
    {
        std::lock_guard l(sessionsLock_);
        for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
            if (it->get() == own) {
                gone = std::move(*it);
                sessions_.erase(it);
                break;
            }
    }
    if (gone && gone->closedForRoom.load()) {
        // The newcomer holds this connection's slot now.
        ForgoSlot();
        LogGeneral(QStringLiteral("- Disconnecting to make room for a new connection: no activity for ") +
                   QString::number(gone->silentMs / 1000) + QStringLiteral(" seconds"));
    }
}

bool TZlTcpListener::MakeRoom()
{
    std::lock_guard l(sessionsLock_);
    const qint64 now = steadyMs();
    Session* longest = nullptr;
    qint64 most = -1;
    for (const auto& session : sessions_) {
        if (session->closedForRoom.load())
            continue;  // already going for another newcomer
        const qint64 silent = now - session->lastHeardMs.load();
        if (silent > most) {
            most = silent;
            longest = session.get();
        }
    }
    // Connections that all spoke lately are busy ones: the newcomer is refused.
    if (!longest || most < qint64(RoomSilenceMs.load()))
        return false;
    longest->silentMs = most;
    longest->closedForRoom = true;
    longest->connection->Interrupt();
    return true;
}

void TZlTcpListener::OnClosed(TcpClosedError::Kind kind, const QString& text)
{
    const Session* own = current_;
    if (own && own->closedForRoom.load())
        return;  // our own close, told at the session's end
    switch (kind) {
    case TcpClosedError::Kind::ClosedGracefully:
        LogConnectionEvent(QStringLiteral("- Client closed the connection gracefully"));
        break;
    case TcpClosedError::Kind::ClosedSocket:
        LogConnectionEvent(QStringLiteral("- Client closed the socket unexpectedly"));
        break;
    case TcpClosedError::Kind::SocketError:
        LogConnectionEvent(QStringLiteral("Warning: ") + text);
        break;
    }
}

void TZlTcpListener::respond(TcpConnection& c, const TcpRecordSettings& s, const QString& text)
{
    if (text.isEmpty())
        return;
    if (s.ResponseDelay > 0)
        QThread::msleep(ulong(s.ResponseDelay));
    c.Write(Cp1252::fromUnicode(text));
    LogDetail(QStringLiteral("> ") + text);
}

void TZlTcpListener::RunTurn(TcpConnection& c)
{
    const auto settings = Settings.Get();
    const TcpRecordSettings& s = *settings;
    const TcpConnection::LineResult r =
        c.ReadRecord(Cp1252::fromUnicode(s.EndOfRecordDelimiter), s.EndOfRecordTimeout, 16384);
    if ((r.ok() || !r.partial.isEmpty()) && current_)
        current_->lastHeardMs = steadyMs();
    if (r.status == TcpConnection::ReadStatus::TooLong)
        throw ListenerFault(QStringLiteral("Record longer than 16384 characters"));
    if (r.status == TcpConnection::ReadStatus::Closed) {
        // What came before the close is a record all the same.
        if (!r.partial.isEmpty())
            handleRecord(c, s, Cp1252::decodeOutside(r.partial));
        throw TcpClosedError(TcpClosedError::Kind::ClosedGracefully, "closed");
    }
    if (r.ok()) {
        lastActivity() = QDateTime::currentDateTime();
        const QString record = Cp1252::decodeOutside(r.line);
        LogDetail(QStringLiteral("< ") + ZlText::CutForLog(record, ZlText::TraceCut) + s.EndOfRecordDelimiter);
        LogDetail(QStringLiteral("- end of record found"));
        handleRecord(c, s, record);
        return;
    }
    QString record = Cp1252::decodeOutside(r.partial);
    if (!record.isEmpty()) {
        LogDetail(QStringLiteral("- timed out"));
        LogDetail(QStringLiteral("< ") + ZlText::CutForLog(record, ZlText::TraceCut));
        if (s.RejectOnTimeout) {
            respond(c, s, s.RejectResponse);
            record.clear();
        }
    }
    const bool idle = s.InactivityTimeout != 0 &&
                      lastActivity().secsTo(QDateTime::currentDateTime()) > qint64(s.InactivityTimeout);
    if (!record.isEmpty())
        handleRecord(c, s, record);
    if (idle) {
        LogDetail(QStringLiteral("- Disconnecting due to no activity for ") + QString::number(s.InactivityTimeout) +
                  QStringLiteral(" seconds"));
        HandOverLog();
        c.Disconnect();
        return;
    }
    HandOverLog();
}

void TZlTcpListener::handleRecord(TcpConnection& c, const TcpRecordSettings& s, const QString& record)
{
    if (record.isEmpty()) {
        respond(c, s, s.AcceptResponse);  // an empty record is answered, never filed
        HandOverLog();
        return;
    }
    RecordFile::Job job;
    job.settings = &s;
    job.record = record;
    job.peerIp = c.PeerIp();
    job.timeText = RecordFile::ClockText();
    try {
        RecordFile::FileRecord(job, UniqueNumber, IncGood);
    } catch (const ListenerFault&) {
        // Nothing was filed: the caller hears the reject text, not the accept.
        respond(c, s, s.RejectResponse);
        throw;
    }
    // The accept text goes out once the record is taken (its file exists).
    respond(c, s, s.AcceptResponse);
    HandOverLog();
}
