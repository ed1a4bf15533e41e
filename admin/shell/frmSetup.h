// The program setup page "Zephlink Setup": the five folders, the run mode and the 22 run switches
// of this installation (a workstation shows only the folders). Without administrator rights on a
// server the page does not stay open. Apply (frmSetupApply.cpp) checks and writes them and brings
// the services up to date; failing statements go to the reporter ("frmSetup apply") and run
// again, a missing program file is passed over.
#pragma once

#include "admin/shell/SettingsPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>

#include <array>

class QGridLayout;

namespace zladmin {

class frmSetup : public SettingsPage {
    Q_OBJECT
public:
    explicit frmSetup(QWidget* parent);
    void Load() override;
    void Apply() override { apply_Click(); }
    // Fills the page from the settings in memory and the registry.
    void Loader();

    QLineEdit fprogdir, fzledir, flogdir, fArchDir, fBackDir;
    QPushButton Command1, Command2, Command3, btnArchBrowse, btnBackBrowse;
    QFrame Line1, Line3;
    QLabel Label4, Label6;
    QRadioButton fapplication, fntservice, fzlservice;
    QButtonGroup runMode;
    // In the switch table's order (fsched_reg_run ... fdialer16_reg_run).
    std::array<QCheckBox, 22> switches;
    QPushButton apply;

public slots:
    void Form_Activate();
    void apply_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void btnArchBrowse_Click();
    void btnBackBrowse_Click();

private:
    using Switches = std::array<bool, 22>;
    enum class Road { A, B, C, D, None };

    void buildFolders(QGridLayout* grid, int& row);
    void buildRunMode(QGridLayout* grid, int& row);
    void setRunMode(const QString& runType);
    Switches newSwitches() const;
    void writeSwitches(const Switches& on);

    // Apply's parts (frmSetupApply.cpp); false: the click ends.
    bool checkFolders();
    void takeFolders();
    bool compareSwitches(const Switches& on);
    void databaseFolderChanged();
    bool askAccount();
    // Yes: the account runs a service; No: it does not (said, asked again);
    // ProgramRefused: the verifier was not started (the box said why).
    enum class Verified { Yes, No, ProgramRefused };
    Verified verifyAccount(bool stopBeforeRemoving);
    void handOverAccount();
    void waitServiceGone(const QString& firstLook);
    void roadA(bool wasRunning, const Switches& on);
    bool roadB(bool wasRunning, const Switches& on);
    bool roadC(bool wasRunning, bool switchedOn, const Switches& on);
    void roadD(bool wasRunning, const Switches& on);
    void endX(const Switches& on);
    void endU();

    QString LoadedDbDir;
    QString LoadedRunType;
    Switches LoadedSwitches{};
    bool ServicesChanged = false;
};

}  // namespace zladmin
