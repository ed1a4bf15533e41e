// Every window of the queues, replies and reports walked for texts that need
// more room than they have, each with its screenshot.
#include "QueueFixture.h"

#include "support/TextFitWalk.h"

#include "client/queues/bad_form.h"
#include "client/queues/frmRecipients.h"
#include "client/queues/frmReplies.h"
#include "client/queues/frmReplyDetails.h"
#include "client/queues/log_form.h"
#include "client/queues/pending_form.h"
#include "client/queues/sched_form.h"
#include "client/queues/sent_form.h"
#include "client/reports/frmReports.h"

namespace {

// Builds each window of the client's queues and reports through a factory and lets the walk check
// that its texts fit. The fixture adds nothing to its base.
class QueueTextFit : public QueueFixture {};

TEST_P(QueueTextFit, EveryWindowShowsItsTextsWhole)
{
    // The details and the picker are built on a reference to a replies window. It is declared
    // before the walk, so it outlives both of them.
    zlc::frmReplies owner;
    // Each entry pairs a name with a factory, so a window is created only when its factory is
    // called.
    const QStringList walked = WalkTextFit(
        QStringLiteral("zlc"),
        {
            {QStringLiteral("walk_pending_form"), [] { return new zlc::pending_form; }, {}},
            {QStringLiteral("walk_sent_form"), [] { return new zlc::sent_form; }, {}},
            {QStringLiteral("walk_bad_form"), [] { return new zlc::bad_form; }, {}},
            {QStringLiteral("walk_sched_form"), [] { return new zlc::sched_form; }, {}},
            {QStringLiteral("walk_log_form"), [] { return new zlc::log_form; }, {}},
            {QStringLiteral("walk_frmReplies"), [] { return new zlc::frmReplies; }, {}},
            {QStringLiteral("walk_frmReplyDetails"), [&owner] { return new zlc::frmReplyDetails(owner); }, {}},
            {QStringLiteral("walk_frmRecipients"), [&owner] { return new zlc::frmRecipients(owner); }, {}},
            {QStringLiteral("walk_frmReports"), [] { return new zlc::frmReports; }, {}},
        });
    // Nine entries are given above, so a window passed over by the walk makes the test fail. A new
    // entry needs this number raised.
    EXPECT_EQ(walked.size(), 9);
}

ZL_DB_ENGINES(QueueTextFit);

}  // namespace
