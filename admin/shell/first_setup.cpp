/*
 * Fills a form from the process context, checks what the user changed and puts it back, holding
 * the program at this point until that has succeeded. Load copies the folders out of the context,
 * and apply_Click writes them back there first, since its checks read them from the context. The
 * switch boxes go to the registry by name. SetupFolders supplies the folder rows, the switch names
 * and captions and the folder checks. setupApplied_ links apply_Click to Form_Unload, which ends
 * the program when the dialog goes away without it.
 */
#include "admin/shell/first_setup.h"
#include "shared/db/DBObject.h"

#include "admin/shell/SetupFolders.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>

namespace zladmin {

using SetupFolders::WithSlash;

QStringList first_setup::SwitchNames() { return SetupFolders::SwitchNames(); }

first_setup::first_setup() : ZlDialog(QStringLiteral("first_setup"))
{
    setWindowTitle(QStringLiteral("Zephlink Setup"));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    int r = 0;
    // Both lists run in the same order: Command1 browses for fprogdir, Command2 for fzledir,
    // Command3 for flogdir, then the archive and the backup button. A new folder needs its entry
    // at the same place in each.
    SetupFolders::AddFolderRows(*this, *grid, r, {&fprogdir, &fzledir, &flogdir, &fArchDir, &fBackDir},
                                {&Command1, &Command2, &Command3, &btnArchBrowse, &btnBackBrowse});
    // Tidies a folder as soon as its field is left. apply_Click calls WithSlash again, which
    // covers a field that still has the focus when Apply is triggered.
    for (QLineEdit* field : {&fprogdir, &fzledir, &flogdir, &fArchDir, &fBackDir})
        OnLostFocus(field, [field] { field->setText(WithSlash(field->text())); });
    Line1.setFrameShape(QFrame::HLine);
    grid->addWidget(&Line1, r++, 0, 1, 5);
    lblRunOn.setText(QStringLiteral("Run on this server:"));
    grid->addWidget(&lblRunOn, r++, 0, 1, 5);
    // Box i takes its name, caption and registry value from entry i, so names, captions and the
    // switches array must keep the same order and all hold 22 entries.
    const QStringList names = SwitchNames();
    for (int i = 0; i < 22; ++i) {
        switches[i].setObjectName(QStringLiteral("f") + names[i]);
        switches[i].setText(SetupFolders::SwitchCaptions()[i]);
        grid->addWidget(&switches[i], r + i / 4, i % 4);
    }
    // Four boxes to a row: the last one, i = 21, lands in row r + 5, column 1. The boxes take six
    // rows, and the buttons start below them.
    r += 6;
    apply.setObjectName(QStringLiteral("apply"));
    apply.setText(QStringLiteral("Apply"));
    bye.setObjectName(QStringLiteral("bye"));
    bye.setText(QStringLiteral("Quit"));
    grid->addWidget(&apply, r, 1);
    grid->addWidget(&bye, r, 2);
    setDefaultButton(&apply);
    connect(&apply, &QPushButton::clicked, this, &first_setup::apply_Click);
    connect(&bye, &QPushButton::clicked, this, &first_setup::bye_Click);
    connect(&Command1, &QPushButton::clicked, this, &first_setup::Command1_Click);
    connect(&Command2, &QPushButton::clicked, this, &first_setup::Command2_Click);
    connect(&Command3, &QPushButton::clicked, this, &first_setup::Command3_Click);
    connect(&btnArchBrowse, &QPushButton::clicked, this, &first_setup::btnArchBrowse_Click);
    connect(&btnBackBrowse, &QPushButton::clicked, this, &first_setup::btnBackBrowse_Click);
}

void first_setup::Load()
{
    mdlZLCommon::CenterForm(this);
    const ProcessContext& c = ctx();
    fzledir.setText(mdlZLCommon::LongPathName(c.DB_Dir));
    fprogdir.setText(mdlZLCommon::LongPathName(c.Prog_Dir));
    flogdir.setText(mdlZLCommon::LongPathName(c.Log_Dir));
    fArchDir.setText(mdlZLCommon::LongPathName(c.Archive_Dir));
    fBackDir.setText(mdlZLCommon::LongPathName(c.Backup_Dir));
    const QStringList names = SwitchNames();
    for (int i = 0; i < 22; ++i)
        switches[i].setChecked(SetupFolders::SwitchOn(names[i]));
    // Hiding changes only the view: the boxes keep the state set above, and apply_Click still
    // writes all 22 of them.
    if (mdlZLAdmin::ServiceProgramMissing) {
        // An administration workstation runs no modules.
        Line1.hide();
        lblRunOn.hide();
        for (auto& box : switches)
            box.hide();
    }
}

// Shared by the five browse buttons; only Command1_Click passes true for programFolder.
void first_setup::Browse(QLineEdit& field, const QString& title, bool programFolder)
{
    SetupFolders::Browse(*this, field, title, programFolder);
}

void first_setup::Command1_Click() { Browse(fprogdir, QStringLiteral("Select Zephlink's program folder."), true); }
void first_setup::Command2_Click()
{
    Browse(fzledir, QStringLiteral("Select a folder for the server's database."), false);
}
void first_setup::Command3_Click()
{
    Browse(flogdir, QStringLiteral("Select a folder for the server's log files."), false);
}
void first_setup::btnArchBrowse_Click()
{
    Browse(fArchDir, QStringLiteral("Select a folder for the database archive."), false);
}
void first_setup::btnBackBrowse_Click()
{
    Browse(fBackDir, QStringLiteral("Select a folder for the database backup."), false);
}

bool first_setup::CheckFolder(const QString& folder, const QString& what)
{
    return SetupFolders::CheckFolder(folder, what);
}

// Works as a row of gates: each refusal returns with the dialog still open and setupApplied_ still
// false, so the user can correct the entry and press Apply again. The registry is written after
// the last gate.
void first_setup::apply_Click()
{
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
    ProcessContext& c = ctx();
    c.DB_Dir = WithSlash(fzledir.text());
    c.Prog_Dir = WithSlash(fprogdir.text());
    c.Log_Dir = WithSlash(flogdir.text());
    c.Archive_Dir = WithSlash(fArchDir.text());
    c.Backup_Dir = WithSlash(fBackDir.text());
    // Tested ahead of the folders, so a user who cannot save learns it before any folder question
    // comes up.
    if (!mdlZLCommon::RegistryWritable()) {
        MsgBox(QStringLiteral("You don't have sufficient rights to save changes to this screen."), ZlButtons::OK,
               QStringLiteral("Insufficient Rights"), ZlIcon::Critical);
        return;
    }
    // Either file is enough; the folder is refused when both are absent. The file name is appended
    // directly, so Prog_Dir has to end in its slash.
    if (!mdlZLCommon::isfile(c.Prog_Dir + QStringLiteral("zephlink")) &&
        !mdlZLCommon::isfile(c.Prog_Dir + QStringLiteral("zladmin"))) {
        MsgBox(QStringLiteral("The program directory is not valid"), ZlButtons::OK, QStringLiteral("Invalid Directory"));
        return;
    }
    if (!CheckFolder(c.DB_Dir, QStringLiteral("database")))
        return;
    // A workstation needs a database that is already there, while a server goes on without one.
    if (mdlZLAdmin::ServiceProgramMissing && !ConnectionFile::DatabaseIn(c.DB_Dir)) {
        // A database there that is not taken is not a missing one: its line
        // says what to mend.
        if (const QString line = ConnectionFile::RefusalIn(c.DB_Dir); !line.isEmpty()) {
            MsgBox(line, ZlButtons::OK, QStringLiteral("Database Not Opened"), ZlIcon::Critical);
            return;
        }
        MsgBox(QStringLiteral("The Zephlink database was not found in the database directory. Unable to update."),
               ZlButtons::OK, QStringLiteral("Database Not Found"));
        return;
    }
    // The first refused folder ends the chain, so one press shows the refusal of one folder at
    // most.
    if (!CheckFolder(c.Log_Dir, QStringLiteral("log")) || !CheckFolder(c.Archive_Dir, QStringLiteral("archive")) ||
        !CheckFolder(c.Backup_Dir, QStringLiteral("backup")))
        return;
    // The two service run types are kept; any other value, an empty one included, becomes
    // "Application".
    if (c.Run_Type != QLatin1String("NTService") && c.Run_Type != QLatin1String("ZLService"))
        c.Run_Type = QStringLiteral("Application");
    const QStringList names = SwitchNames();
    for (int i = 0; i < 22; ++i)
        mdlZLRegistry::SetSetting(names[i], VbValue(switches[i].isChecked() ? QStringLiteral("True")
                                                                           : QStringLiteral("False")));
    mdlZLRegistry::SaveSettings();
    // Must be set before Unload, because Form_Unload reads it and would otherwise end the program
    // after a completed setup.
    setupApplied_ = true;
    Unload(QDialog::Accepted);
}

void first_setup::bye_Click() { close(); }

void first_setup::Form_Unload(int& Cancel)
{
    (void)Cancel;
    if (!setupApplied_)
        mdlZLAdmin::EndProgram(0);
}

}  // namespace zladmin
