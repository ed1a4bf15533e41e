// The raw TCP record listener: records ended by a delimiter (or cut short by a wait), answered
// with the accept or reject text, tested against the required texts and written as drop files with
// the fixed recipient and sender lines. A record is acknowledged only once its file exists; a file
// that cannot be written gets the reject text, the fault line and the close. A connection silent
// for the connection time-out is closed even with the inactivity and end-of-record waits off.
#pragma once

#include "servers/common/RecordFile.h"
#include "servers/common/SocketListener.h"
#include "servers/common/SocketServerModule.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>

#include <functional>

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
    // The server's connection time-out: with InactivityTimeout off, a
    // connection that sends nothing for this long is closed all the same.
    std::atomic<int> SilenceLimitMs{60000};

protected:
    void RunTurn(TcpConnection& connection) override;
    void BeginSession(TcpConnection& connection) override;
    void OnClosed(TcpClosedError::Kind kind, const QString& text) override;

private:
    void respond(TcpConnection& c, const TcpRecordSettings& s, const QString& text);
    void handleRecord(TcpConnection& c, const TcpRecordSettings& s, const QString& record);
};
