// "Pending Messages": the unsent rows of this client's open transactions;
// Cancel withdraws the selected rows (completed with an error, released from
// any claim, only while still unsent) without raising the failure warning.
#pragma once

#include "client/queues/QueueListWindow.h"

namespace zlc {

class pending_form : public TransactionListWindow {
    Q_OBJECT
public:
    pending_form();
    QPushButton& Command1 = action;
    static void Register();

protected:
    void action_Click() override;  // Command1_Click
};

}  // namespace zlc
