#include "client/queues/QueueWindows.h"

#include "client/queues/bad_form.h"
#include "client/queues/frmReplies.h"
#include "client/queues/log_form.h"
#include "client/queues/pending_form.h"
#include "client/queues/sched_form.h"
#include "client/queues/sent_form.h"
#include "client/reports/frmReports.h"

namespace zlc {

void RegisterQueueWindows()
{
    pending_form::Register();
    sent_form::Register();
    bad_form::Register();
    sched_form::Register();
    log_form::Register();
    frmReplies::Register();
    frmReports::Register();
}

}  // namespace zlc
