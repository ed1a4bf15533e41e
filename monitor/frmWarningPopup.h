// The monitor's warning popup "ZL Monitor Warning": one window that shows
// the latest alert text above all other windows at the top-left corner of
// the screen; OK takes it off the top, hides and unloads it. Nothing fails.
#pragma once

#include "shared/widgets/ZlForm.h"

class QLineEdit;
class QPushButton;

namespace zlmonitor {

class frmWarningPopup : public ZlForm {
    Q_OBJECT
public:
    frmWarningPopup();
    void btnOk_Click();

    // Loads the popup when needed, sets the text, raises it on top at 0, 0.
    static void ShowWarning(const QString& text);
    // The loaded popup, or nullptr.
    static frmWarningPopup* Current();

    QLineEdit* txtWarning = nullptr;
    QPushButton* btnOk = nullptr;
};

}  // namespace zlmonitor
