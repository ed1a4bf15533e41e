// "Reply Message Details": one reply of the replies window whole (sender,
// received time, the text with its line breaks), with the replies window's
// Resolved, Reply, Move and Copy. A reply gone since the list was read opens
// no window; a read failure raises to the caller's guard.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace zlc {

class frmReplies;

class frmReplyDetails : public ZlDialog {
    Q_OBJECT
public:
    explicit frmReplyDetails(frmReplies& replies);
    // Fills the window from the replies list's row; false when the reply
    // has gone.
    bool LoadReply(int row);

    QLabel lblSender, lblReceived, lblMessage;
    QLineEdit txtSender, txtReceived;
    QPlainTextEdit txtMessage;
    QPushButton btnResolved, btnReply, btnMove, btnCopy, btnClose;

private:
    // Hides this window, runs the replies window's button and closes.
    void RunOnReplies(QPushButton& button);
    frmReplies& replies_;
};

}  // namespace zlc
