#include "admin/reports/frmStatisticsReport.h"

#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/process/ProcessContext.h"
#include "shared/widgets/ZlTwips.h"
#include "shared/widgets/ZlTwipsControls.h"

namespace zladmin {

frmStatisticsReport::frmStatisticsReport(QWidget* parent) : frmSentMsgReport(QStringLiteral("frmStatisticsReport"), parent)
{
    setWindowTitle(QStringLiteral("Statistics"));
    for (QWidget* w : std::initializer_list<QWidget*>{&Frame1, &chkZero, &chkRepeating})
        w->hide();
    optSummary.setChecked(true);
    // The design places of the lower block; Frame2 is drawn with a line at
    // its top and one at 480.
    PlacePeriod(2280);
    PlaceTwips(Frame2, 0, 3020, 3615, 495);
    PlaceTwips(optAll, 120, 120, 1000, 255);
    PlaceTwips(optGood, 1200, 120, 1215, 255);
    PlaceTwips(optBad, 2520, 120, 1095, 255);
    ZlTwips::PlaceLine(Frame2, Line1, "Line1", 0, 0, 3600, 0);
    ZlTwips::PlaceLine(Frame2, Line3, "Line3", 0, 480, 3600, 480);
    browseLeft_ = 3045;
    // Full Names stands between Print report and Preview.
    PlaceOutput(3600, 3720, 4920);
    resize(ZlTwips::Size(3705, 5355));
}

void frmStatisticsReport::MoveStatisticsControls(int t)
{
    PlacePeriod(t);
    PlaceTwips(Frame2, 0, t + 840, 3615, 495);
    // Here Full Names stands 40 below Preview, not level with it.
    PlaceOutput(t + 1440, t + 1720, t + 3000);
    // Only the controls move: the window keeps the height of its design.
}

void frmStatisticsReport::SetUpStatistics(const QString& caption, int top, bool moveFirst)
{
    resize(ZlTwips::Size(3640, height() ? ZlTwips::FromPixelsY(height()) : 5355));
    mdlZLAdmin::center_on_form(this);
    if (top >= 0 && moveFirst)
        MoveStatisticsControls(top);
    HideAll();
    if (top >= 0 && !moveFirst)
        MoveStatisticsControls(top);
    lblRecipient.move(lblRecipient.x(), 0);
    if (!caption.isNull())
        lblRecipient.setText(caption);
    lblRecipient.show();
    // Full Names serves the recipients only.
    const bool recipients = mdlZLAdmin::ReportCode == 24;
    chkFullNames.setVisible(recipients);
    Line4.setVisible(recipients);
}

void frmStatisticsReport::Load()
{
    ctx().ErrorCount = ctx().ErrorStage = 0;
    setCursor(Qt::WaitCursor);
    auto* main = MainWindow();
    switch (mdlZLAdmin::ReportCode) {
    case 21:
        SetUpStatistics(QStringLiteral("Carrier(s)"), -1, false);
        lstRecipients.show();
        FillList(main && main->tree() ? ChildTexts(main->tree()->CarriersNode) : QStringList());
        break;
    case 22:
        SetUpStatistics(QStringLiteral("Connectors"), -1, false);
        for (QCheckBox& c : chkDialer)
            c.show();
        break;
    case 23: {
        SetUpStatistics(QStringLiteral("Interfaces"), 1560, true);
        const int tops[] = {240, 240, 480, 480, 720, 720, 960};
        for (int k = 0; k < 7; ++k) {
            chkInterface[k].move(chkInterface[k].x(), ZlTwips::ToPixelsY(tops[k]));
            chkInterface[k].show();
        }
        break;
    }
    case 24:
        SetUpStatistics(QString(), -1, false);
        lblRecipient.setText(QStringLiteral("Recipient(s)"));
        lstRecipients.show();
        FillRecipients(false, Procedure("ShowRecipients"));
        break;
    case 25:
        SetUpStatistics(QStringLiteral("    Sender"), 1080, false);
        txtSender.show();
        break;
    case 26:
        SetUpStatistics(QStringLiteral("    Station"), 1080, false);
        txtSender.show();
        break;
    default:
        break;
    }
    DateDefaults();
    unsetCursor();
}

QString frmStatisticsReport::ScopeRefusal() const
{
    static const int scopeOf[] = {0, 1, 2, 3, 4, 5, 7};  // 21 carriers ... 26 stations
    const int index = mdlZLAdmin::ReportCode - 20;
    return ScopeRefusalFor(index >= 1 && index <= 6 ? scopeOf[index] : 0, true);
}

}  // namespace zladmin
