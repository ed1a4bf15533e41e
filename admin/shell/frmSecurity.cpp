#include "admin/shell/frmSecurity.h"

#include "admin/shell/frmChangeOwner.h"
#include "admin/shell/frmNewUser.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCoreApplication>
#include <QGridLayout>

namespace zladmin {

// Owned by the tree it is opened from, so that it stays above the main window
// its Load centres it over.
frmSecurity::frmSecurity(QWidget* parent) : ZlDialog(QStringLiteral("frmSecurity"), parent)
{
    setWindowTitle(QStringLiteral("Users"));
    lstUsername.setObjectName(QStringLiteral("lstUsername"));
    lstUsername.setColumns({QStringLiteral("Username")});
    const struct {
        QPushButton* button;
        const char* name;
        const char* caption;
    } buttons[] = {{&btnAdd, "btnAdd", "Add"},
                   {&btnEdit, "btnEdit", "Edit"},
                   {&btnDelete, "btnDelete", "Delete"},
                   {&btnCancel, "btnCancel", "Close"}};
    auto* grid = new QGridLayout(this);  // owned by the dialog
    grid->addWidget(&lstUsername, 0, 0, 5, 1);
    int r = 0;
    for (const auto& b : buttons) {
        b.button->setObjectName(QLatin1String(b.name));
        b.button->setText(QLatin1String(b.caption));
        b.button->setAutoDefault(false);
        grid->addWidget(b.button, r++, 1);
    }
    lblNote.setText(QStringLiteral("*changes to current user won't take full effect until next login"));
    grid->addWidget(&lblNote, 5, 0, 1, 2);
    connect(&lstUsername, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { lstUsername_Click(lstUsername.indexOfTopLevelItem(item)); });
    connect(&lstUsername, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        lstUsername_Click(lstUsername.indexOfTopLevelItem(item));
        btnEdit_Click();
    });
    connect(&btnAdd, &QPushButton::clicked, this, &frmSecurity::btnAdd_Click);
    connect(&btnEdit, &QPushButton::clicked, this, &frmSecurity::btnEdit_Click);
    connect(&btnDelete, &QPushButton::clicked, this, &frmSecurity::btnDelete_Click);
    connect(&btnCancel, &QPushButton::clicked, this, &frmSecurity::btnCancel_Click);
}

void frmSecurity::Load()
{
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
    if (auto* main = MainWindow())
        mdlZLCommon::center_on_form(this, main);
    Guarded("frmSecurity_load", [&] {
        lstUsername.Clear();
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"username\" FROM \"security\" ORDER BY \"username\""));
        QStringList names;
        for (; !rs->Eof(); rs->MoveNext())
            names << rs->Fields(0).toText();
        lstUsername.AddItems(names);
    });
    selectedRow_ = -1;
}

QString frmSecurity::SelectedListName() const
{
    const int row = lstUsername.ListIndex();
    return row >= 0 ? lstUsername.Cell(row, 0) : QString();
}

QString frmSecurity::ChosenName() const { return selectedRow_ >= 0 ? lstUsername.Cell(selectedRow_, 0) : QString(); }

void frmSecurity::lstUsername_Click(int row)
{
    if (row < 0)
        return;
    selectedRow_ = row;
    lstUsername.setListIndex(row);
}

void frmSecurity::RunAccountDialog()
{
    frmNewUser dialog(*this);
    dialog.Load();
    Prompt().RunModal(dialog);
}

void frmSecurity::btnAdd_Click()
{
    lstUsername.setListIndex(-1);
    RunAccountDialog();
}

void frmSecurity::btnEdit_Click()
{
    if (lstUsername.ListIndex() >= 0)
        RunAccountDialog();
}

bool frmSecurity::OwnsObjects(const QString& name)
{
    auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
        QStringLiteral("SELECT \"creator\" FROM \"users\" WHERE \"creator\" = ?"), 8, true, true, -1, {name});
    return !rs->Eof();
}

void frmSecurity::btnDelete_Click()
{
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
    if (selectedRow_ < 0)
        return;
    const QString name = ChosenName();
    const int row = selectedRow_;
    selectedRow_ = -1;  // the next Delete needs a new choice, whatever happens
    if (MsgBoxDefaultNo(QStringLiteral("Are you sure you want to delete this user?"), QStringLiteral("Confirmation")) !=
        ZlAnswer::Yes)
        return;
    ChangeOwnerPending = Guarded("frmSecurity_btnDelete", [&] { return OwnsObjects(name); });
    if (ChangeOwnerPending) {
        frmChangeOwner owner(*this, name);
        owner.Load();
        Prompt().RunModal(owner);
        if (ChangeOwnerPending)
            return;
    }
    mdlZLAdmin::logchange(QStringLiteral("User:") + name, QStringLiteral("Deleted"));
    Guarded("frmSecurity_btnDelete", [&] {
        mdlZLAdmin::AdminDb->Execute(QStringLiteral("DELETE FROM \"security\" WHERE \"username\" = ?"), -1,
                                     {name.trimmed()});
    });
    QCoreApplication::processEvents();
    delete lstUsername.takeTopLevelItem(row);
}

void frmSecurity::btnCancel_Click() { Unload(QDialog::Accepted); }

}  // namespace zladmin
