#include "admin/interfaces/frmAddLookup.h"

#include "admin/interfaces/InterfacePages.h"
#include "admin/interfaces/frmLookup.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>

namespace zladmin {

frmAddLookup::frmAddLookup(frmLookup& list, QWidget* parent)
    : ZlDialog(QStringLiteral("frmAddLookup"), parent), list_(list)
{
    setWindowTitle(QStringLiteral("Update Lookup Table"));
    resize(ZlTwips::Size(5400, 1800));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    lblDataIn.setText(QStringLiteral("Data In"));
    lblDataOut.setText(QStringLiteral("Data Out"));
    txtDataIn.setObjectName(QStringLiteral("txtDataIn"));
    txtDataOut.setObjectName(QStringLiteral("txtDataOut"));
    bntCancel.setObjectName(QStringLiteral("bntCancel"));
    bntCancel.setText(QStringLiteral("Cancel"));
    btnApply.setObjectName(QStringLiteral("btnApply"));
    btnApply.setText(QStringLiteral("Apply"));
    grid->addWidget(&lblDataIn, 0, 0);
    grid->addWidget(&txtDataIn, 0, 1, 1, 2);
    grid->addWidget(&lblDataOut, 1, 0);
    grid->addWidget(&txtDataOut, 1, 1, 1, 2);
    grid->addWidget(&bntCancel, 2, 1);
    grid->addWidget(&btnApply, 2, 2);
    CutOnLeave(&txtDataIn, 240);
    CutOnLeave(&txtDataOut, 5000);
    setDefaultButton(&btnApply);
    setCancelButton(&bntCancel);
    connect(&bntCancel, &QPushButton::clicked, this, [this] { Unload(QDialog::Rejected); });
    connect(&btnApply, &QPushButton::clicked, this, &frmAddLookup::btnApply_Click);
}

void frmAddLookup::Load()
{
    if (mdlZLAdmin::AddMode) {
        setWindowTitle(QStringLiteral("Add to Lookup Table"));
        txtDataIn.clear();
        txtDataOut.clear();
        return;
    }
    setWindowTitle(QStringLiteral("Edit Lookup Table"));
    row_ = FirstSelectedRow(list_.LookupGrid);
    txtDataIn.setText(list_.LookupGrid.Cell(row_, 0));
    txtDataOut.setText(list_.LookupGrid.Cell(row_, 1));
}

void frmAddLookup::btnApply_Click()
{
    const QString in = ZlText::CutChars(txtDataIn.text(), 240);
    const QString out = ZlText::CutChars(txtDataOut.text(), 5000);
    if (!mdlZLAdmin::AddMode && row_ >= 0) {
        QTreeWidgetItem* item = list_.LookupGrid.topLevelItem(row_);
        item->setText(0, in);
        item->setText(1, out);
    } else if (mdlZLAdmin::AddMode && !in.isEmpty()) {
        AddCells(list_.LookupGrid, {in, out});
    }
    Unload(QDialog::Accepted);
}

}  // namespace zladmin
