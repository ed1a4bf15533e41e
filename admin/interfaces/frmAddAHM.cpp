#include "admin/interfaces/frmAddAHM.h"

#include "admin/interfaces/InterfacePages.h"
#include "admin/interfaces/frmAHM.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>

namespace zladmin {

frmAddAHM::frmAddAHM(frmAHM& page, QWidget* parent)
    : ZlDialog(QStringLiteral("frmAddAHM"), parent), frecipient(nullptr, false), page_(page)
{
    resize(ZlTwips::Size(4800, 2000));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    lblFirst.setText(QStringLiteral("Starting ID/PIN"));
    lblLast.setText(QStringLiteral("Ending ID/PIN"));
    lblRecipient.setText(QStringLiteral("Ad-Hoc Recipient"));
    ffirstid.setObjectName(QStringLiteral("ffirstid"));
    flastid.setObjectName(QStringLiteral("flastid"));
    frecipient.setObjectName(QStringLiteral("frecipient"));
    frecipient.setInsertPolicy(QComboBox::NoInsert);
    btnApply.setObjectName(QStringLiteral("btnApply"));
    btnApply.setText(QStringLiteral("Apply"));
    bntCancel.setObjectName(QStringLiteral("bntCancel"));
    bntCancel.setText(QStringLiteral("Cancel"));
    grid->addWidget(&lblFirst, 0, 0);
    grid->addWidget(&ffirstid, 0, 1, 1, 2);
    grid->addWidget(&lblLast, 1, 0);
    grid->addWidget(&flastid, 1, 1, 1, 2);
    grid->addWidget(&lblRecipient, 2, 0);
    grid->addWidget(&frecipient, 2, 1, 1, 2);
    grid->addWidget(&btnApply, 3, 1);
    grid->addWidget(&bntCancel, 3, 2);
    CutOnLeave(&ffirstid, 40);
    CutOnLeave(&flastid, 40);
    setDefaultButton(&btnApply);
    setCancelButton(&bntCancel);
    connect(&bntCancel, &QPushButton::clicked, this, [this] { Unload(QDialog::Rejected); });
    connect(&btnApply, &QPushButton::clicked, this, &frmAddAHM::btnApply_Click);
}

void frmAddAHM::Load()
{
    ResetErrorCounters();
    CenterOver(*this, MainWindow());
    QString service;
    switch (mdlZLAdmin::InterfaceCode) {
        case 3:
            service = QStringLiteral("mail_service");
            break;
        case 4:
            service = QStringLiteral("web_service");
            break;
        case 5:
            service = QStringLiteral("tap_service");
            break;
        default:
            break;
    }
    if (!service.isEmpty()) {
        auto rs = Guarded("frmAddAHM_load", [&] {
            return mdlZLAdmin::AdminDb->OpenRecordset(
                QStringLiteral("SELECT \"user\" FROM \"users\" WHERE \"ad_hoc\" = ? "
                               "AND \"") +
                    service + QStringLiteral("\" = ? ORDER BY \"user\""),
                8, true, true, -1, {true, true});
        });
        for (; !rs->Eof(); rs->MoveNext())
            frecipient.AddItem(rs->Fields(0).toText());
    }
    if (frecipient.count() > 0)
        frecipient.setCurrentIndex(0);
    if (mdlZLAdmin::AddMode) {
        setWindowTitle(QStringLiteral("Add ID/PIN Range"));
        ffirstid.clear();
        flastid.clear();
        return;
    }
    setWindowTitle(QStringLiteral("Edit ID/PIN Range"));
    row_ = FirstSelectedRow(page_.AHMGrid);
    ffirstid.setText(page_.AHMGrid.Cell(row_, 0));
    flastid.setText(page_.AHMGrid.Cell(row_, 1));
    // Shown even when that recipient no longer accepts the interface.
    frecipient.setText(page_.AHMGrid.Cell(row_, 2));
}

void frmAddAHM::btnApply_Click()
{
    const QStringList cells{ZlText::CutChars(ffirstid.text(), 40), ZlText::CutChars(flastid.text(), 40),
                            frecipient.currentText()};
    if (!mdlZLAdmin::AddMode && row_ >= 0) {
        QTreeWidgetItem* item = page_.AHMGrid.topLevelItem(row_);
        for (int c = 0; c < 3; ++c)
            item->setText(c, cells[c]);
    } else if (mdlZLAdmin::AddMode && !cells[2].isEmpty()) {
        AddCells(page_.AHMGrid, cells);
    }
    Unload(QDialog::Accepted);
}

}  // namespace zladmin
