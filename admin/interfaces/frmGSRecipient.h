// The field rules page of the ASCII interface (fields 11-13) and the serial
// input (1-3): recipient, sender or message static (the recipient from the
// plain recipients and groups) or cut between two patterns with offsets, and
// optionally looked up ("Edit Table"). A blank static recipient or sender, or
// an offset that is no whole number, is refused. Failures go to the reporter.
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
