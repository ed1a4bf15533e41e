// The client's setup window "Setup": database folder, presets file, sender, display group,
// station, update frequency, longest message, spell check, display options and where the settings
// are stored. Apply checks the folder, stores the settings, lays the login's account over them
// and closes; a changed folder ends the program with a restart message (at the first start,
// leaving without Apply ends it). Failures go to the client's error routine.
#pragma once

#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlForm.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

namespace zlc {

class frmDisplayOptions;

class setup_form : public ZlDialog {
    Q_OBJECT
public:
    setup_form();
    ~setup_form() override;
    void Load() override;

    QLabel Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8;
    QLineEdit datadir;
    QPushButton Command1;
    QLineEdit fPresetFile;
    QPushButton Command2;
    QLineEdit fsender;
    ZlComboBox fgroups;
    QLineEdit fstation;
    QLineEdit ffreq;
    QLineEdit fMaxMsgLength;
    QCheckBox fspell;
    QPushButton btndisplay;
    QRadioButton fCURegistry;
    QRadioButton fLMRegistry;
    QFrame Line1;
    QPushButton bye;
    QPushButton apply;

    bool SettingsApplied = false;
    QString OriginalDbDir;

    // Registers the window's opener under its name (modal at the first
    // start, modeless from the menu).
    static void Register();

public slots:
    void apply_Click();
    void bye_Click();
    void Command1_Click();
    void Command2_Click();
    void btndisplay_Click();

protected:
    void Form_Unload(int& Cancel) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LostFocus(QLineEdit& box);
    void FillGroups();
    frmDisplayOptions& DisplayOptions();
    void TakeBoxes();
    void AdaptSendWindow();
    void ReapplyAccount();
    QPointer<frmDisplayOptions> options_;
};

}  // namespace zlc
