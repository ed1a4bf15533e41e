#include "admin/shell/frmSetup.h"

#include "admin/shell/SetupFolders.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QGridLayout>

namespace zladmin {

frmSetup::frmSetup(QWidget* parent)
    : SettingsPage(QStringLiteral("frmSetup"), parent,
                   QStringLiteral("Changes have been made to the program's setup. Do you want your changes applied "
                                  "before continuing?"))
{
    setWindowTitle(QStringLiteral("Zephlink Setup"));
    resize(ZlTwips::Size(7200, 6600));
    auto* grid = new QGridLayout(this);  // owned by the page
    int r = 0;
    buildFolders(grid, r);
    buildRunMode(grid, r);
    Line3.setFrameShape(QFrame::HLine);
    grid->addWidget(&Line3, r++, 0, 1, 5);
    Label6.setText(QStringLiteral("Run on this server:"));
    grid->addWidget(&Label6, r++, 0, 1, 5);
    const QStringList names = SetupFolders::SwitchNames();
    for (int i = 0; i < 22; ++i) {
        // The connectors' boxes keep the names of the earlier dialers.
        const QString name = i < 6 ? QStringLiteral("f") + names[i] : QStringLiteral("fdialer%1_reg_run").arg(i - 5);
        switches[i].setObjectName(name);
        switches[i].setText(SetupFolders::SwitchCaptions()[i]);
        grid->addWidget(&switches[i], r + i / 4, i % 4);
        connect(&switches[i], &QCheckBox::toggled, this, [this] { MarkChanged(); });
    }
    r += 6;
    apply.setObjectName(QStringLiteral("apply"));
    apply.setText(QStringLiteral("Apply"));
    grid->addWidget(&apply, r, 3);
    setApplyButton(&apply);
}

void frmSetup::buildFolders(QGridLayout* grid, int& r)
{
    SetupFolders::AddFolderRows(*this, *grid, r, {&fprogdir, &fzledir, &flogdir, &fArchDir, &fBackDir},
                                {&Command1, &Command2, &Command3, &btnArchBrowse, &btnBackBrowse});
    for (QLineEdit* field : {&fprogdir, &fzledir, &flogdir, &fArchDir, &fBackDir}) {
        WatchField(field);
        OnLostFocus(field, [field] {
            if (!field->text().isEmpty() && !field->text().endsWith(QLatin1Char('/')))
                field->setText(field->text() + QLatin1Char('/'));
        });
    }
    connect(&Command1, &QPushButton::clicked, this, &frmSetup::Command1_Click);
    connect(&Command2, &QPushButton::clicked, this, &frmSetup::Command2_Click);
    connect(&Command3, &QPushButton::clicked, this, &frmSetup::Command3_Click);
    connect(&btnArchBrowse, &QPushButton::clicked, this, &frmSetup::btnArchBrowse_Click);
    connect(&btnBackBrowse, &QPushButton::clicked, this, &frmSetup::btnBackBrowse_Click);
}

void frmSetup::buildRunMode(QGridLayout* grid, int& r)
{
    Line1.setFrameShape(QFrame::HLine);
    grid->addWidget(&Line1, r++, 0, 1, 5);
    Label4.setObjectName(QStringLiteral("Label4"));
    grid->addWidget(&Label4, r++, 0, 1, 5);
    const struct {
        QRadioButton* option;
        const char* name;
        const char* caption;
    } options[] = {{&fapplication, "fapplication", "Application"},
                   {&fntservice, "fntservice", "Windows Service"},
                   {&fzlservice, "fzlservice", "ZL Service"}};
    int c = 0;
    for (const auto& o : options) {
        o.option->setObjectName(QLatin1String(o.name));
        o.option->setText(QLatin1String(o.caption));
        runMode.addButton(o.option);
        grid->addWidget(o.option, r, c++);
        connect(o.option, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                MarkChanged();
        });
    }
    ++r;
}

void frmSetup::Load()
{
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
    mdlZLAdmin::center_on_form(this);
    ctx().Run_Type = mdlZLRegistry::QueryValueLM(mdlZLRegistry::ServicesKey, QStringLiteral("Run_Type"));
    Loader();
    QCoreApplication::processEvents();
    Form_Activate();
}

void frmSetup::setRunMode(const QString& runType)
{
    // An unknown mode sets no option: the group must let all go first.
    runMode.setExclusive(false);
    fapplication.setChecked(runType == QLatin1String("Application"));
    fntservice.setChecked(runType == QLatin1String("NTService"));
    fzlservice.setChecked(runType == QLatin1String("ZLService"));
    runMode.setExclusive(true);
}

void frmSetup::Loader()
{
    const ProcessContext& c = ctx();
    LoadedDbDir = c.DB_Dir;
    fzledir.setText(c.DB_Dir);
    fprogdir.setText(c.Prog_Dir);
    flogdir.setText(c.Log_Dir);
    fArchDir.setText(c.Archive_Dir);
    fBackDir.setText(c.Backup_Dir);
    LoadedRunType = c.Run_Type;
    setRunMode(c.Run_Type);
    Label4.setText(QStringLiteral("Run Zephlink as:"));
    const QStringList names = SetupFolders::SwitchNames();
    for (int i = 0; i < 22; ++i)
        LoadedSwitches[i] = SetupFolders::SwitchOn(names[i]);
    for (int i = 0; i < 22; ++i)
        switches[i].setChecked(LoadedSwitches[i]);
    MarkClean();
    ServicesChanged = false;
    if (mdlZLAdmin::ServiceProgramMissing) {
        // A workstation administers a server elsewhere: folders only.
        for (QWidget* w : std::initializer_list<QWidget*>{&Line1, &Label4, &fapplication, &fntservice, &fzlservice,
                                                          &Line3, &Label6})
            w->hide();
        for (auto& box : switches)
            box.hide();
        resize(width(), ZlTwips::ToPixelsY(2900));
    }
}

void frmSetup::Form_Activate()
{
    using namespace mdlZLAdmin;
    if (IsAdminUser() || ServiceProgramMissing)
        return;
    MsgBox(QStringLiteral("To modify these Zephlink Server settings you must be this computer's Administrator, or "
                          "start ZL Admin with 'Run as adminstrator'"),
           ZlButtons::OK, QStringLiteral("Insufficient Rights"));
    LastNodePath.clear();
    if (tadmin* main = MainWindow(); main && main->tree())
        main->tree()->ShowPanel(about_form_name);
    else
        Unload();
}

frmSetup::Switches frmSetup::newSwitches() const
{
    Switches on{};
    for (int i = 0; i < 22; ++i)
        on[i] = switches[i].isChecked();
    return on;
}

void frmSetup::writeSwitches(const Switches& on)
{
    const QStringList names = SetupFolders::SwitchNames();
    for (int i = 0; i < 22; ++i)
        mdlZLRegistry::SetSetting(names[i], VbValue(on[i] ? QStringLiteral("True") : QStringLiteral("False")));
}

void frmSetup::Command1_Click()
{
    SetupFolders::Browse(*this, fprogdir, QStringLiteral("Select Zephlink's program folder."), true);
}
void frmSetup::Command2_Click()
{
    SetupFolders::Browse(*this, fzledir, QStringLiteral("Select a folder for the Server's database."), false);
}
void frmSetup::Command3_Click()
{
    SetupFolders::Browse(*this, flogdir, QStringLiteral("Select a folder for the server's log files."), false);
}
void frmSetup::btnArchBrowse_Click()
{
    SetupFolders::Browse(*this, fArchDir, QStringLiteral("Select a folder for the database archive."), false);
}
void frmSetup::btnBackBrowse_Click()
{
    SetupFolders::Browse(*this, fBackDir, QStringLiteral("Select a folder for the database backup."), false);
}

}  // namespace zladmin
