/*
 * Carries a connection through admission, its loop of protocol turns and its end. DoConnect gives
 * the thread a number and a log and tries to take a slot in ActiveThreads, DoExecute runs turns
 * and hands over the lines after each, and DoDisconnect gives the slot back. The number, the log
 * and the slot mark are thread-local, so the three must run on the same thread for one connection.
 * TerminateThreads is shared by all connections and turns faults and closings silent while the
 * server stops.
 */
#include "servers/common/SocketListener.h"

#include "servers/common/ServerLog.h"

#include <typeinfo>

// Tells whether this thread's connection still owns a slot in ActiveThreads; DoDisconnect frees a
// slot only when it is set.
thread_local bool TSocketListener::admitted_ = false;

// Qt counts Monday 1 to Sunday 7. Sunday gives 7 % 7 + 1 = 1, Monday 1 % 7 + 1 = 2 and Saturday 6
// % 7 + 1 = 7.
int ServerDayOfWeek(const QDate& date) { return date.dayOfWeek() % 7 + 1; }

TSocketListener::TSocketListener(Texts texts) : texts_(std::move(texts))
{
    UniqueNumber.SetValue(1);
    CurrentDOW = ServerDayOfWeek(QDate::currentDate());
}

TSocketListener::~TSocketListener() { Deactivate(); }

QString& TSocketListener::ConnectionNumber()
{
    static thread_local QString number;
    return number;
}

void TSocketListener::LogDetail(const QString& text)
{
    if (!ServerLog::CurrentLog())
        ServerLog::CurrentLog() = new TLog;
    ServerLog::CurrentLog()->Add(QStringLiteral("detail"), ConnectionNumber(), text);
}

void TSocketListener::LogGeneral(const QString& text)
{
    if (!ServerLog::CurrentLog())
        ServerLog::CurrentLog() = new TLog;
    ServerLog::CurrentLog()->Add(QStringLiteral("general"), ConnectionNumber(), text);
}

void TSocketListener::Reply(TcpConnection& connection, const QString& line)
{
    // Written before it is logged, so a line whose write throws does not appear in the log as
    // sent.
    connection.WriteLine(line.toUtf8());
    LogDetail(QStringLiteral("> ") + line);
}

void TSocketListener::LogConnectionEvent(const QString& text)
{
    // Uses a log of its own, so the line does not wait for the end of the turn, and swallows every
    // exception, so that logging an event cannot end the caller's work.
    try {
        auto* log = new TLog;
        log->Add(QStringLiteral("general"), ConnectionNumber(), text);
        ServerLog::HandOver(log);
    } catch (...) {
    }
}

void TSocketListener::HandOverLog()
{
    ServerLog::HandOver(ServerLog::CurrentLog());
    ServerLog::CurrentLog() = new TLog;
}

// ActiveThreads already contains an admitted connection but not a refused one. With five others
// active, an admitted newcomer finds 6 and a refused one 5; both show 6 when CountIncludesThis is
// set and 5 when it is not.
qint32 TSocketListener::shownCount(bool admitted) const
{
    const qint32 now = ActiveThreads.GetValue();
    if (texts_.CountIncludesThis)
        return admitted ? now : now + 1;
    return admitted ? now - 1 : now;
}

void TSocketListener::DoConnect(TcpConnection& connection)
{
    ConnectionNumber() = QString::number(UniqueNumber.IncAndGet());
    ServerLog::CurrentLog() = new TLog;
    admitted_ = false;
    LogDetail(QString(50, QLatin1Char('<')));
    // MakeRoom is asked only when the limit is reached. The count is not raised then, because the
    // newcomer takes over a slot already counted; the connection that lost it must call ForgoSlot,
    // or its end would lower the count a second time.
    const bool admitted = ActiveThreads.IncIfBelow(MaxConnections.load()) || MakeRoom();
    LogDetail(QStringLiteral("< New ") + texts_.Kind + QStringLiteral(" Connection Requested (") +
              connection.PeerIp() + QStringLiteral(")") +
              (texts_.ShowCount ? QStringLiteral(" - ") + QString::number(shownCount(admitted)) : QString()));
    connection.SetSendTimeout(10000);
    if (admitted) {
        // Set before BeginSession and the greeting, so that if either throws, a following
        // DoDisconnect still frees the slot.
        admitted_ = true;
        BeginSession(connection);
        if (!texts_.Greeting.isEmpty())
            Reply(connection, texts_.Greeting);
    } else {
        Reply(connection, texts_.Refusal);
        connection.Disconnect();
    }
}

void TSocketListener::DoExecute(TcpConnection& connection)
{
    while (connection.Connected()) {
        try {
            if (TerminateThreads.load())
                StopTurn(connection);
            else
                RunTurn(connection);
        } catch (const TcpClosedError& e) {
            if (!TerminateThreads.load())
                OnClosed(e.kind, QString::fromStdString(e.what()));
            // Both handlers disconnect, and that is what ends the loop after an error.
            connection.Disconnect();
        } catch (const std::exception& e) {
            if (!TerminateThreads.load()) {
                // A ListenerFault is reported under a fixed kind name; other exceptions show the
                // compiler's own type name.
                const char* kind = dynamic_cast<const ListenerFault*>(&e) ? "EInOutError" : typeid(e).name();
                ServerLog::LogSocketFault(texts_.ExecuteFault + QString::fromStdString(e.what()) +
                                              QStringLiteral("  ") + QString::fromLatin1(kind),
                                          ConnectionNumber());
            }
            connection.Disconnect();
        }
        // Every turn's lines go to the writer at once, so a session that
        // talks for hours holds no more than one turn's log.
        if (ServerLog::CurrentLog() && ServerLog::CurrentLog()->Count() > 0)
            HandOverLog();
    }
}

void TSocketListener::DoDisconnect(TcpConnection& connection)
{
    try {
        // Must come before the test of admitted_, since EndSession is where a connection may give
        // up its slot through ForgoSlot.
        EndSession(connection);
        if (!TerminateThreads.load()) {
            LogDetail(QStringLiteral("< ") + texts_.Kind + QStringLiteral(" Connection Disconnected"));
            ServerLog::HandOver(ServerLog::CurrentLog());
        } else {
            // While the server stops, the lines still held are discarded instead of queued. In
            // both branches the log no longer belongs to the thread, so the pointer is cleared
            // next.
            delete ServerLog::CurrentLog();
        }
        ServerLog::CurrentLog() = nullptr;
        if (admitted_)
            ActiveThreads.Dec();
        admitted_ = false;
    } catch (const std::exception& e) {
        if (!TerminateThreads.load())
            ServerLog::LogSocketFault(texts_.DisconnectFault + QString::fromStdString(e.what()), ConnectionNumber());
    }
}
