#include "client/queues/QueueWindowSteps.h"

#include "client/core/QCNet.h"
#include "client/send/send_form.h"

#include <QCoreApplication>
#include <QWidget>

namespace zlc {

void ResetErrorCounters()
{
    QCNet::ErrorCount = 0;
    QCNet::ErrorSeries = 0;
}

void BeginBusy(QWidget& window, bool disable)
{
    window.setCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    if (disable)
        window.setEnabled(false);
}

void EndBusy(QWidget& window)
{
    window.setEnabled(true);
    window.unsetCursor();
}

void ReturnToSendForm(bool recount, bool pollSoon)
{
    send_form* send = QCNet::SendForm;
    if (!send)
        return;
    if (recount)
        send->update_counters();
    if (pollSoon)
        send->repeat_timer.setInterval(10);
    QCNet::EnableSendForm();
    send->activateWindow();
    send->setFocus();
}

}  // namespace zlc
