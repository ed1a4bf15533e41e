/*
 * Runs the report named by the global ReportCode and sends it to a file, a preview window or the
 * printer. RunReportRoad is the way in: it closes an open preview, asks for a printer if one is
 * needed and calls Load, which picks a report method by code. Each of those methods hands its
 * renderer to Render, which takes a snapshot of the dialog, locks the dialog and runs the renderer
 * on a file or on the preview control SGP. Load, Render and Form_Unload all find the dialog
 * through ReportCode, so the code must not change while a report is open.
 */
#include "admin/reports/frmPrintPreview.h"

#include "admin/reports/ListReports.h"
#include "admin/reports/ReportDialog.h"
#include "admin/reports/ReportSink.h"
#include "admin/reports/SentReports.h"
#include "admin/reports/StatisticsReports.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlReportFile.h"
#include "shared/widgets/ZlTwips.h"

#include <QPointer>
#include <QPrinter>

namespace zladmin {

namespace {

// Holds the one preview window of the process. The QPointer turns null when the window is deleted,
// so a stale pointer is never handed out.
QPointer<frmPrintPreview>& Window()
{
    static QPointer<frmPrintPreview> window;
    return window;
}

// Finds an open report dialog by its object name. The result is null if no form has that name or
// the form is not a ReportDialog, so callers have to check it.
ReportDialog* LoadedDialog(const QString& name)
{
    // An empty name must not go on to the search, where it would match a form that has no object
    // name.
    if (name.isEmpty())
        return nullptr;
    for (const QPointer<QObject>& f : Forms())
        if (f && f->objectName() == name)
            if (auto* d = qobject_cast<ReportDialog*>(f.data()))
                return d;
    return nullptr;
}

// The printer dialog belongs to the tree form, so there is none until the main window and its tree
// exist.
ZlCommonDialog* ComDial()
{
    auto* main = MainWindow();
    return main && main->tree() ? &main->tree()->comdial : nullptr;
}

}  // namespace

// The codes are split into ranges, tested from low to high: 14 belongs to the sent-messages
// dialog, 26 to the statistics, 41 and 61 to the recipient list, 81 and 91 to the group list. From
// 100 on the name is empty, which LoadedDialog answers with null.
QString frmPrintPreview::DialogOf(qint32 code)
{
    if (code < 20)
        return QStringLiteral("frmSentMsgReport");
    if (code < 40)
        return QStringLiteral("frmStatisticsReport");
    if (code < 80)
        return QStringLiteral("frmRecipientList");
    if (code < 100)
        return QStringLiteral("frmGroupList");
    return QString();
}

// Without an open dialog the request holds its default values and the code, so a report can still
// run.
reports::ReportRequest SnapshotOfDialog(qint32 code)
{
    if (ReportDialog* d = LoadedDialog(frmPrintPreview::DialogOf(code)))
        return d->Snapshot();
    reports::ReportRequest none;
    none.code = code;
    return none;
}

frmPrintPreview::frmPrintPreview(QWidget* parent) : ZlForm(QStringLiteral("frmPrintPreview"), parent)
{
    setWindowTitle(QStringLiteral("Print Preview"));
    SGP.setParent(this);
    SGP.move(0, 0);
    setGeometry(ZlTwips::Rect(60, 345, 9240, 6405));
    setFocusProxy(&SGP);
    connect(&SGP, &ZlPrintPreview::BeforeButtonClick, this, &frmPrintPreview::SGP_BeforeButtonClick);
}

frmPrintPreview::~frmPrintPreview() = default;

frmPrintPreview& frmPrintPreview::Open()
{
    // A window that has been unloaded is not used again; a new one takes its place.
    if (!Window() || Window()->Unloaded())
        Window() = new frmPrintPreview(nullptr);
    return *Window();
}

// Unlike Open, this creates nothing and returns null when no preview is open.
frmPrintPreview* frmPrintPreview::Current()
{
    return Window() && !Window()->Unloaded() ? Window().data() : nullptr;
}

void frmPrintPreview::EnableDialog()
{
    if (ReportDialog* d = LoadedDialog(DialogOf(mdlZLAdmin::ReportCode)))
        d->setEnabled(true);
}

void frmPrintPreview::Load()
{
    ctx().ErrorCount = ctx().ErrorStage = 0;
    wroteFile_ = false;
    if (auto* main = MainWindow())
        setWindowIcon(main->windowIcon());
    mdlZLAdmin::ShowWait(QStringLiteral("Generating Report"));
    EnableDialog();
    if (auto* main = MainWindow())
        mdlZLCommon::center_on_form(this, main);
    // Codes that differ by 10, such as 1 and 11, share one method. The method does not get the
    // code as an argument; the renderer finds it in the request.
    switch (mdlZLAdmin::ReportCode) {
    case 1:
    case 11:
        CarrierSentMessagesReport();
        break;
    case 2:
        ConnectorSentMessagesReport();
        break;
    case 3:
    case 13:
        InterfaceSentMessagesReport();
        break;
    case 4:
    case 14:
        RecipientSentMessageReport();
        break;
    case 5:
    case 15:
        SenderSentMessagesReport();
        break;
    case 6:
    case 16:
        ListSentMessagesReport();
        break;
    case 7:
    case 17:
        StationSentMessagesReport();
        break;
    case 21:
        CarrierStatisticsReport();
        break;
    case 22:
        ConnectorStatisticsReport();
        break;
    case 23:
        InterfaceStatisticsReport();
        break;
    case 24:
        RecipientStatisticsReport();
        break;
    case 25:
        SenderStatisticsReport();
        break;
    case 26:
        StationStatisticsReport();
        break;
    case 41:
        RecipientListReport();
        break;
    case 61:
        CarrierListReport();
        break;
    case 81:
        GroupListReport();
        break;
    case 91:
        DisplayGroupListReport();
        break;
    default:
        break;  // a code without a renderer: an empty window
    }
    mdlZLAdmin::HideWait();
}

// Takes paper size and orientation from the printer chosen in the dialog. Render calls it after
// ClearAll and before the renderer writes its first row, so the report is laid out for that paper.
// Without a printer the control keeps its own settings.
void frmPrintPreview::PrinterSetUp()
{
    SGP.dInheritLastRow = false;
    ZlCommonDialog* comdial = ComDial();
    if (!comdial || !comdial->Printer)
        return;
    const QPrinter& p = *comdial->Printer;
    SGP.PrinterName = p.printerName();
    SGP.PageSize = ZlReportDocument::CodeOfPaper(p.pageLayout().pageSize().id());
    SGP.Orientation = p.pageLayout().orientation() == QPageLayout::Landscape ? -1 : 0;
    SGP.setPrinter(comdial->Printer);
}

// The shared frame of all reports: snapshot, lock the dialog, run the renderer, unlock. The name
// goes into the procedure text for the error handler only.
void frmPrintPreview::Render(const char* name, const Renderer& renderer)
{
    ctx().ErrorCount = ctx().ErrorStage = 0;
    // The request is a copy taken before the run starts, so later changes in the dialog do not
    // reach the running report.
    const reports::ReportRequest request = SnapshotOfDialog(mdlZLAdmin::ReportCode);
    DBObject* db = mdlZLAdmin::AdminDb.get();
    // This exit comes before the dialog is disabled, so nothing has to be undone.
    if (!db)
        return;
    ReportDialog* dialog = LoadedDialog(DialogOf(mdlZLAdmin::ReportCode));
    // The dialog is locked while the renderer works, and both the file path and the preview path
    // below have to enable it again.
    if (dialog)
        dialog->setEnabled(false);
    const QByteArray procedure = QByteArray("frmPrintPreview ") + name;
    if (request.toFile) {
        wroteFile_ = true;
        ZlReportFile file;
        // A repeated run starts the file afresh; the old report stays until
        // the new one is whole.
        const bool opened = Guarded(procedure.constData(), [&] {
            // When the file cannot be opened the renderer does not run, and the false result
            // travels through opened to CommitReportFile.
            if (!file.Open(request.path))
                return false;
            reports::ReportSink out(file);
            renderer(request, *db, out);
            return true;
        });
        if (dialog)
            dialog->setEnabled(true);
        CommitReportFile(file, opened);
        return;
    }
    Guarded(procedure.constData(), [&] {
        // Clearing belongs inside the guarded block: a repeated run then starts with empty pages
        // instead of adding to the first attempt.
        SGP.ClearAll();
        PrinterSetUp();
        reports::ReportSink out(SGP);
        renderer(request, *db, out);
    });
    if (dialog)
        dialog->setEnabled(true);
    SGP.Preview(1);
}

void frmPrintPreview::CarrierListReport() { Render("CarrierListReport", &reports::CarrierListReport); }

void frmPrintPreview::RecipientListReport() { Render("RecipientListReport", &reports::RecipientListReport); }

void frmPrintPreview::GroupListReport()
{
    // The renderer takes a fourth argument that the others lack, so a lambda supplies it: false
    // for groups here, true for display groups below.
    Render("GroupListReport", [](const reports::ReportRequest& r, DBObject& db, reports::ReportSink& out) {
        reports::GroupListReport(r, db, out, false);
    });
}

void frmPrintPreview::DisplayGroupListReport()
{
    Render("DisplayGroupListReport", [](const reports::ReportRequest& r, DBObject& db, reports::ReportSink& out) {
        reports::GroupListReport(r, db, out, true);
    });
}

// The error texts keep the names the error handler has always been given.
void frmPrintPreview::CarrierSentMessagesReport()
{
    Render("CarrierSentMesssagesReport", &reports::CarrierSentMessagesReport);
}

void frmPrintPreview::ConnectorSentMessagesReport()
{
    Render("ConnectorSentMesssagesReport", &reports::ConnectorSentMessagesReport);
}

void frmPrintPreview::InterfaceSentMessagesReport()
{
    Render("InterfaceSentMesssagesReport", &reports::InterfaceSentMessagesReport);
}

void frmPrintPreview::RecipientSentMessageReport()
{
    Render("RecipientSentMesssagesReport", &reports::RecipientSentMessageReport);
}

void frmPrintPreview::SenderSentMessagesReport()
{
    Render("SenderSentMesssagesReport", &reports::SenderSentMessagesReport);
}

void frmPrintPreview::ListSentMessagesReport() { Render("ListSentMesssagesReport", &reports::ListSentMessagesReport); }

void frmPrintPreview::StationSentMessagesReport()
{
    Render("StationSentMesssagesReport", &reports::StationSentMessagesReport);
}

void frmPrintPreview::CarrierStatisticsReport() { Render("CarrierStatisticsReport", &reports::CarrierStatisticsReport); }

void frmPrintPreview::ConnectorStatisticsReport()
{
    Render("ConnectorStatisticsReport", &reports::ConnectorStatisticsReport);
}

void frmPrintPreview::InterfaceStatisticsReport()
{
    Render("InterfaceStatisticsReport", &reports::InterfaceStatisticsReport);
}

void frmPrintPreview::RecipientStatisticsReport()
{
    Render("RecipientStaticticsReport", &reports::RecipientStatisticsReport);
}

void frmPrintPreview::SenderStatisticsReport() { Render("SenderStatisticsReport", &reports::SenderStatisticsReport); }

void frmPrintPreview::StationStatisticsReport() { Render("StationStatisticsReport", &reports::StationStatisticsReport); }

// Replaces the print action of the preview's button 0; the other buttons keep their normal
// behaviour. Cancel stops the control from handling the click itself, then all pages are printed
// from here.
void frmPrintPreview::SGP_BeforeButtonClick(int ButtonIndex, const QString&, bool& Cancel)
{
    if (ButtonIndex != 0)
        return;
    Cancel = true;
    if (!SGP.PrintDoc(1, SGP.Pages()))
        MsgBox(QStringLiteral("The report could not be printed: ") + SGP.PrintError(), ZlButtons::OK,
               QStringLiteral("Print Failed"));
    // The window closes whether or not the printing worked. This comes after the message, since
    // unloading clears the pages.
    Unload();
}

// Drops the pages and enables the report dialog again, so it can be used once the preview is gone.
void frmPrintPreview::Form_Unload(int&)
{
    SGP.ClearAll();
    EnableDialog();
}

void frmPrintPreview::resizeEvent(QResizeEvent* event)
{
    ZlForm::resizeEvent(event);
    // The margins can exceed the size of a very small window, and the lower limit of 0 keeps the
    // result from turning negative. A minimized window leaves the control at its last size.
    if (!isMinimized())
        SGP.resize(std::max(0, width() - ZlTwips::ToPixels(360)), std::max(0, height() - ZlTwips::ToPixelsY(660)));
    SGP.Refresh();
}

// Without a printer the report is built in a window that is not shown here and is unloaded at
// once. With a printer the user picks one first, and the report is then either shown or printed
// directly.
void RunReportRoad(bool toPrinter, bool preview)
{
    // A Print always builds the report it was asked for: an open preview
    // goes first.
    if (frmPrintPreview* open = frmPrintPreview::Current())
        open->Unload();
    if (!toPrinter) {
        frmPrintPreview& w = frmPrintPreview::Open();
        w.Load();
        w.Unload();
        return;
    }
    ZlCommonDialog* comdial = ComDial();
    if (!comdial)
        return;
    // Makes ShowPrinter report a cancel as an error. The handler below ends the run without a
    // message for number 32755 and passes other errors to the caller.
    comdial->CancelError = true;
    comdial->Flags = 0;
    try {
        comdial->ShowPrinter();
    } catch (const ZlError& e) {
        if (e.number == 32755)
            return;
        throw;
    }
    // The window is loaded only after the printer has been chosen, because PrinterSetUp reads the
    // paper and orientation from that choice during Load.
    frmPrintPreview& w = frmPrintPreview::Open();
    w.Load();
    // The preview stays open when this returns; printing and closing are then left to its own
    // button.
    if (preview) {
        w.show();
        w.raise();
        return;
    }
    const bool printed = w.SGP.PrintDoc(1, w.SGP.Pages());
    // The reason is copied before Unload, which clears the control; w is not used after that, and
    // the message appears once the window is gone.
    const QString reason = w.SGP.PrintError();
    w.Unload();
    if (printed)
        MsgBox(QStringLiteral("The report has been sent to the printer"), ZlButtons::OK, QStringLiteral("Report Printed"));
    else
        MsgBox(QStringLiteral("The report could not be printed: ") + reason, ZlButtons::OK,
               QStringLiteral("Print Failed"));
}

}  // namespace zladmin
