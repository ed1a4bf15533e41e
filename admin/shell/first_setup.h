// The first-run dialog "Zephlink Setup": the five folders of the
// installation and, on a server (the service program beside this one), the
// 22 run switches. Apply checks the folders (offering to create missing ones
// on a server), writes folders and switches to the registry and unloads;
// Quit or the close box before a completed Apply ends the program. Every
// failed check shows its box and writes nothing.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>

namespace zladmin {

class first_setup : public ZlDialog {
    Q_OBJECT
public:
    first_setup();
    void Load() override;

    QLineEdit fprogdir, fzledir, flogdir, fArchDir, fBackDir;
    QPushButton Command1, Command2, Command3, btnArchBrowse, btnBackBrowse;
    QFrame Line1;
    QLabel lblRunOn;
    // In the switch table's order: scheduler, RizEdavi, RovErid, VedEzo,
    // DazAzuzaz, ZovEra, then connectors 1 to 16.
    std::array<QCheckBox, 22> switches;
    QPushButton apply;
    QPushButton bye;

    // The switch names of the boxes, in the same order.
    static QStringList SwitchNames();
    bool SetupApplied() const { return setupApplied_; }

public slots:
    void apply_Click();
    void bye_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void btnArchBrowse_Click();
    void btnBackBrowse_Click();

protected:
    void Form_Unload(int& Cancel) override;

private:
    void Browse(QLineEdit& field, const QString& title, bool programFolder);
    // False when the check refused (its box was shown).
    bool CheckFolder(const QString& folder, const QString& what);
    bool setupApplied_ = false;
};

}  // namespace zladmin
