// The scheduler settings page: the polling interval `sched_poll` (1 to 60
// seconds) of the settings row. Apply writes the audit row first, then the
// row; failures go to the reporter ("edit_sched ...") and run again.
#pragma once

#include "admin/shell/SettingsPage.h"

#include <QLabel>

namespace zladmin {

class edit_sched : public SettingsPage {
    Q_OBJECT
public:
    explicit edit_sched(QWidget* parent);
    void Load() override;
    void Apply() override { apply_Click(); }

    QLabel lblPoll;
    QLineEdit fpoll;
    QPushButton apply;

public slots:
    void apply_Click();
};

}  // namespace zladmin
