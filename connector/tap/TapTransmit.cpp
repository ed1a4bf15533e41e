/*
 * Sends a message packet by packet and block by block, awaiting the terminal's answer after each
 * block. SendBlocks returns nothing: SendPackets reads the outcome from BlockFailures and
 * ReconnectFailed, and both loops stop when a failure counter reaches its limit. StartMessage
 * belongs before a message's first attempt only, as FailedAttempts and DeliveredText carry on from
 * one SendPackets call to the next.
 */
#include "connector/tap/TapTransmit.h"

#include "connector/line/LineLink.h"
#include "shared/log/mdlZLErrorLogging.h"

namespace {

void logDetail(const QString& text)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                text);
}

QByteArray pair(char a, char b) { return QByteArray(1, a) + b; }

}  // namespace

TapTransmission::TapTransmission(LineLink& line) : Line(line) {}

// Disconnecting and ConnectionBlockCount are left alone: they belong to the connection, and
// StartConnection clears them.
void TapTransmission::StartMessage()
{
    FailedAttempts = 0;
    PacketFailures = 0;
    BlockFailures = 0;
    BlockNumber = 0;
    PermanentFailure = false;
    MessageDone = false;
    ReconnectFailed = false;
    DeliveredText.clear();
}

void TapTransmission::SendPackets(const QList<QByteArray>& PacketList, const QByteArray& PagerId,
                                  qsizetype pinLength)
{
    const qsizetype count = PacketList.size();
    PacketFailures = 0;
    qsizetype index = 0;
    while (index < count && PacketFailures < PacketTries) {
        const QByteArray& packet = PacketList.at(index);
        if (!DeliveredText.isEmpty())
            DeliveredText += "\r\n\r\n";
        DeliveredText += packet;
        if (index > 0 && InterMessageDelay >= 0)
            Line.InterCommandWait(InterMessageDelay);
        if (count > 1)
            logDetail(QStringLiteral("Working on packet ") + QString::number(index + 1) + QStringLiteral(" of ") +
                      QString::number(count));
        SendBlocks(PagerId, TapBlocks::CutBlocks(packet, pinLength));
        if (ReconnectFailed)
            return;  // the message stays where it stood, claimed, for a later run
        // After a failed packet index stays put, so the same packet starts over from its first
        // block while PacketTries allows; a success clears the count, so the limit applies to each
        // packet separately.
        if (BlockFailures >= BlockTries) {
            ++PacketFailures;
        } else {
            ++index;
            PacketFailures = 0;
        }
    }
    if (PacketFailures >= PacketTries) {
        ++FailedAttempts;
    } else {
        logDetail(QStringLiteral("Packet sent successfully"));
        MessageDone = true;
    }
}

// Puts the three counters at their limits so that both loops end. SendPackets still adds one to
// the packet and message counts on its way out: with MessageTries at 3, FailedAttempts ends at 4,
// so limit tests need >= and not equality.
void TapTransmission::stopMessage()
{
    BlockFailures = BlockTries;
    PacketFailures = PacketTries;
    FailedAttempts = MessageTries;
}

void TapTransmission::SendBlocks(const QByteArray& PagerId, const QList<QByteArray>& BlockList)
{
    using namespace TapBlocks;
    const qint32 count = qint32(BlockList.size());
    BlockFailures = 0;
    BlockNumber = 1;
    while (BlockNumber <= count && BlockFailures < BlockTries) {
        ReconnectPending = true;
        // Repeated blocks count too. With a limit of 2 and three blocks sent without retries on a
        // new connection, the third meets a count of 2, so the EOT goes out and that block follows
        // after the reconnect; BlockNumber and BlockFailures are kept across it.
        if (MessageLimit != 0 && ConnectionBlockCount >= MessageLimit) {
            logDetail(QStringLiteral("Carrier message limit reached, Reconnecting..."));
            Line.InterCommandWait(InterCommandDelay);
            Line.SendToModem(pair(EOT, CR), true, false);
            // Tried once: a failed reconnect gives up the rest of the message
            // in this run rather than dialling again and again.
            if (!Reconnect || !Reconnect()) {
                ReconnectPending = false;
                ReconnectFailed = true;
                return;
            }
            // The pending block goes out first, without a new limit test.
            ConnectionBlockCount = 0;
        }
        ++ConnectionBlockCount;
        if (count > 1)
            logDetail(QStringLiteral("Working on block ") + QString::number(BlockNumber) + QStringLiteral(" of ") +
                      QString::number(count));
        const QByteArray block = BuildBlock(PagerId, BlockList.at(BlockNumber - 1), BlockNumber == 1,
                                            BlockNumber == count, TapChecksumDigits);
        logDetail(QStringLiteral("Sending block"));
        Line.InterCommandWait(InterCommandDelay);
        Line.SendToModem(block, true, false);
        Line.ClearWaitTriggers();
        // The order fixes the case numbers below: ACK 1, RS 2, NAK 3, ESC EOT 4; a wait that
        // matches none of them falls to default.
        Line.SetWaitTrigger(pair(ACK, CR));
        Line.SetWaitTrigger(pair(RS, CR));
        Line.SetWaitTrigger(pair(NAK, CR));
        Line.SetWaitTrigger(QByteArray(1, ESC) + EOT + CR);
        switch (Line.WaitForData(20, true, false)) {
        case 1:
            logDetail(QStringLiteral("Block sent successfully"));
            ++BlockNumber;
            BlockFailures = 0;
            break;
        case 2:
            logDetail(QStringLiteral("Bad ID or message content. Message aborted"));
            stopMessage();
            // Disconnecting is not raised here, unlike in the two cases that end the connection:
            // the refusal concerns this message.
            PermanentFailure = true;
            if (RejectMessage)
                RejectMessage();
            break;
        case 3:
            logDetail(QStringLiteral("Checksum error. Retrying block"));
            // BlockNumber stays, so the same block is built and sent again until BlockTries
            // failures in a row.
            ++BlockFailures;
            break;
        case 4:
            logDetail(QStringLiteral("Disconnect requested by carrier. Disconnecting"));
            stopMessage();
            Disconnecting = true;
            break;
        default:
            logDetail(QStringLiteral("No response from carrier. Disconnecting"));
            stopMessage();
            Disconnecting = true;
            break;
        }
    }
    ReconnectPending = false;
}
