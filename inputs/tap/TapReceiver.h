// The receiving side of TAP on one line: one pass waits for a caller and
// conducts that call to its end: the "ID=" prompt and the automatic-mode
// login, the blocks checked by their checksum and answered (ACK, NAK, RS,
// EOT), the pages handed to the page acceptance and queued before the
// caller is told so, the call's end (a modem is hung up, a direct line stays
// open). A stop ends the call after the page in flight has its answer, with
// CR EOT CR. A line that cannot be had stops the program through StopRequested.
#pragma once

#include "inputs/tap/TapLine.h"
#include "inputs/tap/TapPages.h"
#include "inputs/tap/TapState.h"

#include <QByteArray>

#include <functional>

namespace ZLGTap {

enum BlockResult { BlockComplete = 0, BlockBadChecksum = 1, BlockMalformed = 2, BlockContinued = 3 };

// One received block (the whole receive buffer): its pager-id and text
// fields, filled only for BlockComplete and BlockContinued.
BlockResult ParseBlock2(const QByteArray& raw, QByteArray& pagerId, QByteArray& text);

class TapReceiver {
public:
    TapReceiver(TapState& state, TapLine& line) : state_(state), line_(line) {}

    QByteArray PagerId;
    QByteArray PageText;
    bool Busy = false;
    // The registry's VedEzoIdExtras, unescaped, sent after "ID=".
    QByteArray IdExtras;
    // The window's pass connection, given back while the loop sits a pause
    // out and made again after it.
    std::function<void()> ReleaseConnection;
    std::function<void()> Reconnect;

    void ProcessInput();

private:
    enum class Next { Block, EndCall };
    bool login();
    Next blockStep();
    Next pageStep();
    // After a page's answer: the next block, or the call's end when a stop
    // was asked for.
    Next afterPage();
    void endCall();
    void send(const QByteArray& bytes) { line_.SendToModem(bytes, true); }

    TapState& state_;
    TapLine& line_;
};

}  // namespace ZLGTap
