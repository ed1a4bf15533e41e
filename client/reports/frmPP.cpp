/*
 * Runs one of four report builders, picked by report code, into the sink it is given, and hosts
 * the preview window for the result. RunReport looks up the code and calls the builder under the
 * error guard, so a preview or a file can be its target. Build disables the report window and
 * fills SGP; Form_Unload enables that window again, so a built preview has to be unloaded in the
 * end, shown or not.
 */
#include "client/reports/frmPP.h"

#include "client/core/QCNet.h"
#include "client/queues/QueueWindowSteps.h"
#include "client/send/send_form.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlReportSink.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>

namespace zlc {

bool RunReport(int code, const ReportChoice& choice, DBObject& db, ZlReportSink& out,
               const std::function<void()>& restart)
{
    using Builder = void (*)(const ReportChoice&, DBObject&, ZlReportSink&);
    struct Known {
        int code;
        const char* procedure;
        Builder build;
    };
    static const Known known[] = {{1, "frmPP SentByRecipientReport", SentByRecipientReport},
                                  {11, "frmPP SentByDateReport", SentByDateReport},
                                  {21, "frmPP ScheduledByRecipientReport", ScheduledByRecipientReport},
                                  {31, "frmPP ScheduledByDateReport", ScheduledByDateReport}};
    for (const Known& k : known)
        if (k.code == code) {
            Guarded(k.procedure, [&] {
                // Comes first inside the guarded block: a further attempt would otherwise add its
                // rows to those a failed one left behind.
                restart();
                QCNet::OpenDatabase();
                k.build(choice, db, out);
            });
            // True says that the code was known, not that the report is complete. Code 21 gives
            // true; code 2 gives false and leaves out untouched.
            return true;
        }
    return false;
}

frmPP::frmPP(QWidget* reports) : ZlForm(QStringLiteral("frmPP")), reports_(reports)
{
    setWindowFlags(Qt::Window);
    setWindowTitle(QStringLiteral("Print Preview"));
    SGP.setObjectName(QStringLiteral("SGP"));
    SGP.setParent(this);
    resize(ZlTwips::ToPixels(9240), ZlTwips::ToPixelsY(6405));
}

void frmPP::Build(int code, const ReportChoice& choice)
{
    ResetErrorCounters();
    if (QCNet::SendForm) {
        setWindowIcon(QCNet::SendForm->windowIcon());
        mdlZLCommon::center_on_form(this, QCNet::SendForm);
    }
    if (reports_)
        reports_->setEnabled(false);
    QCNet::ShowWait();
    QCoreApplication::processEvents();
    ZlReportSink out(SGP);
    RunReport(code, choice, *QCNet::Db, out, [this] {
        SGP.ClearAll();
        SGP.dInheritLastRow = false;
    });
    SGP.Preview(1);
    QCNet::HideWait();
    QCoreApplication::processEvents();
}

void frmPP::resizeEvent(QResizeEvent* event)
{
    ZlForm::resizeEvent(event);
    // Leaves 120 twips free at the left and 240 at the right (360 - 120); qMax keeps a very small
    // window from giving a negative size.
    SGP.setGeometry(ZlTwips::ToPixels(120), ZlTwips::ToPixelsY(120), qMax(0, width() - ZlTwips::ToPixels(360)),
                    qMax(0, height() - ZlTwips::ToPixelsY(660)));
}

void frmPP::Form_Unload(int& Cancel)
{
    (void)Cancel;
    QCNet::HideWait();
    SGP.ClearAll();
    // A QPointer turns null when its widget is destroyed, so a report window that went first is
    // skipped here.
    if (reports_) {
        reports_->setEnabled(true);
        reports_->activateWindow();
    }
}

}  // namespace zlc
