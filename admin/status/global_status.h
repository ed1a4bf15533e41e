// The status page of all sixteen connectors: each `dialers` row's state flag
// in box num - 1 (1 to 8 left, 9 to 16 right); a row outside 1 to 16 has no
// box and a box without a row keeps what it showed. Failures go to the
// reporter ("global_status RefreshStatus") and run again.
#pragma once

#include "admin/status/StatusPage.h"

#include <array>

namespace zladmin {

class global_status : public StatusPage {
    Q_OBJECT
public:
    explicit global_status(QWidget* parent);
    void RefreshStatus() override;

    std::array<QLineEdit*, 16> dialer{};
    QPushButton refresh;
};

}  // namespace zladmin
