// "Scheduled Messages": the rows of this client's station that the scheduler
// has not routed yet, whoever wrote them. Delete takes the selected rows out
// of the queue (completed with an error, only while unsent); Edit moves a row
// into the send window and holds it there, Copy copies it. Failures go to the
// client's error routine and the step runs again.
#pragma once

#include "client/queues/QueueListWindow.h"

namespace zlc {

class sched_form : public QueueListWindow {
    Q_OBJECT
public:
    sched_form();
    void RefreshList() override;

    QPushButton btnDelete;
    QPushButton btnEdit;
    QPushButton btnCopy;

    static void Register();

public slots:
    void btnDelete_Click();
    void btnEdit_Click();
    void btnCopy_Click();

protected:
    QList<QueueQuery> Queries() const override;
    void Form_Unload(int& Cancel) override;
};

}  // namespace zlc
