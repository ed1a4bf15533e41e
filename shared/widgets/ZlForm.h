// The bases of the desktop programs' forms. ZlForm is a panel or child
// window (a QWidget), ZlDialog a dialog box (a QDialog); both join the
// program's list of loaded forms (Forms()) under their form name, run the
// form's Load, and run Form_Unload(Cancel) on every unload, the close box
// included: a Cancel set keeps the form. Enter presses the enabled default
// button; a dialog's Escape does nothing unless a Cancel key is bound.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <QPushButton>

class ZlForm : public QWidget {
    Q_OBJECT
public:
    explicit ZlForm(const QString& formName, QWidget* parent = nullptr);
    ~ZlForm() override;

    // Form_Load: fills the form; the caller shows it.
    virtual void Load() {}
    // Lays the controls out again for the main window's size (the panels
    // that have one).
    virtual void ResizeForm() {}
    // Runs Form_Unload; unless it set Cancel the form leaves Forms(), hides
    // and is deleted once control returns to the event loop. True when it
    // is unloaded (also when it already was).
    bool Unload();
    bool Unloaded() const { return unloaded_; }

    // The button that Enter presses while it is enabled.
    void setDefaultButton(QPushButton* button) { defaultButton_ = button; }

protected:
    virtual void Form_Unload(int& Cancel) { (void)Cancel; }
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<QPushButton> defaultButton_;
    bool unloaded_ = false;
};

class ZlDialog : public QDialog {
    Q_OBJECT
public:
    explicit ZlDialog(const QString& formName, QWidget* parent = nullptr);
    ~ZlDialog() override;

    virtual void Load() {}
    // The button that Escape presses; none by default.
    void setCancelButton(QPushButton* button) { cancelButton_ = button; }
    void setDefaultButton(QPushButton* button);
    // The dialog's own end: done() without asking Form_Unload again.
    void Unload(int result = QDialog::Rejected);

protected:
    virtual void Form_Unload(int& Cancel) { (void)Cancel; }
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape and the close box come here; Form_Unload decides.
    void reject() override;

private:
    QPointer<QPushButton> cancelButton_;
    bool unloading_ = false;
};
