#include "inputs/tap/TapReceiver.h"

#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/Cp1252.h"
#include "shared/text/TapCodec.h"

namespace ZLGTap {

namespace {

constexpr char STX = 2, ETX = 3, EOT = 4, ACK = 6, CR = 13, NAK = 21, ETB = 23, ESC = 27, RS = 30, US = 31;

void log(const char* level, const QString& text)
{
    mdlZLErrorLogging::LogEvent(QLatin1String(level), QStringLiteral("monitor/disk"), QStringLiteral("general"), text);
}
const QString kLine40(40, QLatin1Char('-'));

QByteArray answer(char c) { return QByteArray() + CR + c + CR; }

// The line clears bit 8 of what it reads, so an upper-half character of a
// sender that wrote 8 bits arrives as another one, and one of them as a
// control character (an en dash as SYN). A sender escapes the control
// characters a page is to carry (SUB and the character 64 higher); a bare
// one in the text, other than the CR between fields and the SUB of an
// escape, is kept as "?", never as a control character in the queue.
QByteArray withoutBareControls(QByteArray text)
{
    for (char& b : text) {
        const auto code = static_cast<unsigned char>(b);
        if ((code < 32 && b != CR && b != TapCodec::SUB) || code == 127)
            b = '?';
    }
    return text;
}

}  // namespace

BlockResult ParseBlock2(const QByteArray& raw, QByteArray& pagerId, QByteArray& text)
{
    pagerId.clear();
    text.clear();
    char terminator = 0;
    for (const char t : {ETX, US, ETB})
        if (raw.contains(t)) {
            terminator = t;
            break;
        }
    const qsizetype end = terminator ? raw.indexOf(terminator) : -1;
    QByteArray body;
    if (end >= 0) {
        const QByteArray before = raw.left(end);
        const qsizetype stx = before.indexOf(STX);
        if (stx >= 0)
            body = before.mid(stx + 1);
    }
    QByteArray checksum;
    if (end >= 0) {
        const qsizetype cr = raw.indexOf(CR, end + 1);
        if (cr >= 0)
            checksum = raw.mid(end + 1, cr - end - 1);
    }
    if (body.size() <= 1 || checksum.size() != 3)
        return BlockMalformed;
    if (TapCodec::Checksum(QByteArray() + STX + body + terminator) != checksum) {
        log("detail", QStringLiteral("Bad checksum"));
        return BlockBadChecksum;
    }
    const qsizetype cr = body.indexOf(CR);
    pagerId = cr < 0 ? QByteArray() : body.left(cr);
    text = cr < 0 ? body : (cr == body.size() - 1 ? pagerId : body.mid(cr + 1));
    return terminator == US ? BlockContinued : BlockComplete;
}

bool TapReceiver::login()
{
    if (!line_.ReceiveBuffer.endsWith(CR)) {
        line_.Triggers.ClearWaitTriggers();
        line_.Triggers.SetWaitTrigger(QByteArray(1, CR));
        line_.WaitForData(3, false);
    }
    log("detail", QStringLiteral("Sending protocol identifier"));
    line_.Triggers.ClearWaitTriggers();
    line_.Triggers.SetWaitTrigger(QByteArray(1, ESC) + "PG1");
    line_.Triggers.SetWaitTrigger(QByteArray("M") + CR);
    qint32 found = 0;
    for (int i = 0; i < 5 && found == 0 && !state_.StopRequested; ++i) {
        send(QByteArray("ID=") + IdExtras);
        found = line_.WaitForData(3, true);
    }
    if (found == 1) {
        send(answer(ACK));
        send(QByteArray() + ESC + "[p" + CR);
        log("detail", QStringLiteral("TAP in progress, waiting for data block"));
        log("detail", kLine40);
        PagerId.clear();
        PageText.clear();
        return true;
    }
    if (found == 2) {
        send("Manual Entry Mode Not Supported... Disconnecting");
        mdlZLCommon::Pause(1);
    } else if (state_.StopRequested) {
        // A stop kept the caller from its login: it is told so, not left
        // waiting for a prompt that never comes.
        send(answer(EOT));
    }
    return false;
}

TapReceiver::Next TapReceiver::blockStep()
{
    line_.ReceiveBuffer.clear();
    line_.Triggers.ClearWaitTriggers();
    for (const char t : {ETB, US, ETX, EOT})
        line_.Triggers.SetWaitTrigger(QByteArray(1, t));
    const qint32 found = line_.WaitForData(15, true);
    if (found == 0) {
        if (state_.DirectNoDisconnect && !state_.StopRequested)
            return Next::Block;
        log("general", QStringLiteral("Malformed data block - disconnecting"));
        send(answer(EOT));
        return Next::EndCall;
    }
    if (found == 4) {
        log("detail", QStringLiteral("Disconnect requested"));
        send(QByteArray() + ESC + EOT + CR);
        return Next::EndCall;
    }
    QByteArray id, text;
    switch (ParseBlock2(line_.ReceiveBuffer, id, text)) {
    case BlockMalformed:
        log("general", QStringLiteral("Malformed data block - disconnecting"));
        send(answer(EOT));
        return Next::EndCall;
    case BlockBadChecksum:
        log("general", QStringLiteral("Data block received with bad checksum"));
        if (state_.StopRequested) {
            send(answer(EOT));
            return Next::EndCall;
        }
        // Only the bad block is lost: a sender sends it again, and the
        // blocks it had acknowledged before stay part of the page.
        send(answer(NAK));
        log("general", kLine40);
        return Next::Block;
    case BlockContinued:
        log("detail", QStringLiteral("Data block received - continues to next block"));
        if (PagerId.isEmpty())
            PagerId = id;
        PageText += text;
        send(answer(ACK));
        return Next::Block;
    case BlockComplete:
        log("general", QStringLiteral("Data block received"));
        if (PagerId.isEmpty())
            PagerId = id;
        PageText += text;
        return pageStep();
    }
    return Next::EndCall;
}

TapReceiver::Next TapReceiver::pageStep()
{
    // The page as the caller wrote it: the CR that closes its text field
    // is no part of it, nor are the escapes of its control characters.
    QByteArray joined = PageText;
    if (joined.endsWith(CR))
        joined.chop(1);
    Page page{Cp1252::toUnicode(PagerId), Cp1252::toUnicode(TapCodec::Unescape(withoutBareControls(joined)))};
    PagerId.clear();
    PageText.clear();
    if (page.PageText.isEmpty()) {
        send(answer(RS));
        ReportRejectedPage(state_, page, QStringLiteral("No message text"));
        return afterPage();
    }
    if (PreparePage(state_, page))
        return afterPage();  // dropped by a filter: no answer at all
    const Recipient r = FindRecipient(state_, page.PagerId);
    if (r.found) {
        // The row first: a page is acknowledged only once it is queued. A
        // stop does not change the answer: a caller told anything but ACK
        // sends the queued page again, and it is paged twice.
        QueuePage(state_, page, r);
        send(answer(ACK));
    } else {
        send(answer(RS));
        ReportRejectedPage(state_, page, QStringLiteral("Recipient record not found or tap service not enabled for recipient"));
    }
    return afterPage();
}

TapReceiver::Next TapReceiver::afterPage()
{
    if (!state_.StopRequested)
        return Next::Block;
    // The page has its answer; the caller is told that the call ends and
    // keeps the pages it has not sent for the next one.
    send(answer(EOT));
    return Next::EndCall;
}

void TapReceiver::endCall()
{
    line_.ReceiveBuffer.clear();
    if (!state_.DirectLine) {
        mdlZLCommon::Pause(0.5);
        log("detail", QStringLiteral("Hanging up modem"));
        line_.HangUp();
    }
    log("general", QStringLiteral("Tap session finished"));
    log("detail", kLine40);
    line_.InCall = false;
}

void TapReceiver::ProcessInput()
{
    if (Busy)
        return;
    Busy = true;
    if (!line_.WaitForConnection()) {
        if (!state_.StopRequested) {
            log("general", QStringLiteral("Unable to communicate on COM") + QString::number(line_.OpenPortNumber) +
                               QStringLiteral(" - program halted"));
            state_.StopRequested = true;
        }
    } else {
        if (state_.PauseFlag) {
            // No connection is held while the maintenance works.
            while (state_.PauseFlag && !state_.StopRequested) {
                if (ReleaseConnection)
                    ReleaseConnection();
                mdlZLCommon::Pause(0.5);
            }
            if (Reconnect)
                Reconnect();
        }
        if (login())
            while (blockStep() == Next::Block) {
            }
        endCall();
    }
    if (state_.StopRequested)
        state_.ReceiverStopped = true;
    Busy = false;
}

}  // namespace ZLGTap
