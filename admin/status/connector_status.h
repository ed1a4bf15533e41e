// The status page of one connector: the connector named by PathHead and the
// state flag of its `dialers` row, as text only (no colour). A missing row
// shows "Stopped". Failures go to the reporter ("connector_status load" or
// "... refresh") and run again.
#pragma once

#include "admin/status/StatusPage.h"

namespace zladmin {

class connector_status : public StatusPage {
    Q_OBJECT
public:
    explicit connector_status(QWidget* parent);
    void Load() override;
    void RefreshStatus() override { Read("connector_status refresh"); }

    QLineEdit fconnector, fstatus;
    QPushButton refresh;

private:
    using StatusPage::Read;
    void Read(const char* procedure);
};

}  // namespace zladmin
