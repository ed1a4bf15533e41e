// The pattern symbols page of the ASCII interface and of the serial input:
// the single and multiple wildcards, the end-of-record symbol and the ASCII
// value delimiter, one character each (a box left empty gets its default).
// Apply writes the audit row and the four columns as typed. Failures go to
// the reporter ("frmGSSymbols ...") and run again.
#pragma once

#include "admin/shell/SettingsPage.h"

#include <QLabel>

namespace zladmin {

class frmGSSymbols : public SettingsPage {
    Q_OBJECT
public:
    explicit frmGSSymbols(QWidget* parent);
    void Load() override;
    void Apply() override { apply_Click(); }

    QLabel lblSingleWildcard, lblMultipleWildcard, lblEOR, lblDelimiter;
    QLineEdit txtSingleWildcard, txtMultipleWildcard, txtEOR, txtDelimiter;
    QPushButton apply;

    // The one-character rule of a box.
    static void OneCharacter(QLineEdit& box, const QString& fallback);

public slots:
    void apply_Click();

private:
    QStringList columns() const;
};

}  // namespace zladmin
