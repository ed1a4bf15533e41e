// The Resend buttons of the sent, failed and history windows: each selected
// row's message queued again for its recipient, due at once, under a
// transaction number of its own that joins the client's open transactions.
// A row gone since the list was filled, or one without a recipient, is passed
// over. Database failures go to the client's error routine under the
// button's text and the step runs again.
#pragma once

#include <QString>

class QWidget;
class ZlList;

namespace zlc {

// The rows inserted; the send window's counters are recounted afterwards.
int ResendSelected(QWidget& window, ZlList& list, const QString& procedure);

}  // namespace zlc
