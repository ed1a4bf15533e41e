// The mail server's process-wide state that its threads share: the four
// stop flags (atomics, set by the service's stop), the four live counts
// of sessions and workers (lock-guarded) and the lines of the delivery and
// collection threads, which the stop closes. Settings and lists are
// snapshots of their own (MailSettingsStore, MailFilters).
#pragma once

#include "servers/common/TSShared.h"

#include <atomic>
#include <mutex>
#include <set>

class MailKit;
struct TPOPMailbox;

// The kits of the delivery and collection threads, so that the stop reaches
// a worker that waits on a peer (a relay that never greets): CloseAll, the
// stop, interrupts every kit in the set but one whose end of data is out
// (MailKit::HoldForDataAnswer: the relay may have the mail, so its answer
// is waited for), and every kit that joins after it, until Open, the
// start-up, lets kits work again; CloseHeld, at the stop's bound,
// interrupts those too. A worker's kit is in the set for the life of its
// WorkerLine.
class WorkerLines {
public:
    void Open();
    void CloseAll();
    void CloseHeld();
    void Add(MailKit& kit);
    void Remove(MailKit& kit);

private:
    std::mutex lock_;
    std::set<MailKit*> kits_;
    bool closed_ = false;
};

struct MailServerState {
    std::atomic<bool> StopPopServer{false};
    std::atomic<bool> StopSmtpServer{false};
    std::atomic<bool> StopDelivery{false};
    std::atomic<bool> StopCollection{false};
    TMREWSInt CollectionThreads;
    TMREWSInt PopSessions;
    TMREWSInt SmtpSessions;
    TMREWSInt DeliveryThreads;
    // Accounts whose collection thread has ended, owned by this list until
    // FinishPOPMailboxes takes them.
    TMREWSList<TPOPMailbox> CollectedMailboxes;
    WorkerLines Lines;
};

MailServerState& MailState();

// A worker's kit in MailState().Lines while the guard lives; declared after
// the kit, so that it leaves the set before the kit is gone.
class WorkerLine {
public:
    explicit WorkerLine(MailKit& kit);
    ~WorkerLine();
    WorkerLine(const WorkerLine&) = delete;
    WorkerLine& operator=(const WorkerLine&) = delete;

private:
    MailKit& kit_;
};
