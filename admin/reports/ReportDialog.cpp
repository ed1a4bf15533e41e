#include "admin/reports/ReportDialog.h"

#include "admin/reports/frmPrintPreview.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QTreeWidgetItem>

namespace zladmin {

namespace {

const QString kAll = QStringLiteral("(ALL)");

}  // namespace

void CantGenerate(const QString& text)
{
    MsgBox(text, ZlButtons::OK, QStringLiteral("Can't Generate Report"));
}

ReportDialog::ReportDialog(const QString& formName, QWidget* parent) : ZlForm(formName, parent)
{
    setWindowFlags(Qt::Widget);
    for (QWidget* w : {static_cast<QWidget*>(&lblRecipient), static_cast<QWidget*>(&lstRecipients),
                       static_cast<QWidget*>(&Frame1), static_cast<QWidget*>(&btnPrint)})
        w->setParent(this);
    for (QWidget* w : {static_cast<QWidget*>(&optPrint), static_cast<QWidget*>(&chkPreview),
                       static_cast<QWidget*>(&optSave), static_cast<QWidget*>(&txtSaveTo),
                       static_cast<QWidget*>(&btnBrowse)})
        w->setParent(&Frame1);
    lblRecipient.setObjectName(QStringLiteral("lblRecipient"));
    QFont bold = lblRecipient.font();
    bold.setBold(true);
    lblRecipient.setFont(bold);
    lblRecipient.setAlignment(Qt::AlignCenter);
    lstRecipients.setObjectName(QStringLiteral("lstRecipients"));
    lstRecipients.setAccessibleName(QStringLiteral("lstRecipients"));
    lstRecipients.setColumns({QStringLiteral("name")});
    lstRecipients.setHeaderHidden(true);
    lstRecipients.setMultiSelect(true);
    Frame1.setObjectName(QStringLiteral("Frame1"));
    optPrint.setObjectName(QStringLiteral("optPrint"));
    optPrint.setText(QStringLiteral("Print report"));
    optPrint.setChecked(true);
    chkPreview.setObjectName(QStringLiteral("chkPreview"));
    chkPreview.setText(QStringLiteral("Preview"));
    chkPreview.setChecked(true);
    optSave.setObjectName(QStringLiteral("optSave"));
    optSave.setText(QStringLiteral("Write report to file"));
    txtSaveTo.setObjectName(QStringLiteral("txtSaveTo"));
    txtSaveTo.setAccessibleName(QStringLiteral("txtSaveTo"));
    txtSaveTo.setEnabled(false);
    btnBrowse.setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse.setText(QStringLiteral("..."));
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSizeF(9.75);
    arial.setBold(true);
    btnBrowse.setFont(arial);
    btnBrowse.setEnabled(false);
    btnPrint.setObjectName(QStringLiteral("btnPrint"));
    btnPrint.setText(QStringLiteral("Print"));
    setDefaultButton(&btnPrint);
    outputOptions.addButton(&optPrint);
    outputOptions.addButton(&optSave);
    connect(&optPrint, &QRadioButton::clicked, this, &ReportDialog::optPrint_Click);
    connect(&optSave, &QRadioButton::clicked, this, &ReportDialog::optSave_Click);
    connect(&btnBrowse, &QPushButton::clicked, this, &ReportDialog::btnBrowse_Click);
    connect(&btnPrint, &QPushButton::clicked, this, &ReportDialog::btnPrint_Click);
}

void ReportDialog::PlaceOutputFrame(int top)
{
    PlaceTwips(Frame1, 0, top, 3255, 1215);
    PlaceTwips(optPrint, 0, 0, 1095 + 400, 195 + 60);
    PlaceTwips(chkPreview, 360, 240, 975 + 200, 255);
    PlaceTwips(optSave, 0, 600, 1695 + 400, 195 + 60);
    PlaceTwips(txtSaveTo, 360, 840, 2415, 285);
    PlaceTwips(btnBrowse, 2790, 840, 300, 300);
}

QByteArray ReportDialog::Procedure(const char* member) const
{
    return objectName().toLatin1() + ' ' + member;
}

QStringList ReportDialog::ChildTexts(QTreeWidgetItem* branch)
{
    QStringList out;
    if (!branch)
        return out;
    for (int i = 0; i < branch->childCount(); ++i)
        out << branch->child(i)->text(0);
    return out;
}

void ReportDialog::FillList(const QStringList& items)
{
    lstRecipients.Clear();
    lstRecipients.setKeepSorted(false);
    lstRecipients.AddItems(items);
    lstRecipients.setSortKeys({ZlList::SortKey{0, ZlList::Compare::Text, false}});
    lstRecipients.Sort();
    QCoreApplication::processEvents();
    // "(ALL)" goes first whatever a name sorts as.
    lstRecipients.InsertItem(0, kAll);
    lstRecipients.setListIndex(0);
    lstRecipients.clearSelection();
    lstRecipients.setSelected(0, true);
}

void ReportDialog::SnapshotList(reports::ReportRequest& request) const
{
    request.all = lstRecipients.ListCount() > 0 && lstRecipients.IsSelected(0);
    for (int row = 1; row < lstRecipients.ListCount(); ++row)
        request.items << reports::ReportItem{lstRecipients.Cell(row, 0), lstRecipients.IsSelected(row)};
}

reports::ReportRequest ReportDialog::Snapshot() const
{
    reports::ReportRequest r;
    r.code = mdlZLAdmin::ReportCode;
    SnapshotList(r);
    r.toFile = optSave.isChecked();
    r.path = txtSaveTo.text();
    r.now = reports::ReportClockForTest ? reports::ReportClockForTest() : mdlDatabase::NowCorrected();
    return r;
}

void ReportDialog::Pointers(bool busy)
{
    // The hourglass on the dialog, the main window and the tree form; the
    // main window stays enabled (the wait window disables it while a
    // renderer runs).
    QList<QWidget*> widgets{this};
    if (auto* main = MainWindow()) {
        widgets << main;
        if (main->tree())
            widgets << main->tree();
    }
    for (QWidget* w : widgets) {
        if (busy)
            w->setCursor(Qt::WaitCursor);
        else
            w->unsetCursor();
    }
}

void ReportDialog::optPrint_Click()
{
    chkPreview.setEnabled(true);
    txtSaveTo.setEnabled(false);
    btnBrowse.setEnabled(false);
}

void ReportDialog::optSave_Click()
{
    chkPreview.setEnabled(false);
    txtSaveTo.setEnabled(true);
    btnBrowse.setEnabled(true);
}

void ReportDialog::btnBrowse_Click()
{
    ctx().ErrorCount = ctx().ErrorStage = 0;
    auto* main = MainWindow();
    if (!main || !main->tree())
        return;
    ZlCommonDialog& comdial = main->tree()->comdial;
    setEnabled(false);
    try {
        const QString path = ChooseReportFile(comdial, ctx().DB_Dir);
        if (!path.isEmpty())
            txtSaveTo.setText(path);
    } catch (const ZlError& e) {
        Guarded(Procedure("btnBrowse").constData(), [&] { throw e; });
    }
    setEnabled(true);
}

void ReportDialog::btnPrint_Click()
{
    ctx().ErrorCount = ctx().ErrorStage = 0;
    const QString refusal = ScopeRefusal();
    if (!refusal.isEmpty()) {
        CantGenerate(refusal);
        return;
    }
    if (optSave.isChecked() && txtSaveTo.text().trimmed().isEmpty()) {
        CantGenerate(QStringLiteral("No file name was specified"));
        return;
    }
    Pointers(true);
    QCoreApplication::processEvents();
    ChooseServer();
    RunReportRoad(optPrint.isChecked(), chkPreview.isChecked());
    Pointers(false);
}

}  // namespace zladmin
