// "Print Preview": the window in which one client report is built, by the
// report code, into its preview control SGP from a snapshot of the report
// window's choices; shown for a preview, kept hidden for a direct print. The
// report window stays disabled while it is loaded. A database failure of a
// builder goes to the client's error routine and the build runs again.
#pragma once

#include "client/reports/ClientReports.h"
#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlPrintPreview.h"

#include <QPointer>

#include <functional>

namespace zlc {

class frmPP : public ZlForm {
    Q_OBJECT
public:
    explicit frmPP(QWidget* reports);
    // Builds the report of code into SGP.
    void Build(int code, const ReportChoice& choice);

    ZlPrintPreview SGP;

protected:
    void Form_Unload(int& Cancel) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> reports_;
};

// The builder of a report code under its error text; restart runs before
// every attempt (an attempt run again starts from an empty output). False
// for another code.
bool RunReport(int code, const ReportChoice& choice, DBObject& db, ZlReportSink& out,
               const std::function<void()>& restart);

}  // namespace zlc
