// The report window "Print Preview": one print-preview control SGP over the report
// document. Its load shows the wait window, runs the renderer of ReportCode (the dispatch
// table) and closes the wait window; each renderer takes a snapshot of its dialog and
// fills SGP or writes the text file. The control's Print button prints every page and
// unloads the window; unloading empties the document. There is one window (Open/Current).
// A file that cannot be written, or a print that fails, is said in a box; nothing throws.
#pragma once

#include "admin/reports/ReportRequest.h"
#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlPrintPreview.h"

#include <functional>

class DBObject;

namespace zladmin::reports {
class ReportSink;
}

namespace zladmin {

class ReportDialog;

class frmPrintPreview : public ZlForm {
    Q_OBJECT
public:
    explicit frmPrintPreview(QWidget* parent = nullptr);
    ~frmPrintPreview() override;

    // The one window: made when none is loaded.
    static frmPrintPreview& Open();
    static frmPrintPreview* Current();

    // Form_Load: the wait window, the dialog enabled, the window centred,
    // the renderer of ReportCode, the wait window closed.
    void Load() override;
    // True when the last load wrote a file (or wrote nothing on the file
    // road because the code has no renderer).
    bool WroteFile() const { return wroteFile_; }

    ZlPrintPreview SGP;

    // The dialog of a report code's range ("" for none).
    static QString DialogOf(qint32 code);

public slots:
    void CarrierListReport();
    void RecipientListReport();
    void GroupListReport();
    void DisplayGroupListReport();
    void CarrierSentMessagesReport();
    void ConnectorSentMessagesReport();
    void InterfaceSentMessagesReport();
    void RecipientSentMessageReport();
    void SenderSentMessagesReport();
    void ListSentMessagesReport();
    void StationSentMessagesReport();
    void CarrierStatisticsReport();
    void ConnectorStatisticsReport();
    void InterfaceStatisticsReport();
    void RecipientStatisticsReport();
    void SenderStatisticsReport();
    void StationStatisticsReport();
    void SGP_BeforeButtonClick(int ButtonIndex, const QString& ButtonKey, bool& Cancel);

protected:
    void Form_Unload(int& Cancel) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    using Renderer = std::function<void(const reports::ReportRequest&, DBObject&, reports::ReportSink&)>;
    // Snapshots the dialog, then fills SGP (printer set-up first) or writes
    // the file; "Procedure: frmPrintPreview " + name on a database error.
    void Render(const char* name, const Renderer& renderer);
    void PrinterSetUp();
    void EnableDialog();

    bool wroteFile_ = false;
};

// The snapshot of the dialog a renderer reads; an empty request when the
// dialog of the code is not loaded.
reports::ReportRequest SnapshotOfDialog(qint32 code);
// The road of one Print press (rule of the report dialogs): an open preview
// closed first, then the printer dialog and the preview or the print, or the
// file. Cancel in the printer dialog ends it silently.
void RunReportRoad(bool toPrinter, bool preview);

}  // namespace zladmin
