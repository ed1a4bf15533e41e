// Registers the queue, history, scheduled and replies windows in the client's
// window registry under their names, replacing the "Not Available" box.
#pragma once

namespace zlc {

void RegisterQueueWindows();

}  // namespace zlc
