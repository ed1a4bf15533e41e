// The record boundaries page of the ASCII interface and of the serial
// input: start pattern and offset, end pattern and offset. Patterns are
// stored as typed (cut to 40 characters), offsets only as whole numbers
// (else "The offset must be a whole number" and nothing is written).
// Failures go to the reporter ("frmGSRecord ...") and run again.
#pragma once

#include "admin/shell/SettingsPage.h"

#include <QLabel>

namespace zladmin {

class frmGSRecord : public SettingsPage {
    Q_OBJECT
public:
    explicit frmGSRecord(QWidget* parent);
    void Load() override;
    void Apply() override { apply_Click(); }

    QLabel lblStartPattern, lblStartOffset, lblEndPattern, lblEndOffset;
    QLineEdit txtStartPattern, txtStartOffset, txtEndPattern, txtEndOffset;
    QPushButton apply;

public slots:
    void apply_Click();

private:
    QStringList columns() const;
};

}  // namespace zladmin
