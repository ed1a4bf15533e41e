// The steps every queue window takes around its work: the fresh retry budget
// of the error routine, the hourglass with events let through and the window
// disabled, and the way back to the send window when the window closes (the
// counters recounted, the next poll at once, the send window enabled and
// focused). Nothing here fails.
#pragma once

class QWidget;

namespace zlc {

void ResetErrorCounters();
// Hourglass on window, pending events run, the window disabled when asked.
void BeginBusy(QWidget& window, bool disable);
void EndBusy(QWidget& window);
// recount: update_counters first; pollSoon: the send window polls after 10 ms.
void ReturnToSendForm(bool recount, bool pollSoon);

}  // namespace zlc
