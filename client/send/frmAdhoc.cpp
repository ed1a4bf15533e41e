/*
 * Asks for the PIN or ID of an ad-hoc recipient and leaves it in the send window's AdhocPin. Load
 * stops the send window's repeat timer and clears the old PIN, Apply or Cancel sets the new state,
 * and done starts the timer again.
 */
#include "client/send/frmAdhoc.h"

#include "client/core/QCNet.h"
#include "client/send/send_form.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>

namespace zlc {

frmAdhoc::frmAdhoc() : ZlDialog(QStringLiteral("frmAdhoc"))
{
    // A fixed frame with a title only: the window ends through its buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Ad-Hoc Entry Screen"));
    Label1.setObjectName(QStringLiteral("Label1"));
    Label1.setText(QStringLiteral("You have chosen an Ad-Hoc user.  Please enter an ID/PIN number for the recipient "
                                  "you want to page."));
    Label1.setWordWrap(true);
    Label2.setObjectName(QStringLiteral("Label2"));
    Label2.setText(QStringLiteral("PIN/ID"));
    fpin.setObjectName(QStringLiteral("fpin"));
    Label2.setBuddy(&fpin);
    btnApply.setObjectName(QStringLiteral("btnApply"));
    btnApply.setText(QStringLiteral("Apply"));
    btnCancel.setObjectName(QStringLiteral("btnCancel"));
    btnCancel.setText(QStringLiteral("Cancel"));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    grid->addWidget(&Label1, 0, 0, 1, 3);
    grid->addWidget(&Label2, 1, 0);
    grid->addWidget(&fpin, 1, 1, 1, 2);
    grid->addWidget(&btnApply, 2, 1);
    grid->addWidget(&btnCancel, 2, 2);
    // Ties the dialog's size to its layout, so the label's minimum width below decides how wide
    // the window gets.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    Label1.setMinimumWidth(ZlTwips::ToPixels(4200));
    setDefaultButton(&btnApply);
    setCancelButton(&btnCancel);
    connect(&btnApply, &QPushButton::clicked, this, &frmAdhoc::btnApply_Click);
    connect(&btnCancel, &QPushButton::clicked, this, &frmAdhoc::btnCancel_Click);
}

void frmAdhoc::Load()
{
    send_form* owner = QCNet::SendForm;
    if (!owner)
        return;
    setWindowIcon(owner->windowIcon());
    owner->repeat_timer.stop();
    // Cleared at the start, so an end by Escape, which may not run btnCancel_Click, cannot leave
    // the PIN of an earlier recipient.
    owner->AdhocPin.clear();
    adjustSize();
    mdlZLCommon::center_on_form(this, owner);
}

// Every end of the window passes here: Apply, Cancel, Escape and the close
// box alike, so polling always resumes.
void frmAdhoc::done(int result)
{
    ZlDialog::done(result);
    // Looked up again and not remembered from Load, since the send window may be absent by now.
    if (QCNet::SendForm)
        QCNet::SendForm->repeat_timer.start();
}

void frmAdhoc::btnApply_Click()
{
    // Longer input is cut without a message, and the box then holds the same text that is handed
    // over.
    if (fpin.text().size() > kLongestPin)
        fpin.setText(ZlText::CutChars(fpin.text(), kLongestPin));
    if (QCNet::SendForm)
        QCNet::SendForm->AdhocPin = fpin.text();
    // The PIN is stored before this call ends the dialog. An empty PIN is accepted too, so only
    // the result tells Apply from Cancel in that case.
    Unload(QDialog::Accepted);
}

void frmAdhoc::btnCancel_Click()
{
    if (QCNet::SendForm)
        QCNet::SendForm->AdhocPin.clear();
    Unload(QDialog::Rejected);
}

}  // namespace zlc
