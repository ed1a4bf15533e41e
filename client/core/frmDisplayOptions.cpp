#include "client/core/frmDisplayOptions.h"

#include "client/core/QCNet.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlTwips.h"
#include "shared/widgets/ZlTwipsControls.h"

#include <QButtonGroup>

namespace zlc {

frmDisplayOptions::frmDisplayOptions(QWidget* setup) : ZlDialog(QStringLiteral("frmDisplayOptions")), setup_(setup)
{
    setWindowTitle(QStringLiteral("Display Options"));
    const struct {
        QCheckBox* check;
        const char* name;
        const char* caption;
    } checks[] = {{&fRemovePresets, "fRemovePresets", "Remove Preset Buttons"},
                  {&fRemoveOptions, "fRemoveOptions", "Remove Schedule Button"},
                  {&fRemoveLogs, "fRemoveLogs", "Remove Logs"},
                  {&fRemoveHelp, "fRemoveHelp", "Remove Help"},
                  {&fRemoveSpell, "fRemoveSpell", "Remove Spell Checking"},
                  {&fSmallFont, "fSmallFont", "Small Recipient Font"},
                  {&fLargeFont, "fLargeFont", "Large Font"},
                  {&fFailureWarning, "fFailureWarning", "Failure Warning Popup"},
                  {&fPresetPrompting, "fPresetPrompting", "Presets Prompting"},
                  {&fConfirmSend, "fConfirmSend", "Confirm Send"},
                  {&fClear, "fClear", "Clear on Send"}};
    int top = 120;
    for (const auto& c : checks) {
        ZlTwips::PlaceControls(*this, {{c.check, c.name, c.caption, 480, top, 2175, 315}});
        top += 260;
    }
    // The label and the frame's inner places are not in the design's
    // table: the label stands over its pair, the frame holds its pair as
    // the first pair stands.
    ZlTwips::PlaceControls(*this, {
        {&Label1, "Label1", "Display group label (G):", 360, 3120, 2415, 255},
        {&optBefore, "optBefore", "Before group's name", 600, 3360, 2175, 255},
        {&optAfter, "optAfter", "After group's name", 600, 3600, 2175, 255},
        {&Frame1, "Frame1", nullptr, 360, 3960, 2415, 855},
        {&btnClose, "btnClose", "Apply", 960, 4920, 1095, 375},
    });
    Frame1.setTitle(QStringLiteral("Minimize To:"));
    ZlTwips::PlaceControls(Frame1, {
        {&optTaskBar, "optTaskBar", "Task Bar", 240, 240, 1935, 255},
        {&optSysTray, "optSysTray", "System Tray", 240, 510, 1935, 255},
    });
    auto* labels = new QButtonGroup(this);  // owned by the dialog
    labels->addButton(&optBefore);
    labels->addButton(&optAfter);
    setFixedSize(ZlTwips::Size(2985, 5505));
    setDefaultButton(&btnClose);
    connect(&btnClose, &QPushButton::clicked, this, &frmDisplayOptions::btnClose_Click);
}

void frmDisplayOptions::Load()
{
    const ClientSettings& s = QCNet::Settings;
    QCNet::KeepDisplayOptions = true;
    if (setup_)
        mdlZLCommon::center_on_form(this, setup_);
    fRemovePresets.setChecked(s.RemovePresets);
    fRemoveOptions.setChecked(s.RemoveOptions);
    fRemoveLogs.setChecked(s.RemoveLogs);
    fRemoveHelp.setChecked(s.RemoveHelp);
    fRemoveSpell.setChecked(s.RemoveSpell);
    fSmallFont.setChecked(s.SmallFont);
    fLargeFont.setChecked(s.LargeFont);
    fFailureWarning.setChecked(s.WarningPopup);
    fPresetPrompting.setChecked(s.PresetPrompting);
    fConfirmSend.setChecked(s.ConfirmSend);
    fClear.setChecked(s.ClearOnSend);
    (s.GroupLabelAfter ? optAfter : optBefore).setChecked(true);
    (s.MinimizeToTaskBar ? optTaskBar : optSysTray).setChecked(true);
}

void frmDisplayOptions::btnClose_Click()
{
    int Cancel = 0;
    Form_Unload(Cancel);
    if (Cancel)
        hide();
    else
        Unload(QDialog::Accepted);
}

void frmDisplayOptions::Form_Unload(int& Cancel)
{
    if (setup_) {
        setup_->setEnabled(true);
        setup_->setFocus();
    }
    // Kept for the setup window's Apply, which reads the boxes.
    if (QCNet::KeepDisplayOptions)
        Cancel = 1;
    if (Cancel)
        hide();
}

}  // namespace zlc
