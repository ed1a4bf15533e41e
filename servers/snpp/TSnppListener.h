// The SNPP listener: the page dialogue (PAGE, MESS, DATA, SEND, RESE, LOGI, HELP, QUIT) on the
// socket servers' listener frame, and the drop files written at SEND, one per known pager id
// (through the filter hook when set). Settings reach connections as one snapshot swapped at each
// start. A message takes at most 500 pagers; a failed login is answered late and the third ends
// the connection. A drop file that cannot be written is a fault: no SEND reply.
#pragma once

#include "servers/common/ServerFilter.h"
#include "servers/common/SocketListener.h"
#include "servers/common/SocketServerModule.h"

#include <QStringList>

#include <functional>

class TPinInfo;

struct SnppSettings {
    CommonServerSettings Common;
    bool SilentRejections = true;
    QString Sender;
    bool ExtractSender = false;
    bool SenderIsIp = false;
    QString Login;
    FilterSettings Filter;
    QString InstanceTag = QStringLiteral("1");
};

class TSnppListener : public TSocketListener {
public:
    TSnppListener();

    TSnapshot<SnppSettings> Settings;
    TPinInfo* PinList = nullptr;
    std::function<void()> IncGood;
    std::function<void()> IncBad;
    // The brake on guessed logins: each failure is answered this much later
    // (a harness may lower it; the server never changes it).
    std::atomic<int> LoginFailureDelayMs{2000};

    // The command number of a line (0 for anything outside the table).
    static int CommandIndex(const QString& line);
    // The argument of PAGE, MESS and LOGI; false when the line has none.
    static bool Argument(const QString& line, QString& argument);
    // The sender rule; may change the first message line.
    static QString GetSender(const SnppSettings& s, const QString& peerIp, QStringList& lines);

protected:
    void RunTurn(TcpConnection& connection) override;
    void StopTurn(TcpConnection& connection) override;
    void BeginSession(TcpConnection& connection) override;

private:
    struct Session;
    Session& session();
    void doPage(TcpConnection& c, const QString& line);
    void doMess(TcpConnection& c, const QString& line);
    void doData(TcpConnection& c);
    void doSend(TcpConnection& c);
    void doHelp(TcpConnection& c);
    void doLogi(TcpConnection& c, const QString& line);
    void doQuit(TcpConnection& c);
    void loginFailed(TcpConnection& c, const QString& refusal);
    QString writeDropFile(const SnppSettings& s, const QString& text);
};
