#include "client/queues/bad_form.h"

#include "client/core/ClientWindowRegistry.h"
#include "client/queues/Resend.h"

namespace zlc {

namespace {

const QueueListWindow::Kind kbad{"bad_form", "Bad Messages", "Requested", "date_time_requested", "\"error\" = TRUE", "bad_form RefreshList", "\"error\" = TRUE", false, true};

}  // namespace

bad_form::bad_form() : TransactionListWindow(kbad, "Command2", "Resend") {}

void bad_form::action_Click() { ResendSelected(*this, Status_Grid, QStringLiteral("bad_form command2")); }

void bad_form::Register()
{
    QCNet::RegisterWindow(QStringLiteral("bad_form"),
                          [] { OpenClientWindowOnce(QStringLiteral("bad_form"), [] { return new bad_form; }); });
}

}  // namespace zlc
