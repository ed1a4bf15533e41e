// The recipient picker of the replies window's Move ("Move To", one
// recipient) and Copy ("Send Copy To", any number): every entry of the send
// window's two lists in name order. Apply hands the chosen keys to the
// replies window's ActionList; Close hands nothing. Nothing here fails.
#pragma once

#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

#include <QPushButton>

namespace zlc {

class frmReplies;

class frmRecipients : public ZlDialog {
    Q_OBJECT
public:
    explicit frmRecipients(frmReplies& replies);
    void Load() override;

    ZlList lstRecipients;
    QPushButton btnApply;
    QPushButton btnClose;

public slots:
    void btnApply_Click();

private:
    frmReplies& replies_;
};

}  // namespace zlc
