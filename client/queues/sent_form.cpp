/*
 * Shows delivered messages and hands the selected ones to ResendSelected, which does all the work
 * of queueing them again.
 */
#include "client/queues/sent_form.h"

#include "client/core/ClientWindowRegistry.h"
#include "client/queues/Resend.h"

namespace zlc {

namespace {

// Asking for error = FALSE as well as sent = TRUE matters: cancelled and withdrawn messages are
// also stored as sent, but with error set.
const QueueListWindow::Kind ksent{"sent_form", "Sent Messages", "Sent", "date_time_sent", "\"sent\" = TRUE AND \"error\" = FALSE", "sent_form RefreshList", "\"sent\" = TRUE", false, false};

}  // namespace

sent_form::sent_form() : TransactionListWindow(ksent, "Command2", "Resend") {}

void sent_form::action_Click() { ResendSelected(*this, Status_Grid, QStringLiteral("sent_form command2")); }

void sent_form::Register()
{
    QCNet::RegisterWindow(QStringLiteral("sent_form"),
                          [] { OpenClientWindowOnce(QStringLiteral("sent_form"), [] { return new sent_form; }); });
}

}  // namespace zlc
