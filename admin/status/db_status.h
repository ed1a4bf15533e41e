// The database status page: the size of the database file in KiB ("N/A" on
// the server database; the main file only, its WAL not counted) and eight
// record counts, each one COUNT(*) with the window's events run between
// them. Refresh is disabled while a read runs. Failures go to the reporter
// ("db_status RefreshStatus") and run again.
#pragma once

#include "admin/status/StatusPage.h"

namespace zladmin {

class db_status : public StatusPage {
    Q_OBJECT
public:
    explicit db_status(QWidget* parent);
    void RefreshStatus() override;
    // The eight statements, in the order of the boxes.
    static QStringList CountStatements();

    QLineEdit fdb_size, fcarrier_records, fuser_records, fgroup_records, fdisplay_group_records, fmessage_records,
        flocal, fsched, fpending;
    QPushButton btnRefresh;

public slots:
    void btnRefresh_Click();
};

}  // namespace zladmin
