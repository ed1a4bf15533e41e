#include "admin/interfaces/frmAHM.h"

#include "admin/interfaces/InterfacePages.h"
#include "admin/interfaces/frmAddAHM.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>

namespace zladmin {

frmAHM::frmAHM(QWidget* parent)
    : SettingsPage(QStringLiteral("frmAHM"), parent,
                   QStringLiteral("Changes have been made to the Ad-Hoc Map "
                                  "settings. Do you want your changes applied "
                                  "before continuing?"))
{
    setWindowTitle(QStringLiteral("Ad-Hoc Mail Settings"));
    resize(ZlTwips::Size(6000, 4800));
    auto* grid = new QGridLayout(this);  // owned by the page
    AHMGrid.setObjectName(QStringLiteral("AHMGrid"));
    AHMGrid.setColumns({QStringLiteral("First ID"), QStringLiteral("Last ID"), QStringLiteral("Ad-Hoc Recipient")});
    AHMGrid.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // "First ID" descending, as the list shows and Apply writes it: the mail
    // interface takes the first range that holds an id in that order.
    AHMGrid.setSortKeys({{0, ZlList::Compare::Text, true}});
    AHMGrid.setSortMark(0, true);
    chkEnable.setObjectName(QStringLiteral("chkEnable"));
    grid->addWidget(&AHMGrid, 0, 0, 1, 4);
    grid->addWidget(&chkEnable, 1, 0, 1, 4);
    AddButtonRow(*grid, 2,
                 {{&btnAdd, "btnAdd", "Add"},
                  {&btnEdit, "btnEdit", "Edit"},
                  {&btnDelete, "btnDelete", "Delete"},
                  {&btnApply, "btnApply", "Apply"}});
    setApplyButton(&btnApply);
    connect(&btnAdd, &QPushButton::clicked, this, &frmAHM::btnAdd_Click);
    connect(&btnEdit, &QPushButton::clicked, this, &frmAHM::btnEdit_Click);
    connect(&btnDelete, &QPushButton::clicked, this, &frmAHM::btnDelete_Click);
    // The switch alone is no change the closing question asks about.
    connect(&chkEnable, &QCheckBox::clicked, this, [this] { btnApply.setEnabled(true); });
}

void frmAHM::Load()
{
    auto rs = LoadSettings({QStringLiteral("ad_hoc_mail")}, "frmAHM_load");
    chkEnable.setText(QStringLiteral("Enable Ad-Hoc Map"));
    chkEnable.setChecked(FieldYes(*rs, 0));
    auto map = Guarded("frmAHM_load", [&] {
        return mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"first_id\", \"last_id\", \"recipient\" FROM "
                           "\"ahm\" ORDER BY \"first_id\""));
    });
    AHMGrid.setKeepSorted(false);
    AHMGrid.Clear();
    for (; !map->Eof(); map->MoveNext())
        AddCells(AHMGrid, {map->Fields(0).toText(), map->Fields(1).toText(), map->Fields(2).toText()});
    AHMGrid.setKeepSorted(true);
    MarkClean();
}

void frmAHM::showDialog(bool addMode)
{
    mdlZLAdmin::AddMode = addMode;
    frmAddAHM dialog(*this, MainWindow());
    dialog.Load();
    Prompt().RunModal(dialog);
    MarkChanged();
}

void frmAHM::btnAdd_Click() { showDialog(true); }

void frmAHM::btnEdit_Click()
{
    if (FirstSelectedRow(AHMGrid) >= 0)
        showDialog(false);
}

void frmAHM::btnDelete_Click()
{
    RemoveSelectedRows(AHMGrid);
    MarkChanged();
}

void frmAHM::btnApply_Click()
{
    ResetErrorCounters();
    switch (mdlZLAdmin::InterfaceCode) {
        case 3:
            mdlZLAdmin::logchange(QStringLiteral("Roverid/Settings/AdHoc"), QStringLiteral("Modified"));
            break;
        case 4:
            mdlZLAdmin::logchange(QStringLiteral("Zovera/Settings/AdHoc"), QStringLiteral("Modified"));
            break;
        case 5:
            mdlZLAdmin::logchange(QStringLiteral("Vedezo/Settings/AdHoc"), QStringLiteral("Modified"));
            break;
        default:
            break;
    }
    QList<QVariantList> rows;
    for (const QStringList& cells : ListRows(AHMGrid))
        rows.append({ZlText::CutChars(cells.value(0), 40), ZlText::CutChars(cells.value(1), 40), cells.value(2)});
    const bool enabled = chkEnable.isChecked();
    ReplaceRows("frmAHM_btnApply", QStringLiteral("DELETE FROM \"ahm\""), {},
                QStringLiteral("INSERT INTO \"ahm\" (\"first_id\", \"last_id\", "
                               "\"recipient\") VALUES (?, ?, ?)"),
                rows, [enabled] {
                    mdlZLAdmin::AdminDb->Execute(QStringLiteral("UPDATE \"settings\" SET \"ad_hoc_mail\" = ?"), -1,
                                                 {enabled});
                });
    MarkClean();
}

}  // namespace zladmin
