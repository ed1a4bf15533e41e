// The Copy buttons of the list windows and the scheduled window's Edit: the
// first selected row read back from the queue into the send window (its
// recipient picked, its text in the message box, its due time, repeat and
// stop as the next send's options); Edit then takes the row out of the queue
// while it still waits there, or leaves it and says so. Database failures go
// to the client's error routine under the button's text and run again.
#pragma once

#include <QString>

class QWidget;
class ZlForm;
class ZlList;

namespace zlc {

struct CopyKind {
    QString procedure;   // "pending_form btnedit"
    QString test;        // the condition added to the message id, "" none
    bool sendAtTime;     // the next send keeps the due time
    bool holdRow;        // Edit: delete the waiting row and show the notice
    bool closeOptions;   // the history's copy closes the options window
};

// The outcome: nothing selected or nothing offered (the window stays open),
// or copied or gone (the window closed).
enum class CopyResult { NothingSelected, NoRecipients, Copied, RowGone, NotHeld };

CopyResult CopyToSend(ZlForm& window, ZlList& list, const CopyKind& kind);

}  // namespace zlc
