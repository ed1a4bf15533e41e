// The "Export Options" dialog: which messages an export of the settings
// takes, left in ExportMessagesOption (1 none, 2 pending only, 3 all; 0 after
// Cancel or the close box). Started from any node but the export node of
// every table ("All"), it offers only the two message choices. It cannot fail.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>

namespace zladmin {

class frmExportMessages : public ZlDialog {
    Q_OBJECT
public:
    explicit frmExportMessages(QWidget* parent = nullptr);
    void Load() override;

    QRadioButton optNoMessages;
    QRadioButton optPendingOnly;
    QRadioButton optAllMessages;
    QButtonGroup choices;
    QPushButton btnCancel;
    QPushButton btnApply;

public slots:
    void btnApply_Click();
    void btnCancel_Click();
};

}  // namespace zladmin
