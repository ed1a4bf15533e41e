// Adds (AddMode) or edits one watched file of the list of frmAdvAscii: the
// recipient ("*" or a key of the tree, filled by a timer once the dialog is
// up, under the hourglass), from, file name (cut to 250), file type and folder (always with its
// "/", cut to 249 before it; a missing folder is a warning only). It writes
// only the list. Failures of its steps go to the reporter.
#pragma once

#include "admin/interfaces/InterfacePages.h"
#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace zladmin {

class frmAdvAscii;

class frmAddAscii : public ZlDialog {
    Q_OBJECT
public:
    frmAddAscii(frmAdvAscii& list, QWidget* parent);
    void Load() override;

    QLabel lblUser, lblFrom, lblFname, lblFileType, lblPath;
    LetterList fuser, lstFileType;
    QLineEdit ffrom, ffname, ffpath;
    QPushButton Command1, btnCancel, btnApply;
    QTimer tmrFillRecipients;

public slots:
    void tmrFillRecipients_Timer();
    void ffpath_LostFocus();
    void Command1_Click();
    void btnApply_Click();

private:
    frmAdvAscii& list_;
    int row_ = -1;
};

}  // namespace zladmin
