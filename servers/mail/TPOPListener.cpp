/*
 * Runs one PopSession for each connection and keeps it in t_conn from step to step. DoConnect
 * makes the log and the session and greets or refuses, DoExecute feeds the session lines until the
 * link or the service ends, and DoDisconnect releases the session, then the log, then the place in
 * the count. What a session leaves in Out goes through send; the Writer lets it write to the
 * connection directly.
 */
#include "servers/mail/TPOPListener.h"

#include "servers/common/ServerLog.h"
#include "servers/mail/MailFiles.h"
#include "servers/mail/MailServerState.h"
#include "servers/mail/MailSettings.h"
#include "servers/mail/PopSession.h"

#include <QThread>

#include <memory>

namespace {

struct PopConnectionState {
    std::unique_ptr<PopSession> session;
    // Set only after IncIfBelow succeeded, so that a refused connection is not taken off a count
    // it never entered.
    bool admitted = false;
};
thread_local PopConnectionState t_conn;

void send(TcpConnection& c, const PopSession::Out& out)
{
    if (out.delayMs > 0)
        c.Pause(out.delayMs);
    c.WriteLines(out.lines);
    if (out.close)
        c.Disconnect();
}

}  // namespace

void TPOPListener::DoConnect(TcpConnection& c)
{
    t_conn = PopConnectionState();
    ServerLog::CurrentLog() = new TLog(QStringLiteral("POPout"));
    TLog& log = *ServerLog::CurrentLog();
    log.Add(QStringLiteral("detail"), QString(50, QLatin1Char('<')));
    log.Add(QStringLiteral("detail"), QStringLiteral("< New POP Connection Requested"));
    log.Add(QStringLiteral("detail"), QStringLiteral("< New POP Connection (IP: ") + c.PeerIp() +
                                          QStringLiteral(") (Thread ID: ") +
                                          QString::number(MailFiles::NextPopThreadId()) + QLatin1Char(')'));
    const auto s = MailSettingsStore::Current();
    t_conn.session = std::make_unique<PopSession>(s->MailBoxesDir(), log);
    // Lets a running command see the stop; it holds this, so the session must end before the
    // listener does.
    t_conn.session->Stopping = [this] { return MailState().StopPopServer.load() || StopBegun(); };
    PopSession::Out out;
    if (MailState().PopSessions.IncIfBelow(s->Max_POP_Listener_Threads)) {
        t_conn.admitted = true;
        t_conn.session->Greet(out);
    } else {
        t_conn.session->Refuse(out);
    }
    send(c, out);
}

void TPOPListener::DoExecute(TcpConnection& c)
{
    PopSession& session = *t_conn.session;
    const PopSession::Writer write = [&c](const QByteArray& bytes) { c.Write(bytes); };
    // A session waiting for its next command hears the stop at once.
    c.SetStopWakesReads(true);
    while (c.Connected()) {
        PopSession::Out out;
        // A read woken by the stop comes back here through continue and gets the session's closing
        // answer.
        if (MailState().StopPopServer.load() || StopBegun()) {
            session.Stop(out);
            send(c, out);
            return;
        }
        const TcpConnection::LineResult r = c.ReadLine(MailSettingsStore::Current()->POP_Timeout);
        if (r.stopped)
            continue;
        if (r.status == TcpConnection::ReadStatus::Ok)
            session.Line(r.line, out, write);
        else if (r.status == TcpConnection::ReadStatus::Closed)
            return;
        else
            session.TimedOut(out);
        send(c, out);
        ServerLog::HandOverGrownLog(ServerLog::CurrentLog());
    }
}

void TPOPListener::DoDisconnect(TcpConnection&)
{
    // The session goes before the log it was built on; it is null if DoConnect failed before
    // making it.
    if (t_conn.session)
        t_conn.session->ConnectionLost();
    t_conn.session.reset();
    if (TLog* log = ServerLog::CurrentLog())
        log->Add(QStringLiteral("detail"), QStringLiteral("< POP Connection Disconnected"));
    ServerLog::HandOver(ServerLog::CurrentLog());
    ServerLog::CurrentLog() = nullptr;
    ServerLog::FlushLogs();
    // Counted out after the rest: NtServiceStop waits for this count, and by then the session is
    // gone and its log handed over.
    if (t_conn.admitted)
        MailState().PopSessions.Dec();
    t_conn = PopConnectionState();
}

void TPOPListener::OnUnexpectedError(TcpConnection&, const QString& text)
{
    if (TLog* log = ServerLog::CurrentLog())
        log->Add(QStringLiteral("detail"), QStringLiteral("- Unexpected error: ") + text);
}
