// The database settings page: purge and archive ages, the four labels of the
// recipients' extra fields and the backup prompt code of the settings row,
// and "Run Purge Now". A day count that is no number is refused with a box
// (a purge bound of "0 days" would delete every completed message); the
// purge's time bound is computed here and bound. Failures go to the
// reporter ("edit_db ...", "btnPurgeNow") and run again.
#pragma once

#include "admin/shell/SettingsPage.h"
#include "shared/widgets/ZlComboBox.h"

#include <QCheckBox>
#include <QLabel>

#include <array>
#include <optional>

namespace zladmin {

class edit_db : public SettingsPage {
    Q_OBJECT
public:
    explicit edit_db(QWidget* parent);
    void Load() override;
    void Apply() override { apply_Click(); }

    QLineEdit fpurge_after;
    std::array<QLineEdit, 4> txtExtra;  // txtExtra1 to txtExtra4
    QCheckBox chkArchive;
    QLineEdit txtMoveAfter;
    ZlComboBox cmbBackup;
    QCheckBox chkBackupMessages;
    QPushButton btnPurgeNow;
    QPushButton apply;

    // The backup code of the page's two controls.
    qint32 BackupCode() const;

public slots:
    void apply_Click();
    void btnPurgeNow_Click();
    void chkArchive_Click();

private:
    // The day count of fpurge_after, or nothing (after a box) when it is no number.
    std::optional<qint32> PurgeDays();
};

}  // namespace zladmin
