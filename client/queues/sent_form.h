// "Sent Messages": the delivered rows of this client's open transactions;
// Resend queues the selected rows again, each under a transaction of its own.
#pragma once

#include "client/queues/QueueListWindow.h"

namespace zlc {

class sent_form : public TransactionListWindow {
    Q_OBJECT
public:
    sent_form();
    QPushButton& Command2 = action;
    static void Register();

protected:
    void action_Click() override;  // Command2_Click
};

}  // namespace zlc
