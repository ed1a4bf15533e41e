// The TAP transmission of one message attempt: the packet loop (delivered
// text, pauses between packets, the cut into blocks) and the block loop with
// its answers, the carrier's block limit per connection and the reconnect
// that resumes the pending block. Counters and marks stay on the object for
// the outcome step. Line failures show as "No response from carrier"; a
// failed reconnect stops the message where it stood (ReconnectFailed).
#pragma once

#include "connector/tap/TapBlocks.h"

#include <QByteArray>
#include <QList>

#include <functional>

class LineLink;

class TapTransmission {
public:
    explicit TapTransmission(LineLink& line);

    LineLink& Line;
    // Inputs of the run.
    qint32 MessageLimit = 0;          // blocks per connection; 0 none
    qint64 InterCommandDelay = -1;    // ms before each block; not set when negative
    qint64 InterMessageDelay = -1;    // ms between packets; not set when negative
    qint32 BlockTries = 1;            // BlockAttemptLimit
    qint32 PacketTries = 1;           // PacketAttemptLimit
    qint32 MessageTries = 1;          // MessageAttemptLimit
    QByteArray TapChecksumDigits = TapBlocks::DefaultChecksumDigits();
    // Releases the line, connects and logs in again; true when the new
    // connection accepted TAP mode.
    std::function<bool()> Reconnect;
    // The terminal rejected the message (RS): its retries go past the limit.
    std::function<void()> RejectMessage;

    // Connection state.
    qint32 ConnectionBlockCount = 0;
    bool ReconnectPending = false;
    bool ReconnectFailed = false;

    // Message state.
    qint32 FailedAttempts = 0;
    qint32 PacketFailures = 0;
    qint32 BlockFailures = 0;
    qint32 BlockNumber = 0;
    bool PermanentFailure = false;
    bool Disconnecting = false;
    bool MessageDone = false;
    QByteArray DeliveredText;

    // A new message taken up: its marks, counts and delivered text cleared.
    void StartMessage();
    // A new connection that takes up messages: its block count back to 0 and
    // the terminal's last disconnect forgotten. (The reconnect inside
    // SendBlocks resets the count itself and keeps the message in hand.)
    void StartConnection()
    {
        ConnectionBlockCount = 0;
        Disconnecting = false;
    }
    // One attempt: every packet in turn, then MessageDone or one more failed
    // attempt. PagerId goes into each packet's first block; the block room
    // is counted on the pin.
    void SendPackets(const QList<QByteArray>& PacketList, const QByteArray& PagerId, qsizetype pinLength);
    // The blocks of one packet.
    void SendBlocks(const QByteArray& PagerId, const QList<QByteArray>& BlockList);

private:
    void stopMessage();
};
