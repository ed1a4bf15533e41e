// The field rules page of the ASCII interface (fields 11-13) and of the
// serial input (1-3): the recipient, sender or message either static (a
// stored value; the recipient picked from the plain recipients and groups)
// or cut out of the record between two patterns with their offsets, and
// optionally passed through the lookup table ("Edit Table"). A blank static
// recipient or sender, or an offset that is no whole number, is refused with
// a box and nothing is written. Failures go to the reporter and run again.
#pragma once

#include "admin/interfaces/InterfacePages.h"
#include "admin/shell/SettingsPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

namespace zladmin {

class frmGSRecipient : public SettingsPage {
    Q_OBJECT
public:
    explicit frmGSRecipient(QWidget* parent);
    void Load() override;
    void Apply() override { apply_Click(); }

    QRadioButton optStatic, optDynamic;
    QLabel lblRecipient, lblStartPattern, lblStartOffset, lblEndPattern, lblEndOffset;
    LetterList lstRecipients;
    QLineEdit txtRecipient, txtStartPattern, txtStartOffset, txtEndPattern, txtEndOffset;
    QCheckBox chkLookup;
    QPushButton btnLookup, apply;

    // 1 recipient, 2 sender, 3 message.
    static qint32 FieldKind();

public slots:
    void apply_Click();
    void btnLookup_Click();

private:
    QString prefix() const;
    void fillRecipients();
    void setStaticState(bool isStatic);
};

}  // namespace zladmin
