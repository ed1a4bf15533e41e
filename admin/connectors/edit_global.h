// The global connector settings page: the five values of the settings row
// that every connector shares (poll, reply check, threshold, retries, retry
// interval). A box's limits run when it is left, and Apply runs every box's
// limits before its one UPDATE, since Enter applies while a box still holds
// the focus. Failures go to the reporter ("edit_global ...") and run again.
#pragma once

#include "admin/shell/SettingsPage.h"

#include <QLabel>

namespace zladmin {

class edit_global : public SettingsPage {
    Q_OBJECT
public:
    explicit edit_global(QWidget* parent);
    void Load() override;
    void Apply() override { apply_Click(); }

    QLabel lblPoll, lblReplyPoll, lblThreshold, lblRetries, lblInterval;
    QLabel lblPollUnit, lblReplyUnit, lblIntervalUnit;
    QLineEdit fpoll, freplypoll, fthreshold, fretries, finterval;
    QPushButton apply;

    // The box's limits: an out-of-range value is replaced by its bound.
    void Limit(QLineEdit& box);

public slots:
    void apply_Click();
};

}  // namespace zladmin
