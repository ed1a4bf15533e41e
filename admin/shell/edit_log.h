// The logging settings page: disk logs, level, trim length and archiving of
// the settings row, and the monitor switch, port and hosts of the registry
// (changeable only as root; shown locked otherwise). Apply writes the audit
// row first, then checks every host (address or name) before anything is
// stored; a rejected host shows its box and stores nothing. Failures go to
// the reporter ("edit_log ...") and run again.
#pragma once

#include "admin/shell/SettingsPage.h"
#include "shared/widgets/ZlComboBox.h"

#include <QCheckBox>
#include <QLabel>

#include <array>

namespace zladmin {

class edit_log : public SettingsPage {
    Q_OBJECT
public:
    explicit edit_log(QWidget* parent);
    void Load() override;
    void Apply() override { apply_Click(); }

    QCheckBox flog_to_disk;
    ZlComboBox lstLogLevel;
    QCheckBox fArchive;
    QLineEdit flog_length;
    QCheckBox fmonitor;
    QLineEdit fport;
    std::array<QLineEdit, 4> fip;  // fip0 to fip3
    QLabel Label8;
    QLabel Label9;  // the Host0 label; a double click unlocks fip0
    QPushButton apply;

public slots:
    void apply_Click();
    void fmonitor_Click();
    void Label9_DblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LengthEnabling();
    // False after the host's box was shown.
    bool CheckHosts();
    QList<QWidget*> monitorControls_;
    qint32 storedLevel_ = 0;
};

}  // namespace zladmin
