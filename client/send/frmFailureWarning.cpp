/*
 * Builds a red box with a single OK button and centres it when it loads. OK runs Form_Unload,
 * which has the send window refresh its counters with the warning held back, and then ends the
 * dialog as accepted.
 */
#include "client/send/frmFailureWarning.h"

#include "client/core/QCNet.h"
#include "client/send/send_form.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlTwips.h"
#include "shared/widgets/ZlTwipsControls.h"

namespace zlc {

frmFailureWarning::frmFailureWarning() : ZlDialog(QStringLiteral("frmFailureWarning"))
{
    setWindowTitle(QStringLiteral("Quillcast Pro Warning"));
    // CustomizeWindowHint drops the default title bar buttons, so the box shows its title but no
    // close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setStyleSheet(QStringLiteral("zlc--frmFailureWarning { background: red; } QLabel { background: red; }"));
    ZlTwips::PlaceControls(*this, {
        {&Label1, "Label1", "WARNING", 1440, 120, 1575, 375},
        {&Label2, "Label2", "One or more messages have failed", 120, 600, 4335, 375},
        {&btnOK, "btnOK", "OK", 1560, 1200, 1215, 375},
    });
    // Drawn in 13.5 and 12 point against the 8.25 point face of the layout:
    // the same proportion to the program's font keeps the texts in their
    // places.
    for (auto [label, size] : {std::pair{&Label1, 13.5}, std::pair{&Label2, 12.0}}) {
        QFont f = label->font();
        f.setBold(true);
        // A font sized in pixels reports a point size of -1, so whichever unit is set gets scaled.
        // A 10 point font becomes about 16.4 points for Label1.
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * size / 8.25);
        else
            f.setPixelSize(qRound(f.pixelSize() * size / 8.25));
        label->setFont(f);
        label->setAlignment(Qt::AlignCenter);
    }
    setFixedSize(ZlTwips::Size(4425, 1740));
    setDefaultButton(&btnOK);
    connect(&btnOK, &QPushButton::clicked, this, &frmFailureWarning::btnOK_Click);
}

void frmFailureWarning::Load() { mdlZLCommon::CenterForm(this); }

void frmFailureWarning::btnOK_Click()
{
    int Cancel = 0;
    Form_Unload(Cancel);
    Unload(QDialog::Accepted);
}

void frmFailureWarning::Form_Unload(int& Cancel)
{
    (void)Cancel;
    if (send_form* send = QCNet::SendForm) {
        // Raised around this one refresh and lowered again, so that a later rise in failures can
        // still warn.
        send->SuppressFailureWarning = true;
        send->update_counters();
        send->SuppressFailureWarning = false;
    }
}

}  // namespace zlc
