// The three small windows of the start-up road: wait_form (the bouncing
// "PLEASE WAIT" while the road works), frmEnterPassword (the database
// password, for this run only) and frmRightClick (the first-use hint before
// the main window). None fails; each reports only through DialogCancelled.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace zladmin {

class wait_form : public ZlForm {
    Q_OBJECT
public:
    wait_form();
    void Load() override;
    QLabel label1;
    QTimer Timer1;
    int Indent() const { return indent_; }

public slots:
    void Form_Activate();
    void Timer1_Timer();

private:
    void showIndent();
    int indent_ = 4;
    bool growing_ = true;
};

// The start-up window, while the road shows it.
wait_form* StartupWindow();
void ShowStartupWindow();
void UnloadStartupWindow();

class frmEnterPassword : public ZlDialog {
    Q_OBJECT
public:
    frmEnterPassword();
    void Load() override;
    QLabel Label1;
    QLabel Label3;
    QLineEdit fpassword;
    QPushButton btnApply;
    QPushButton btnCancel;

public slots:
    void btnApply_Click();
    void btnCancel_Click();
};

class frmRightClick : public ZlDialog {
    Q_OBJECT
public:
    frmRightClick();
    void Load() override;
    QLabel lblWelcome;
    QPlainTextEdit Text1;
    QPushButton btnContinue;

    static QString HintText();

public slots:
    void btnContinue_Click();
};

}  // namespace zladmin
