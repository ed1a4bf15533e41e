// The mail server's process-wide state that its threads share: the four
// stop flags (atomics, set by the service's stop) and the four live counts
// of sessions and workers (lock-guarded). Settings and lists are snapshots of
// their own (MailSettingsStore, MailFilters).
#pragma once

#include "servers/common/TSShared.h"

#include <atomic>

struct TPOPMailbox;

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
};

MailServerState& MailState();
