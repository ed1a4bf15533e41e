// The connector two-way page: whether one connector reads replies, through
// which carrier and for which recipient or group (three columns of its
// `dialers` row). The connector number is taken once at load, so the
// closing question's Apply writes to the connector being left. Typing into
// a list alone marks nothing; failures go to the reporter
// ("frmConnector2Way ...") and run again.
#pragma once

#include "admin/shell/SettingsPage.h"
#include "shared/widgets/ZlComboBox.h"

#include <QCheckBox>
#include <QLabel>

namespace zladmin {

class frmConnector2Way : public SettingsPage {
    Q_OBJECT
public:
    explicit frmConnector2Way(QWidget* parent);
    void Load() override;
    void Apply() override { apply_Click(); }

    QCheckBox chkEnableGSM;
    QLabel lblCarrier, lblRecipient;
    ZlComboBox cmbReplyCarrier{nullptr, false};
    ZlComboBox cmbReplyRecipient{nullptr, false};
    QPushButton apply;

public slots:
    void apply_Click();

private:
    qint32 connector_ = 0;
};

}  // namespace zladmin
