#include "admin/reports/frmSentMsgReport.h"

#include "admin/reports/ReportPeriod.h"
#include "admin/reports/frmServerList.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/text/mdlZLCommonRegional.h"
#include "shared/widgets/ZlTwips.h"
#include "shared/widgets/ZlTwipsControls.h"

#include <QCoreApplication>
#include <QEvent>

namespace zladmin {

namespace {

const char* const kInterfaces[] = {"Admin", "Client", "RizEdavi", "RovErid", "DazAzuzaz", "VedEzo", "ZovEra"};

}  // namespace

QString PeriodRefusal(const QString& startDate, const QString& startTime, const QString& endDate, const QString& endTime)
{
    if (reports::BoundText(startDate, startTime).isEmpty())
        return QStringLiteral("The start date or time is not valid");
    if (reports::BoundText(endDate, endTime).isEmpty())
        return QStringLiteral("The end date or time is not valid");
    return QString();
}

frmSentMsgReport::frmSentMsgReport(QWidget* parent) : frmSentMsgReport(QStringLiteral("frmSentMsgReport"), parent) {}

frmSentMsgReport::frmSentMsgReport(const QString& formName, QWidget* parent) : ReportDialog(formName, parent)
{
    // The output options' frame of the base is not this form's Frame1: its
    // controls stand on the form itself, where the design places them.
    this->ReportDialog::Frame1.setObjectName(QStringLiteral("OutputFrame"));
    this->ReportDialog::Frame1.hide();
    for (QWidget* w : std::initializer_list<QWidget*>{&txtSender, &lblStartDate, &lblEndDate, &lblStartTime, &lblEndTime,
                                                      &fStartDate, &fEndDate, &fStartTime, &fEndTime, &chkRepeating,
                                                      &Frame1, &Frame2, &optPrint, &chkPreview, &optSave, &txtSaveTo,
                                                      &btnBrowse, &chkZero, &chkFullNames})
        w->setParent(this);
    for (QRadioButton* b : {&optSummary, &optDetail, &optTotals})
        b->setParent(&Frame1);
    for (QRadioButton* b : {&optAll, &optGood, &optBad})
        b->setParent(&Frame2);
    txtSender.setObjectName(QStringLiteral("txtSender"));
    txtSender.setAccessibleName(QStringLiteral("txtSender"));
    txtSender.setText(QStringLiteral("(All)"));
    for (int k = 0; k < 16; ++k) {
        chkDialer[k].setParent(this);
        chkDialer[k].setObjectName(QStringLiteral("chkDialer%1").arg(k));
        chkDialer[k].setText(QStringLiteral("Connector%1").arg(k + 1));
    }
    for (int k = 0; k < 7; ++k) {
        chkInterface[k].setParent(this);
        chkInterface[k].setObjectName(QStringLiteral("chkInterface%1").arg(k));
        chkInterface[k].setText(QLatin1String(kInterfaces[k]));
    }
    const struct {
        QWidget* w;
        const char* name;
        const char* text;
    } named[] = {{&lblStartDate, "lblStartDate", "Start Date"}, {&lblEndDate, "lblEndDate", "End Date"},
                 {&lblStartTime, "lblStartTime", "Start Time"}, {&lblEndTime, "lblEndTime", "End Time"},
                 {&fStartDate, "fStartDate", ""},               {&fEndDate, "fEndDate", ""},
                 {&fStartTime, "fStartTime", ""},               {&fEndTime, "fEndTime", ""},
                 {&chkRepeating, "chkRepeating", "Repeating/Unscheduled Messages Only"},
                 {&optSummary, "optSummary", "Summary"},        {&optDetail, "optDetail", "Details"},
                 {&optTotals, "optTotals", "Totals Only"},      {&optAll, "optAll", "All Msgs"},
                 {&optGood, "optGood", "Good Msgs"},            {&optBad, "optBad", "Bad Msgs"},
                 {&chkZero, "chkZero", "Zero Values"},          {&chkFullNames, "chkFullNames", "Full Names"},
                 {&Frame1, "Frame1", ""},                       {&Frame2, "Frame2", ""}};
    for (const auto& n : named) {
        n.w->setObjectName(QLatin1String(n.name));
        SetCaption(*n.w, n.text);
    }
    for (QLineEdit* e : {&fStartDate, &fEndDate, &fStartTime, &fEndTime}) {
        e->setAccessibleName(e->objectName());
        e->installEventFilter(this);
    }
    chkRepeating.hide();
    formOptions.addButton(&optSummary);
    formOptions.addButton(&optDetail);
    formOptions.addButton(&optTotals);
    optSummary.setChecked(true);
    resultOptions.addButton(&optAll);
    resultOptions.addButton(&optGood);
    resultOptions.addButton(&optBad);
    optAll.setChecked(true);
    // The designed places.
    PlaceTwips(lblRecipient, 1200, 0, 1215, 255);
    PlaceTwips(lstRecipients, 360, 240, 2895, 1980);
    PlaceTwips(txtSender, 600, 360, 2415, 285);
    for (int k = 0; k < 16; ++k)
        PlaceTwips(chkDialer[k], k % 2 == 0 ? 500 : 1920, 240 + 240 * (k / 2), 1400, 255);
    const int ifaceLeft[] = {600, 1920, 600, 1920, 600, 1920, 600};
    const int ifaceTop[] = {360, 360, 720, 720, 1080, 1080, 1440};
    for (int k = 0; k < 7; ++k)
        PlaceTwips(chkInterface[k], ifaceLeft[k], ifaceTop[k], 1215, 255);
    PlaceTwips(optSummary, 120, 120, 1095, 255);
    PlaceTwips(optDetail, 1320, 120, 1000, 255);
    PlaceTwips(optTotals, 2400, 120, 1215, 255);
    PlaceTwips(optAll, 120, 0, 1000, 255);
    PlaceTwips(optGood, 1200, 0, 1215, 255);
    PlaceTwips(optBad, 2520, 0, 1095, 255);
    ZlTwips::PlaceLine(Frame1, Line1, "Line1", 0, 0, 3600, 0);
    ZlTwips::PlaceLine(Frame1, Line2, "Line2", 0, 460, 3600, 460);
    ZlTwips::PlaceLine(Frame2, Line3, "Line3", 0, 360, 3600, 360);
    // The lower block as designed, which the carrier, connector and
    // recipient scopes keep; the others move it (MoveControls).
    PlacePeriod(2280);
    PlaceTwips(chkRepeating, 150, 2640, 3255, 255);
    PlaceTwips(Frame1, 0, 3015, 3615, 500);
    PlaceTwips(Frame2, 0, 3600, 3615, 380);
    PlaceOutput(4080, 4320, 5400);
    resize(ZlTwips::Size(3750, 5835));
    connect(&chkFullNames, &QCheckBox::clicked, this, &frmSentMsgReport::chkFullNames_Click);
}

void frmSentMsgReport::HideAll()
{
    lblRecipient.hide();
    lstRecipients.hide();
    for (QCheckBox& c : chkInterface)
        c.hide();
    txtSender.hide();
    for (QCheckBox& c : chkDialer)
        c.hide();
}

void frmSentMsgReport::PlacePeriod(int top)
{
    PlaceTwips(lblStartDate, 0, top, 855, 255);
    PlaceTwips(fStartDate, 790, top, 975, 285);
    PlaceTwips(lblEndDate, 1900, top, 855, 255);
    PlaceTwips(fEndDate, 2650, top, 975, 285);
    PlaceTwips(lblStartTime, 0, top + 360, 855, 255);
    PlaceTwips(fStartTime, 790, top + 360, 975, 285);
    PlaceTwips(lblEndTime, 1900, top + 360, 855, 255);
    PlaceTwips(fEndTime, 2650, top + 360, 975, 285);
}

void frmSentMsgReport::PlaceOutput(int top, int fullNamesTop, int printTop)
{
    // Widths beyond the design's where the captions need them.
    PlaceTwips(optPrint, 120, top, 1600, 255);
    PlaceTwips(chkZero, 2160, top, 1415, 255);
    PlaceTwips(chkPreview, 600, top + 240, 1200, 255);
    PlaceTwips(chkFullNames, 2160, fullNamesTop, 1415, 255);
    ZlTwips::PlaceLine(*this, Line4, "Line4", 1920, top, 1920, top + 480);
    PlaceTwips(optSave, 120, top + 600, 1900, 255);
    PlaceTwips(txtSaveTo, 600, top + 840, 2415, 285);
    PlaceTwips(btnBrowse, browseLeft_, top + 840, 300, 300);
    PlaceTwips(btnPrint, 1320, printTop, 975, 375);
}

void frmSentMsgReport::SetHeight(int twips) { resize(width(), ZlTwips::ToPixelsY(twips)); }

void frmSentMsgReport::MoveControls(int top)
{
    PlacePeriod(top);
    PlaceTwips(chkRepeating, 150, top + 360, 3255, 255);
    PlaceTwips(Frame1, 0, top + 735, 3615, 500);
    PlaceTwips(Frame2, 0, top + 1320, 3615, 380);
    PlaceOutput(top + 1800, top + 2080, top + 3360);
    SetHeight(top + 4000);
}

void frmSentMsgReport::MoveControlsPending(int top)
{
    MoveControls(top);
    // From the output options on, 400 twips higher.
    PlaceOutput(top + 1400, top + 1680, top + 2960);
    SetHeight(top + 3600);
}

void frmSentMsgReport::Load()
{
    ctx().ErrorCount = ctx().ErrorStage = 0;
    setCursor(Qt::WaitCursor);
    switch (mdlZLAdmin::ReportCode) {
    case 1:
    case 11:
        ShowCarriers();
        break;
    case 2:
        ShowConnectors();
        break;
    case 3:
    case 13:
        ShowInterfaces();
        break;
    case 4:
    case 14:
        ShowRecipients();
        break;
    case 5:
    case 15:
        ShowSenders();
        break;
    case 6:
    case 16:
        ShowList();
        break;
    case 7:
    case 17:
        ShowStation();
        break;
    default:
        break;
    }
    unsetCursor();
}

void frmSentMsgReport::SetUp(const QString& caption, int sentTop, int pendingTop)
{
    resize(ZlTwips::ToPixels(3640), height());
    HideAll();
    if (sentTop >= 0)
        MoveControls(sentTop);
    if (!caption.isNull()) {
        lblRecipient.setText(caption);
        lblRecipient.move(lblRecipient.x(), 0);
        lblRecipient.show();
    }
    if (mdlZLAdmin::ReportCode > 10) {
        for (QWidget* w : std::initializer_list<QWidget*>{&lblStartDate, &fStartDate, &lblEndDate, &fEndDate,
                                                          &lblStartTime, &fStartTime, &lblEndTime, &fEndTime})
            w->hide();
        chkRepeating.show();
        Frame2.hide();
        if (pendingTop >= 0)
            MoveControlsPending(pendingTop);
    }
}

void frmSentMsgReport::ShowCarriers()
{
    SetUp(QStringLiteral("Carrier(s)"), -1, 2000);
    lstRecipients.show();
    if (mdlZLAdmin::ReportCode > 10)
        chkRepeating.setText(QStringLiteral("Repeating Messages Only"));
    mdlZLAdmin::center_on_form(this);
    auto* main = MainWindow();
    FillList(main && main->tree() ? ChildTexts(main->tree()->CarriersNode) : QStringList());
    DateDefaults();
}

void frmSentMsgReport::ShowConnectors()
{
    SetUp(QStringLiteral("Connectors"), -1, -1);
    for (QCheckBox& c : chkDialer)
        c.show();
    mdlZLAdmin::center_on_form(this);
    DateDefaults();
}

void frmSentMsgReport::ShowInterfaces()
{
    SetUp(QStringLiteral("Interfaces"), 1500, 1000);
    const int tops[] = {240, 240, 480, 480, 720, 720, 960};
    for (int k = 0; k < 7; ++k) {
        chkInterface[k].move(chkInterface[k].x(), ZlTwips::ToPixelsY(tops[k]));
        chkInterface[k].show();
    }
    mdlZLAdmin::center_on_form(this);
    DateDefaults();
}

void frmSentMsgReport::ShowRecipients()
{
    SetUp(QStringLiteral("Recipient(s)"), -1, 2000);
    lstRecipients.show();
    mdlZLAdmin::center_on_form(this);
    FillRecipients(true, Procedure("ShowRecipients"));
    DateDefaults();
}

void frmSentMsgReport::ShowSenders() { ShowTextScope(QStringLiteral("    Sender")); }

void frmSentMsgReport::ShowTextScope(const QString& caption)
{
    SetUp(caption, 1080, 500);
    txtSender.show();
    if (mdlZLAdmin::ReportCode > 10) {
        chkZero.hide();
        chkZero.setChecked(true);
    }
    mdlZLAdmin::center_on_form(this);
    DateDefaults();
}

void frmSentMsgReport::ShowList()
{
    SetUp(QString(), 120, 0);
    chkZero.hide();
    mdlZLAdmin::center_on_form(this);
    DateDefaults();
}

void frmSentMsgReport::ShowStation() { ShowTextScope(QStringLiteral("    Station")); }

void frmSentMsgReport::FillRecipients(bool groups, const QByteArray& procedure)
{
    ctx().ErrorCount = ctx().ErrorStage = 0;
    const bool names = chkFullNames.isChecked();
    QStringList items;
    Guarded(procedure.constData(), [&] {
        items.clear();
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"user\", \"full_name\", \"group\", \"ad_hoc\" FROM \"users\" WHERE \"multi_page\" =") +
            mdlDatabase::SqlFalse() + (groups ? QString() : QStringLiteral("AND \"group\" =") + mdlDatabase::SqlFalse()));
        QCoreApplication::processEvents();
        for (; !rs->Eof(); rs->MoveNext()) {
            const QString text = rs->Fields(names ? QStringLiteral("full_name") : QStringLiteral("user")).toText();
            const bool group = rs->Fields(QStringLiteral("group")).toCBool().value_or(false);
            const bool adHoc = rs->Fields(QStringLiteral("ad_hoc")).toCBool().value_or(false);
            items << (group ? QStringLiteral("(G)") : adHoc ? QStringLiteral("(A)") : QString()) + text;
        }
    });
    FillList(items);
}

void frmSentMsgReport::DateDefaults()
{
    const QDateTime now = mdlDatabase::NowCorrected();
    fStartDate.setText(mdlZLCommon::ShortDateText(now.date()));
    fEndDate.setText(mdlZLCommon::ShortDateText(now.date()));
    fStartTime.setText(mdlZLCommon::MediumTimeText(QTime(0, 0)));
    fEndTime.setText(mdlZLCommon::MediumTimeText(now.time().addSecs(60)));
}

void frmSentMsgReport::chkFullNames_Click()
{
    // The refill reports under the click's own name, joined by "_".
    if (mdlZLAdmin::ReportCode % 10 == 4)
        FillRecipients(true, objectName().toLatin1() + "_chkFullNames");
}

bool frmSentMsgReport::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == &fStartDate || watched == &fEndDate) {
            auto* e = static_cast<QLineEdit*>(watched);
            e->setText(reports::NormalDateText(e->text()));
        } else if (watched == &fStartTime || watched == &fEndTime) {
            auto* e = static_cast<QLineEdit*>(watched);
            e->setText(reports::NormalTimeText(e->text()));
        }
    }
    return ReportDialog::eventFilter(watched, event);
}

QString frmSentMsgReport::ScopeRefusal() const
{
    return ScopeRefusalFor(mdlZLAdmin::ReportCode % 10, mdlZLAdmin::ReportCode < 10);
}

QString frmSentMsgReport::ScopeRefusalFor(int scope, bool period) const
{
    auto ticked = [](const auto& boxes) {
        for (const QCheckBox& c : boxes)
            if (c.isChecked())
                return true;
        return false;
    };
    if (scope == 4 && lstRecipients.SelCount() == 0)
        return QStringLiteral("No Recipients were selected");
    if (scope == 3 && !ticked(chkInterface))
        return QStringLiteral("No Interfaces were selected");
    if (scope == 1 && lstRecipients.SelCount() == 0)
        return QStringLiteral("No Carriers were selected");
    if (scope == 2 && !ticked(chkDialer))
        return QStringLiteral("No Connectors were selected");
    // A period or station the renderer could not read is refused here,
    // before anything is written.
    if (period) {
        const QString periodRefusal = PeriodRefusal(fStartDate.text(), fStartTime.text(), fEndDate.text(), fEndTime.text());
        if (!periodRefusal.isEmpty())
            return periodRefusal;
    }
    if (scope == 7 && txtSender.text() != QLatin1String("(All)")) {
        bool whole = false;
        txtSender.text().trimmed().toLongLong(&whole);
        if (!whole)
            return QStringLiteral("The station must be a whole number");
    }
    return QString();
}

void frmSentMsgReport::ChooseServer()
{
    // A failing query of the chooser is Print's own failure: it goes to the
    // reporter under Print's name and the chooser is shown again.
    if (ctx().ArchiveMode)
        Guarded(Procedure("btnPrint").constData(), [] { frmServerList::Choose(); });
}

reports::ReportRequest frmSentMsgReport::Snapshot() const
{
    reports::ReportRequest r = ReportDialog::Snapshot();
    r.summary = optSummary.isChecked();
    r.totalsOnly = optTotals.isChecked();
    r.fullNames = chkFullNames.isChecked();
    r.zeroValues = chkZero.isChecked();
    r.status = optGood.isChecked() ? 1 : optBad.isChecked() ? 2 : 0;
    r.repeating = chkRepeating.isChecked();
    const qint32 scope = r.code % 10;
    if (scope == 2)
        for (int k = 0; k < 16; ++k)
            if (chkDialer[k].isChecked())
                r.boxes << k;
    if (scope == 3)
        for (int k = 0; k < 7; ++k)
            if (chkInterface[k].isChecked())
                r.boxes << k;
    r.scope = txtSender.text();
    r.startDate = fStartDate.text();
    r.startTime = fStartTime.text();
    r.endDate = fEndDate.text();
    r.endTime = fEndTime.text();
    r.start = reports::BoundText(r.startDate, r.startTime);
    r.end = reports::BoundText(r.endDate, r.endTime);
    r.server = ReportServer;
    return r;
}

}  // namespace zladmin
