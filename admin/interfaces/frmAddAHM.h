// Adds (AddMode) or edits one range of the ad-hoc map page's list: the first
// and last id (cut to 40 characters) and the ad-hoc recipient, offered from
// the ad-hoc recipients that accept the interface the page serves. An add
// without a recipient adds nothing. Failures of its read go to the reporter.
#pragma once

#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QLineEdit>

namespace zladmin {

class frmAHM;

class frmAddAHM : public ZlDialog {
    Q_OBJECT
public:
    frmAddAHM(frmAHM& page, QWidget* parent);
    void Load() override;

    QLabel lblFirst, lblLast, lblRecipient;
    QLineEdit ffirstid, flastid;
    ZlComboBox frecipient;
    QPushButton btnApply, bntCancel;

public slots:
    void btnApply_Click();

private:
    frmAHM& page_;
    int row_ = -1;
};

}  // namespace zladmin
