// The rename window of a recipient, a group or a display group: it asks for
// a new key and full name, checks both and hands them back through
// RenameNewName (empty: no rename) and RenameNewFullName. It changes nothing
// itself; the opener sets the captions and boxes after Load, runs it modally
// and does the rename. A refused entry shows its box and keeps the window.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zladmin {

class frmRename : public ZlDialog {
    Q_OBJECT
public:
    explicit frmRename(QWidget* parent = nullptr);
    // Centred over the main window; both shared values cleared.
    void Load() override;

    QLabel lblNewFullName;
    QLineEdit txtNewFullName;
    QLabel lblNewName;
    QLineEdit txtNewName;
    QPushButton btnRename;
    QPushButton btnCancel;

public slots:
    void btnRename_Click();
    void btnCancel_Click();

protected:
    // Activate: the whole full name selected.
    void showEvent(QShowEvent* event) override;

private:
    void txtNewFullName_LostFocus();
};

}  // namespace zladmin
