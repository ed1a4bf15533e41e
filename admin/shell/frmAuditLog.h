// The audit list "Audit Log": every audit row, oldest first, in six columns,
// with Refresh, a copy of the list to the clipboard (each cell in double
// quotes, commas between, CR LF after each row) and Close. Failures go to the
// reporter ("frmAuditLog_load", "frmAuditLog btnRefresh", "frmAuditLog
// btnClipboard") and run again.
#pragma once

#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

#include <QPushButton>

namespace zladmin {

class frmAuditLog : public ZlDialog {
    Q_OBJECT
public:
    frmAuditLog();
    void Load() override;

    ZlList AuditGrid;
    QPushButton btnRefresh;
    QPushButton btnClipboard;
    QPushButton btnClose;

    // The clipboard text of the list as it stands.
    QString ClipboardText() const;

public slots:
    void btnRefresh_Click();
    void btnClipboard_Click();
    void btnClose_Click();

private:
    void Fill(const char* procedure);
};

}  // namespace zladmin
