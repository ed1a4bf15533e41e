#include "servers/tcp/TZlTcpListener.h"

#include "servers/common/RecordText.h"
#include "servers/common/ServerLog.h"
#include "shared/notices/InputHandOver.h"
#include "shared/text/Cp1252.h"

#include <QThread>

namespace {

constexpr int kFilterCut = 15398;

QDateTime& lastActivity()
{
    static thread_local QDateTime t;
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
    const TcpConnection::LineResult r =
        c.ReadRecord(Cp1252::fromUnicode(s.EndOfRecordDelimiter), s.EndOfRecordTimeout);
    if (r.status == TcpConnection::ReadStatus::TooLong)
        throw ListenerFault(QStringLiteral("Record longer than 16384 characters"));
    if (r.status == TcpConnection::ReadStatus::Closed) {
        // What came before the close is a record all the same.
        if (!r.partial.isEmpty())
            handleRecord(c, s, Cp1252::decodeOutside(r.partial), false);
        throw TcpClosedError(TcpClosedError::Kind::ClosedGracefully, "closed");
    }
    if (r.ok()) {
        lastActivity() = QDateTime::currentDateTime();
        const QString record = Cp1252::decodeOutside(r.line);
        LogDetail(QStringLiteral("< ") + record + s.EndOfRecordDelimiter);
        LogDetail(QStringLiteral("- end of record found"));
        handleRecord(c, s, record, true);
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
    if (!record.isEmpty())
        handleRecord(c, s, record, false);
    if (idle) {
        LogDetail(QStringLiteral("- Disconnecting due to no activity for ") + QString::number(s.InactivityTimeout) +
                  QStringLiteral(" seconds"));
        HandOverLog();
        c.Disconnect();
        return;
    }
    HandOverLog();
}

void TZlTcpListener::handleRecord(TcpConnection& c, const TcpRecordSettings& s, const QString& record, bool delimited)
{
    const QString general = QStringLiteral("general");
    const QString shown = record + (delimited ? s.EndOfRecordDelimiter : QString());
    if (record.isEmpty()) {
        respond(c, s, s.AcceptResponse);  // an empty record is answered, never filed
        HandOverLog();
        return;
    }
    if (!RecordText::PassesRequired(record + s.EndOfRecordDelimiter, s.RequiredTextList, s.RequiredTextOperator)) {
        respond(c, s, s.AcceptResponse);
        LogGeneral(QStringLiteral("- Record Not Accepted, required text missing: ") + shown);
        HandOverLog();
        return;
    }
    QString content;
    if (!s.StaticRecipient.isEmpty())
        content += s.StaticRecipient + QStringLiteral("\r\n");
    if (!s.StaticSender.isEmpty())
        content += s.StaticSender + QStringLiteral("\r\n");
    else if (s.SenderIsIp)
        content += c.PeerIp() + QStringLiteral("\r\n");
    content += (s.StripNonAscii ? RecordText::StripNonAsciiText(record) : record) + s.EndOfRecordDelimiter;
    const QString name = s.Common.OutputFolder + s.InstanceTag + QLatin1Char('-') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz")) +
                         QString::number(UniqueNumber.IncAndGet());
    if (!s.Filter.Filter.isEmpty())
        content = ServerFilter::RunFilter(*ServerLog::CurrentLog(), ConnectionNumber(), s.Filter,
                                          name + QStringLiteral(".tmp"), content, kFilterCut);
    if (content.isEmpty()) {
        respond(c, s, s.AcceptResponse);
        HandOverLog();
        return;
    }
    InputHandOver::DropFileFault fault;
    if (!InputHandOver::WriteDropFileText(name + QStringLiteral(".asc"), content, QStringLiteral(".tmp"), &fault)) {
        // Nothing was filed: the caller hears the reject text, not the accept.
        respond(c, s, s.RejectResponse);
        throw ListenerFault(QStringLiteral("Unable to write drop file ") + name + QStringLiteral(".asc: ") + fault.text);
    }
    if (IncGood)
        IncGood();
    // The accept text goes out once the file exists.
    respond(c, s, s.AcceptResponse);
    LogGeneral(QStringLiteral("- Record Accepted: ") + shown);
    HandOverLog();
}
