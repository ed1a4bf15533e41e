// The server chooser of archive mode, "Select Server": "(ALL)" and every
// distinct exact server text of the messages, an editable combo box and
// Apply. ReportServer is "(ALL)" from the load on; Apply stores the box's
// text as it stands; the close box leaves "(ALL)". Choose() skips the
// window when there is nothing to choose. Database errors pass to the caller.
#pragma once

#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QPushButton>

namespace zladmin {

// The server the message reports keep: "" or "(ALL)" every server.
inline QString ReportServer;

class frmServerList : public ZlDialog {
    Q_OBJECT
public:
    explicit frmServerList(QWidget* parent = nullptr);
    void Load() override;

    // Loads the chooser and asks through the prompt unless "(ALL)" is its
    // only entry.
    static void Choose();

    QLabel Label1;
    ZlComboBox cmbServer;
    QPushButton btnApply;

public slots:
    void btnApply_Click();
};

}  // namespace zladmin
