#include "admin/interfaces/frmAdvAscii.h"

#include "admin/interfaces/InterfacePages.h"
#include "admin/interfaces/frmAddAscii.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>

namespace zladmin {

namespace {

const QStringList FileTypes = {QStringLiteral("Standard"), QStringLiteral("Custom"), QStringLiteral("Adding"),
                               QStringLiteral("Changing")};

}  // namespace

frmAdvAscii::frmAdvAscii(QWidget* parent) : ZlDialog(QStringLiteral("frmAdvAscii"), parent)
{
    setWindowTitle(QStringLiteral("Advanced Polling Files"));
    resize(ZlTwips::Size(9000, 4400));
    AsciiGrid.setObjectName(QStringLiteral("AsciiGrid"));
    AsciiGrid.setColumns({QStringLiteral("Recipient"), QStringLiteral("From"), QStringLiteral("File(s)"),
                          QStringLiteral("File Type"), QStringLiteral("Path")});
    LayOutListDialog(*this, AsciiGrid);
}

QString frmAdvAscii::FileTypeName(qint32 type)
{
    return type >= 0 && type < FileTypes.size() ? FileTypes[type] : QString::number(type);
}

qint32 frmAdvAscii::FileTypeNumber(const QString& text)
{
    const int named = FileTypes.indexOf(text);
    if (named >= 0)
        return named;
    return WholeNumber(text).value_or(0);
}

void frmAdvAscii::Load()
{
    ResetErrorCounters();
    CenterOver(*this, MainWindow());
    auto rs = Guarded("frmAdvAscii_load", [&] {
        return mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"user\", \"frm\", \"fname\", \"file_type\", "
                           "\"fpath\" FROM \"asciitable\""));
    });
    AsciiGrid.Clear();
    for (; !rs->Eof(); rs->MoveNext())
        AddCells(AsciiGrid, {rs->Fields(0).toText(), rs->Fields(1).toText(), rs->Fields(2).toText(),
                             FileTypeName(rs->Fields(3).toCLng().value_or(0)), rs->Fields(4).toText()});
}

void frmAdvAscii::btnAdd_Click() { OpenRowEditor<frmAddAscii>(*this, AsciiGrid, true); }

void frmAdvAscii::btnEdit_Click() { OpenRowEditor<frmAddAscii>(*this, AsciiGrid, false); }

void frmAdvAscii::btnDelete_Click() { RemoveSelectedRows(AsciiGrid); }

void frmAdvAscii::btnApply_Click()
{
    ResetErrorCounters();
    mdlZLAdmin::logchange(QStringLiteral("RizEdavi/Advanced Polling/Files"), QStringLiteral("Modified"));
    QList<QVariantList> rows;
    for (const QStringList& c : ListRows(AsciiGrid))
        rows.append({ZlText::CutChars(c.value(0), 255), ZlText::CutChars(c.value(1), 255),
                     ZlText::CutChars(c.value(2), 250), FileTypeNumber(c.value(3)), FolderWithSlash(c.value(4))});
    ReplaceRows("frmAdvAscii_btnAccept", QStringLiteral("DELETE FROM \"asciitable\""), {},
                QStringLiteral("INSERT INTO \"asciitable\" (\"user\", \"frm\", "
                               "\"fname\", \"file_type\", \"fpath\") "
                               "VALUES (?, ?, ?, ?, ?)"),
                rows);
    QCoreApplication::processEvents();
    Unload(QDialog::Accepted);
}

}  // namespace zladmin
