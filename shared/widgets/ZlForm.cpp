/*
 * Keeps Forms() in step with the life of two window bases and puts Form_Unload between a wish to
 * close and the end. The constructors join the list; ZlForm leaves it on unload and again,
 * harmlessly, in its destructor, ZlDialog only in its destructor. A flag in each class tells
 * closeEvent that the end is already decided, so Form_Unload is not asked twice.
 */
#include "shared/widgets/ZlForm.h"

#include "shared/forms/ZlMainForm.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace {

void JoinForms(QObject* form) { Forms().append(QPointer<QObject>(form)); }

void LeaveForms(QObject* form)
{
    Forms().removeAll(QPointer<QObject>(form));
    // Entries whose form has died read as null and equal an empty QPointer, so this drops them
    // too.
    Forms().removeAll(QPointer<QObject>());
}

bool IsEnter(const QKeyEvent* event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }

}  // namespace

// ---- ZlForm -------------------------------------------------------------------

ZlForm::ZlForm(const QString& formName, QWidget* parent) : QWidget(parent)
{
    setObjectName(formName);
    JoinForms(this);
}

ZlForm::~ZlForm() { LeaveForms(this); }

bool ZlForm::Unload()
{
    if (unloaded_)
        return true;
    int Cancel = 0;
    Form_Unload(Cancel);
    if (Cancel != 0)
        return false;
    unloaded_ = true;
    LeaveForms(this);
    hide();
    // Not deleted at once: the call may come from a click of the form's own button, whose handler
    // is still running on this object.
    deleteLater();
    return true;
}

void ZlForm::keyPressEvent(QKeyEvent* event)
{
    if (IsEnter(event) && defaultButton_ && defaultButton_->isEnabled() && defaultButton_->isVisible()) {
        defaultButton_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZlForm::closeEvent(QCloseEvent* event)
{
    if (unloaded_ || Unload())
        event->accept();
    else
        event->ignore();
}

// ---- ZlDialog -----------------------------------------------------------------

ZlDialog::ZlDialog(const QString& formName, QWidget* parent) : QDialog(parent)
{
    setObjectName(formName);
    JoinForms(this);
}

ZlDialog::~ZlDialog() { LeaveForms(this); }

// Only buttons that exist now are found, so call this once the dialog's buttons are made.
void ZlDialog::setDefaultButton(QPushButton* button)
{
    // Only this button answers Enter, whichever button has the focus.
    for (auto* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    if (button)
        button->setDefault(true);
}

void ZlDialog::Unload(int result)
{
    // done() may close the dialog and so reach closeEvent, which must then accept without asking
    // Form_Unload.
    unloading_ = true;
    done(result);
    unloading_ = false;
}

void ZlDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (cancelButton_ && cancelButton_->isEnabled())
            cancelButton_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ZlDialog::closeEvent(QCloseEvent* event)
{
    if (unloading_ || !isVisible()) {
        event->accept();
        return;
    }
    int Cancel = 0;
    Form_Unload(Cancel);
    if (Cancel != 0) {
        event->ignore();
        return;
    }
    Unload(QDialog::Rejected);
    event->accept();
}

void ZlDialog::reject()
{
    // Reached by QDialog's own Escape handling only when it bypasses ours;
    // treat it as the close box.
    close();
}
