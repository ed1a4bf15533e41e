#include "admin/interfaces/frmLookup.h"

#include "admin/interfaces/InterfacePages.h"
#include "admin/interfaces/frmAddLookup.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>

#include <algorithm>

namespace zladmin {

frmLookup::frmLookup(QWidget* parent) : ZlDialog(QStringLiteral("frmLookup"), parent)
{
    setWindowTitle(QStringLiteral("Lookup Table"));
    resize(ZlTwips::Size(6600, 4400));
    LookupGrid.setObjectName(QStringLiteral("LookupGrid"));
    LookupGrid.setColumns({QStringLiteral("Data In"), QStringLiteral("Data Out")});
    LayOutListDialog(*this, LookupGrid);
}

void frmLookup::Load()
{
    ResetErrorCounters();
    auto rs = Guarded("frmLookup", [&] {
        return mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"data_in\", \"data_out\" FROM \"lookup\" WHERE "
                           "\"module\" = ?"),
            8, true, true, -1, {mdlZLAdmin::ParseField});
    });
    QList<QPair<QString, QString>> pairs;
    for (; !rs->Eof(); rs->MoveNext())
        pairs.append({rs->Fields(0).toText(), rs->Fields(1).toText()});
    QCoreApplication::processEvents();
    // Shown in descending Data In order; rows added later stay where put,
    // and Apply stores the order shown.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) > 0; });
    LookupGrid.Clear();
    for (const auto& [in, out] : pairs)
        AddCells(LookupGrid, {in, out});
}

void frmLookup::btnAdd_Click() { OpenRowEditor<frmAddLookup>(*this, LookupGrid, true); }

void frmLookup::btnEdit_Click() { OpenRowEditor<frmAddLookup>(*this, LookupGrid, false); }

void frmLookup::btnDelete_Click() { RemoveSelectedRows(LookupGrid); }

void frmLookup::btnApply_Click()
{
    ResetErrorCounters();
    const qint32 module = mdlZLAdmin::ParseField;
    QList<QVariantList> rows;
    for (const QStringList& cells : ListRows(LookupGrid))
        rows.append({module, ZlText::CutChars(cells.value(0), 240), ZlText::CutChars(cells.value(1), 5000)});
    ReplaceRows("frmLookup_btnApply", QStringLiteral("DELETE FROM \"lookup\" WHERE \"module\" = ?"), {module},
                QStringLiteral("INSERT INTO \"lookup\" (\"module\", \"data_in\", "
                               "\"data_out\") VALUES (?, ?, ?)"),
                rows);
    QCoreApplication::processEvents();
    Unload(QDialog::Accepted);
}

}  // namespace zladmin
