// The raw TCP record listener: records ended by a delimiter (or cut short by a wait), answered
// with the accept or reject text, tested against the required texts and written as drop files with
// the fixed recipient and sender lines. A record is acknowledged only once its file exists; a file
// that cannot be written gets the reject text, the fault line and the close. A silent connection
// stays open unless InactivityTimeout says otherwise; only when MaxConnections is reached does
// the connection silent longest (for at least the room limit) go to make room for a new one.
#pragma once

#include "servers/common/RecordFile.h"
#include "servers/common/SocketListener.h"
#include "servers/common/SocketServerModule.h"

#include <QDateTime>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct TcpRecordSettings : RecordSettings {
    int InactivityTimeout = 0;
    QString AcceptResponse;
    QString RejectResponse;
    int ResponseDelay = 0;
};

class TZlTcpListener : public TSocketListener {
public:
    TZlTcpListener();

    TSnapshot<TcpRecordSettings> Settings;
    std::function<void()> IncGood;
    // The least silence for which a connection may be closed to make room
    // for a new one once MaxConnections are open: a device that keeps its
    // connection and sends rarely is let go only when the slot is wanted.
    std::atomic<int> RoomSilenceMs{60000};

protected:
    void RunTurn(TcpConnection& connection) override;
    void BeginSession(TcpConnection& connection) override;
    void EndSession(TcpConnection& connection) override;
    void OnClosed(TcpClosedError::Kind kind, const QString& text) override;
    bool MakeRoom() override;

private:
    // One open connection as the other connections' threads see it.
    struct Session {
        TcpConnection* connection = nullptr;
        std::atomic<qint64> lastHeardMs{0};  // on the steady clock
        std::atomic<bool> closedForRoom{false};
        qint64 silentMs = 0;  // at the close for room
    };
    void respond(TcpConnection& c, const TcpRecordSettings& s, const QString& text);
    void handleRecord(TcpConnection& c, const TcpRecordSettings& s, const QString& record);

    // The calling thread's own connection (null outside an admitted one).
    static thread_local Session* current_;
    std::mutex sessionsLock_;
    std::vector<std::unique_ptr<Session>> sessions_;
};
