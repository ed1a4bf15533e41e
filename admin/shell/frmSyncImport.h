// The synchronisation import page: whether the service program imports
// configuration files by itself, how often, from which folder, which kinds
// and for each kind how (add, update, add/update, add/update/remove). It only
// stores the settings row (audit row first); the page is left without a
// question. Failures go to the reporter ("frmSyncImport ...") and run again.
#pragma once

#include "admin/shell/SettingsPage.h"
#include "shared/widgets/ZlComboBox.h"

#include <QCheckBox>

#include <array>

namespace zladmin {

class frmSyncImport : public SettingsPage {
    Q_OBJECT
public:
    explicit frmSyncImport(QWidget* parent);
    void Load() override;
    void Apply() override { apply_Click(); }

    QCheckBox chkEnabled;
    QLineEdit txtInterval;
    QLineEdit txtFolder;
    QCheckBox chkCarriers;
    ZlComboBox lstCarrierType;
    QCheckBox chkRecipients;
    ZlComboBox lstRecipientType;
    QCheckBox chkGroups;
    ZlComboBox lstGroupType;
    QCheckBox chkSecurity;
    ZlComboBox lstSecurityType;
    QPushButton apply;

public slots:
    void apply_Click();

private:
    struct Kind {
        QCheckBox* box;
        ZlComboBox* type;
    };
    std::array<Kind, 4> kinds()
    {
        return {{{&chkCarriers, &lstCarrierType},
                 {&chkRecipients, &lstRecipientType},
                 {&chkGroups, &lstGroupType},
                 {&chkSecurity, &lstSecurityType}}};
    }
    // The type as stored: a value no item shows (only an imported settings
    // file brings one) is kept unless an item is picked.
    qint16 typeToStore(int kind);
    std::array<qint16, 4> storedTypes_{};
};

}  // namespace zladmin
