// The status page of one module (the scheduler, or an input interface; the
// desktop-client interface has no flag of its own and shows the
// scheduler's): the module named by PathHead and its state flag of the
// `control` row. Failures go to the reporter
// ("service_status RefreshStatus") and run again.
#pragma once

#include "admin/status/StatusPage.h"

namespace zladmin {

class service_status : public StatusPage {
    Q_OBJECT
public:
    explicit service_status(QWidget* parent);
    void RefreshStatus() override;
    // The `control` column of a module text; "" for none.
    static QString StateColumn(const QString& module);

    QLineEdit fservice, fstatus;
    QPushButton refresh;
};

}  // namespace zladmin
