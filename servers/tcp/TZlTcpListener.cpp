#include "servers/tcp/TZlTcpListener.h"

#include "servers/common/ServerLog.h"
#include "shared/text/Cp1252.h"

#include <QThread>

namespace {

QDateTime& lastActivity()
{
    static thread_local QDateTime t;
    return t;
}

// Since the connection last sent anything at all.
QElapsedTimer& lastHeard()
{
    static thread_local QElapsedTimer t;
    return t;
}

}  // namespace

TZlTcpListener::TZlTcpListener()
    : TSocketListener({QStringLiteral("TCP"), QString(),
                       QStringLiteral("Too Many Active TCP Sessions. Please Try Again Later"),
                       QStringLiteral("ZLTCPListener.DoExecute: "), QStringLiteral("ZlTcpListener.DoDisconnect: "), true})
{
}

void TZlTcpListener::BeginSession(TcpConnection& connection)
{
    (void)connection;
    lastActivity() = QDateTime::currentDateTime();
    lastHeard().start();
}

void TZlTcpListener::OnClosed(TcpClosedError::Kind kind, const QString& text)
{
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
    // With no inactivity limit of its own, a connection is still not left to
    // hold its slot in silence for longer than the server's connection time-out.
    const bool watchSilence = s.InactivityTimeout == 0;
    const int silenceLimit = SilenceLimitMs.load();
    const int idleMs = watchSilence ? int(qMax<qint64>(0, silenceLimit - lastHeard().elapsed())) : -1;
    const TcpConnection::LineResult r =
        c.ReadRecord(Cp1252::fromUnicode(s.EndOfRecordDelimiter), s.EndOfRecordTimeout, 16384, idleMs);
    if (r.ok() || !r.partial.isEmpty())
        lastHeard().restart();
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
        LogDetail(QStringLiteral("< ") + record + s.EndOfRecordDelimiter);
        LogDetail(QStringLiteral("- end of record found"));
        handleRecord(c, s, record);
        return;
    }
    QString record = Cp1252::decodeOutside(r.partial);
    if (!record.isEmpty()) {
        LogDetail(QStringLiteral("- timed out"));
        LogDetail(QStringLiteral("< ") + record);
        if (s.RejectOnTimeout) {
            respond(c, s, s.RejectResponse);
            record.clear();
        }
    }
    const bool idle = s.InactivityTimeout != 0 &&
                      lastActivity().secsTo(QDateTime::currentDateTime()) > qint64(s.InactivityTimeout);
    const bool silent = watchSilence && lastHeard().elapsed() >= silenceLimit;
    if (!record.isEmpty())
        handleRecord(c, s, record);
    if (idle || silent) {
        LogDetail(QStringLiteral("- Disconnecting due to no activity for ") +
                  QString::number(idle ? s.InactivityTimeout : silenceLimit / 1000) + QStringLiteral(" seconds"));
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
