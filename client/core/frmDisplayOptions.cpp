#include "client/core/frmDisplayOptions.h"

#include "client/core/QCNet.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QButtonGroup>
#include <QVBoxLayout>

namespace zlc {

frmDisplayOptions::frmDisplayOptions(QWidget* setup) : ZlDialog(QStringLiteral("frmDisplayOptions")), setup_(setup)
{
    setWindowTitle(QStringLiteral("Display Options"));
    auto* box = new QVBoxLayout(this);  // owned by the dialog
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
    for (const auto& c : checks) {
        c.check->setObjectName(QLatin1String(c.name));
        c.check->setText(QLatin1String(c.caption));
        box->addWidget(c.check);
    }
    Label1.setText(QStringLiteral("Display group label (G):"));
    box->addWidget(&Label1);
    auto* labels = new QButtonGroup(this);  // owned by the dialog
    for (auto [option, name, caption] : {std::tuple{&optBefore, "optBefore", "Before group's name"},
                                         std::tuple{&optAfter, "optAfter", "After group's name"}}) {
        option->setObjectName(QLatin1String(name));
        option->setText(QLatin1String(caption));
        labels->addButton(option);
        box->addWidget(option);
    }
    Frame1.setTitle(QStringLiteral("Minimize To:"));
    auto* frame = new QVBoxLayout(&Frame1);  // owned by the frame
    for (auto [option, name, caption] :
         {std::tuple{&optTaskBar, "optTaskBar", "Task Bar"}, std::tuple{&optSysTray, "optSysTray", "System Tray"}}) {
        option->setObjectName(QLatin1String(name));
        option->setText(QLatin1String(caption));
        frame->addWidget(option);
    }
    box->addWidget(&Frame1);
    btnClose.setObjectName(QStringLiteral("btnClose"));
    btnClose.setText(QStringLiteral("Apply"));
    box->addWidget(&btnClose, 0, Qt::AlignCenter);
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
