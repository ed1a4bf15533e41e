// The synchronisation export page: whether the service program exports the
// configuration by itself, how often, which kinds and into which of eight
// folders. It only stores the settings row (audit row first); the page is
// left without a question. Failures go to the reporter ("frmSyncExport ...")
// and run again.
#pragma once

#include "admin/shell/SettingsPage.h"

#include <QCheckBox>

#include <array>

namespace zladmin {

class frmSyncExport : public SettingsPage {
    Q_OBJECT
public:
    explicit frmSyncExport(QWidget* parent);
    void Load() override;
    void Apply() override { apply_Click(); }

    QCheckBox chkEnabled;
    QLineEdit txtInterval;
    std::array<QLineEdit, 8> txtFolder;  // txtFolder1 to txtFolder8
    QCheckBox chkCarriers;
    QCheckBox chkRecipients;
    QCheckBox chkGroups;
    QCheckBox chkSecurity;
    QPushButton apply;

public slots:
    void apply_Click();

private:
    QList<QCheckBox*> kinds() { return {&chkCarriers, &chkRecipients, &chkGroups, &chkSecurity}; }
};

}  // namespace zladmin
