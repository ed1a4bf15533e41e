// The status page of the input interfaces: the six state flags of the
// `control` row side by side (the desktop-client interface shows the
// scheduler's flag). Failures go to the reporter
// ("interfaces_status RefreshStatus") and run again.
#pragma once

#include "admin/status/StatusPage.h"

namespace zladmin {

class interfaces_status : public StatusPage {
    Q_OBJECT
public:
    explicit interfaces_status(QWidget* parent);
    void RefreshStatus() override;

    QLineEdit frizedavi, froverid, fdazazuzaz, fvedezo, fzovera, fgui;
    QPushButton refresh;
};

}  // namespace zladmin
