// The TAP-over-TCP listener: the receiving side of the TAP block protocol on
// every connection (the "ID=" prompt and the PG1 logon, the go-ahead, the
// checksummed blocks, pages continued over US blocks, the end of a
// transaction), each block's pager id looked up in the PIN list, and one
// drop file per accepted page. A page is acknowledged only once its file
// exists; a file that cannot be written gets RS, the fault line and the close.
#pragma once

#include "servers/common/ServerFilter.h"
#include "servers/common/SocketListener.h"
#include "servers/common/SocketServerModule.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class TPinInfo;

struct TapIpSettings {
    CommonServerSettings Common;
    bool SilentRejections = true;
    QString Sender;
    bool ExtractSender = false;
    bool SenderIsIp = false;
    bool SenderIsPassword = false;
    int NextMessageTimeout = 15;  // seconds; 0: wait without end
    int MessageLimit = 0;         // pages per transaction; 0 or less: none
    bool SingleAckGoAhead = false;
    bool NoEotOnDisconnect = false;
    bool ConnectionPersists = false;
    QString IdText = QStringLiteral("ID=");
    bool AlwaysWaitForCr = false;
    bool AcceptRawMessages = false;
    FilterSettings Filter;
    QString InstanceTag = QStringLiteral("1");
};

class TTapIpListener : public TSocketListener {
public:
    TTapIpListener();

    TSnapshot<TapIpSettings> Settings;
    TPinInfo* PinList = nullptr;
    std::function<void()> IncGood;
    std::function<void()> IncBad;

    // The sender rule (fixed sender, the text's prefix, the caller's address,
    // the logon password, a later rule overriding an earlier one); may
    // shorten the message text.
    static QString DetermineSender(const TapIpSettings& s, const QString& peerIp, const QString& password,
                                   QString& messageText);
    // SUB and the character after it become the character 64 lower; a SUB
    // with nothing after it stays.
    static QString DecodeTapText(const QString& text);

protected:
    void RunTurn(TcpConnection& connection) override;
    void BeginSession(TcpConnection& connection) override;

private:
    struct Transaction;
    bool logonPhase(TcpConnection& c, const TapIpSettings& s, Transaction& t);
    void goAhead(TcpConnection& c, const TapIpSettings& s);
    void blockPhase(TcpConnection& c, const TapIpSettings& s, Transaction& t);
    void handleBlock(TcpConnection& c, const TapIpSettings& s, Transaction& t, const QString& line);
    void finishPage(TcpConnection& c, const TapIpSettings& s, Transaction& t);
    void appendText(Transaction& t, const QString& part);
    static void clearPage(Transaction& t);
    // One read to any of the terminators; nullopt when the wait ran out.
    // A closed peer ends the connection, an over-long text is a fault.
    static std::optional<QString> readTo(TcpConnection& c, const char* terminators, int timeoutMs);
    static void send(TcpConnection& c, const QByteArray& bytes);
    static void pauseMs(int ms);
};
