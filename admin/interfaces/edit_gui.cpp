/*
 * Moves one check box between the page and the gui_enabled setting. Load fills the box and keeps
 * its state in enabledState_; Apply stores the box and puts the for-everyone question when it
 * differs from that kept state. Load has to run before the first Apply, or the comparison is made
 * against the initial false.
 */
#include "admin/interfaces/edit_gui.h"

#include "admin/interfaces/InterfacePages.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/RecordSet.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>

namespace zladmin {

edit_gui::edit_gui(QWidget* parent)
    : SettingsPage(QStringLiteral("edit_gui"), parent,
                   QStringLiteral("Changes have been made to the GUI interface's "
                                  "settings. Do you want your changes "
                                  "applied before continuing?"))
{
    setWindowTitle(QStringLiteral("Edit GUI"));
    resize(ZlTwips::Size(4800, 1500));
    auto* grid = new QGridLayout(this);  // owned by the page
    fEnabled.setObjectName(QStringLiteral("fEnabled"));
    fEnabled.setText(QStringLiteral(" Enabled"));
    btnApply.setObjectName(QStringLiteral("btnApply"));
    btnApply.setText(QStringLiteral("Apply"));
    grid->addWidget(&fEnabled, 0, 0);
    grid->addWidget(&btnApply, 1, 1);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(2, 1);
    setApplyButton(&btnApply);
    // Qt sends clicked for the user's own action and not for setChecked, so filling the box in
    // Load does not count as a change.
    connect(&fEnabled, &QCheckBox::clicked, this, [this] { MarkChanged(); });
}

void edit_gui::Load()
{
    auto rs = LoadSettings({QStringLiteral("gui_enabled")}, "edit_gui load");
    fEnabled.setChecked(FieldYes(*rs, 0));
    enabledState_ = fEnabled.isChecked();
    MarkClean();
}

void edit_gui::btnApply_Click()
{
    ResetErrorCounters();
    mdlZLAdmin::ShowWait(QStringLiteral("Updating Settings"));
    mdlZLAdmin::logchange(QStringLiteral("GUI Client/Settings"), QStringLiteral("Modified"));
    UpdateSettings({{QStringLiteral("gui_enabled"), VbValue(fEnabled.isChecked())}}, "edit_gui apply");
    if (fEnabled.isChecked() != enabledState_)
        AskForEveryone(fEnabled.isChecked(), QStringLiteral("gui_service"), "edit_gui apply");
    // Moved on after the comparison above, which needs the old state; a second Apply with the box
    // untouched then asks nothing.
    enabledState_ = fEnabled.isChecked();
    MarkClean();
    mdlZLAdmin::HideWait();
}

}  // namespace zladmin
