// "Display Options", the setup window's sub-window: which parts of the send
// window show and how. Its Apply only hides it while the setup window keeps
// it (KeepDisplayOptions); its boxes take effect with the setup's Apply.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace zlc {

class frmDisplayOptions : public ZlDialog {
    Q_OBJECT
public:
    explicit frmDisplayOptions(QWidget* setup);
    void Load() override;

    QCheckBox fRemovePresets, fRemoveOptions, fRemoveLogs, fRemoveHelp, fRemoveSpell, fSmallFont, fLargeFont,
        fFailureWarning, fPresetPrompting, fConfirmSend, fClear;
    QLabel Label1;
    QRadioButton optBefore, optAfter;
    QGroupBox Frame1;
    QRadioButton optTaskBar, optSysTray;
    QPushButton btnClose;

public slots:
    void btnClose_Click();

protected:
    void Form_Unload(int& Cancel) override;

private:
    QWidget* setup_;
};

}  // namespace zlc
