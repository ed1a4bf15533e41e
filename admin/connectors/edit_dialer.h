// The connector settings page: one connector's `dialers` row (init string, dialling prefix,
// dedicated carriers, serial port, direct line), the connector named by PathHead. Apply is one
// UPDATE after its audit row; it first runs the focused field's cut and holds every value to its
// limit (prefix 20, init string 80, port 0 to 64), since Enter applies before a field is left.
// Failures go to the reporter ("edit_dialer ...") and run again.
#pragma once

#include "admin/shell/SettingsPage.h"
#include "shared/widgets/ZlComboBox.h"

#include <QCheckBox>
#include <QLabel>

namespace zladmin {

class edit_dialer : public SettingsPage {
    Q_OBJECT
public:
    explicit edit_dialer(QWidget* parent);
    void Load() override;
    void Apply() override { apply_Click(); }

    // The init strings offered, in their order.
    static const QStringList InitStrings;

    QLabel lblDialer, lblInit, lblPrefix, lblCarrier, lblPort;
    QLineEdit fdialer;
    ZlComboBox finit_string{nullptr, false};
    QLineEdit fdial_prefix;
    ZlComboBox fded_carrier{nullptr, false};
    ZlComboBox lstPort{nullptr, false};
    QCheckBox fdirect;
    QPushButton apply;

public slots:
    void apply_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Lay();
    void Wire();
    void HoldLimits();
    // The row's dedicated flag as loaded, then as the last Apply left it.
    bool dedicated_ = false;
    QString carrierOnFocus_;
};

}  // namespace zladmin
