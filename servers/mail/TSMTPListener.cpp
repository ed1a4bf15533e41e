/*
 * Carries one SmtpSession through its connection: DoConnect builds it on two logs and greets or
 * refuses, DoExecute turns the result of a read into a call on the session and sends what it
 * answers, and DoDisconnect ends the session before the logs it writes to. The session decides
 * what to say and when to close; the listener keeps the delays, the waiting and the stop's bound.
 */
#include "servers/mail/TSMTPListener.h"

#include "servers/common/ServerLog.h"
#include "servers/mail/MailFiles.h"
#include "servers/mail/MailServerState.h"
#include "servers/mail/MailSettings.h"
#include "servers/mail/SmtpSession.h"

#include <QDeadlineTimer>
#include <QThread>

#include <memory>
#include <optional>

namespace {

// The connection's own values; all three steps run on its thread.
struct SmtpConnectionState {
    std::unique_ptr<SmtpSession> session;
    bool admitted = false;
};
thread_local SmtpConnectionState t_conn;

// The pause is what slows the answer to a failed AUTH, so it comes before the lines; the close
// follows them, so a 421 is written before the link goes.
void send(TcpConnection& c, const SmtpSession::Out& out)
{
    if (out.delayMs > 0)
        c.Pause(out.delayMs);
    c.WriteLines(out.replies);
    if (out.close)
        c.Disconnect();
}

}  // namespace

void TSMTPListener::DoConnect(TcpConnection& c)
{
    t_conn = SmtpConnectionState();
    ServerLog::CurrentLog() = new TLog(QStringLiteral("SMTPin"));
    ServerLog::SpamLog() = new TLog(QStringLiteral("SPAM"));
    TLog& log = *ServerLog::CurrentLog();
    log.Add(QStringLiteral("detail"), QString(50, QLatin1Char('<')));
    log.Add(QStringLiteral("detail"), QStringLiteral("< New SMTP Connection (IP: ") + c.PeerIp() +
                                          QStringLiteral(") (Thread ID: ") +
                                          QString::number(MailFiles::NextSmtpThreadId()) + QLatin1Char(')'));
    t_conn.session = std::make_unique<SmtpSession>(c.PeerIp(), log, *ServerLog::SpamLog());
    SmtpSession::Out out;
    const auto s = MailSettingsStore::Current();
    if (MailState().SmtpSessions.IncIfBelow(s->Max_SMTP_Listener_Threads)) {
        t_conn.admitted = true;
        QThread::msleep(100);
        t_conn.session->Greet(out);
    } else {
        t_conn.session->Refuse(out);
    }
    send(c, out);
}

void TSMTPListener::DoExecute(TcpConnection& c)
{
    SmtpSession& session = *t_conn.session;
    // Until the stop every read wakes on it. After it, a session between
    // commands is answered at once, and a mail whose data has begun is read
    // on, within the stop's bound, so that its end is filed and answered.
    c.SetStopWakesReads(true);
    std::optional<QDeadlineTimer> grace;  // set when the session first sees the stop
    while (c.Connected()) {
        SmtpSession::Out out;
        int timeoutMs = session.NextTimeoutMs();
        if (stopping()) {
            // Counted from the stop's beginning, not from when this session notices it: seen 4000
            // ms in, 15000 - 4000 leaves 11000 ms; seen after 20000 ms, the bound is 0 and even a
            // mail in its data gets 421.
            if (!grace)
                grace = QDeadlineTimer(qMax<qint64>(0, SmtpSession::StopDataGraceMs - MsSinceStopBegun()));
            const qint64 left = grace->remainingTime();
            if (!session.InData() || left <= 0) {
                session.ShuttingDown(out);
                send(c, out);
                return;
            }
            // The stop is already known here; a read that still woke on it would come back stopped
            // each time, and the loop would spin without taking the mail's lines.
            c.SetStopWakesReads(false);
            // With 11000 ms left, a data time-out of 60000 ms becomes 11000, so a silent peer
            // cannot outlast the bound.
            timeoutMs = int(qMin<qint64>(timeoutMs, left));
        }
        const TcpConnection::LineResult r = c.ReadLine(timeoutMs);
        if (r.stopped)
            continue;  // what had come of a line stays for the next read
        switch (r.status) {
        case TcpConnection::ReadStatus::Ok:
            session.Line(r.line, out);
            break;
        case TcpConnection::ReadStatus::TimedOut:
            // The stop is asked for again after the read, since it may have begun while the read
            // waited.
            session.ReadFailed(SmtpSession::ReadFailure::TimedOut, r.partial, stopping(), out);
            break;
        case TcpConnection::ReadStatus::TooLong:
            session.ReadFailed(SmtpSession::ReadFailure::TooLong, r.partial, stopping(), out);
            break;
        case TcpConnection::ReadStatus::Closed:
            // Passed as stopping whatever the service is doing, so that an unfinished mail is not
            // filed; the replies are dropped, as nobody is left to read them.
            session.ReadFailed(SmtpSession::ReadFailure::Closed, r.partial, true, out);
            out.replies.clear();
            out.close = true;
            break;
        }
        send(c, out);
        ServerLog::HandOverGrownLog(ServerLog::CurrentLog());
        ServerLog::HandOverGrownLog(ServerLog::SpamLog());
    }
}

bool TSMTPListener::stopping() const
{
    return MailState().StopSmtpServer.load() || StopBegun();
}

void TSMTPListener::DoDisconnect(TcpConnection& c)
{
    c.DrainInput();
    t_conn.session.reset();  // an unfinished work file goes with it
    if (TLog* log = ServerLog::CurrentLog())
        log->Add(QStringLiteral("detail"), QStringLiteral("< SMTP Connection Disconnected"));
    ServerLog::HandOver(ServerLog::CurrentLog());
    ServerLog::CurrentLog() = nullptr;
    TLog* spam = ServerLog::SpamLog();
    ServerLog::SpamLog() = nullptr;
    // A spam log without lines is not handed over, so it has to be freed here.
    if (spam && spam->Count() > 0)
        ServerLog::HandOver(spam);
    else
        delete spam;
    ServerLog::FlushLogs();
    if (t_conn.admitted)
        MailState().SmtpSessions.Dec();
    t_conn = SmtpConnectionState();
}

void TSMTPListener::OnUnexpectedError(TcpConnection&, const QString& text)
{
    // Null before DoConnect has made the log and after DoDisconnect has handed it over.
    if (TLog* log = ServerLog::CurrentLog())
        log->Add(QStringLiteral("detail"), QStringLiteral("- Unexpected error: ") + text);
}
