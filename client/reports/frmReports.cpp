/*
 * Lets the user choose recipients, period, view and output of a client report and starts its
 * building. Load reads QCNet::ClientReportCode and arranges the controls for that report; the same
 * global is read again when Print checks the choice, takes the snapshot and picks the builder, so
 * it has to be set before the window opens and stay the same until it closes. btnPrint_Click
 * validates, copies the controls into a ReportChoice and hands it to PrintReport or FileReport.
 * The builders work from that copy and not from the controls. Load disables the send window and
 * Form_Unload enables it again.
 */
#include "client/reports/frmReports.h"

#include "client/core/ClientWindowRegistry.h"
#include "client/core/QCNet.h"
#include "client/queues/QueueListWindow.h"
#include "client/queues/QueueWindowSteps.h"
#include "client/reports/frmPP.h"
#include "client/send/send_form.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/mdlZLCommonRegional.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlReportFile.h"
#include "shared/widgets/ZlReportSink.h"
#include "shared/widgets/ZlTwips.h"
#include "shared/widgets/ZlTwipsControls.h"

#include <QButtonGroup>
#include <QPageLayout>
#include <QPrinter>

namespace zlc {

namespace {

void Refuse(const QString& text) { MsgBox(text, ZlButtons::OK, QStringLiteral("Can't Generate Report")); }

// Puts the type mark on the side the setting names: "Sales" with "(G)" becomes "(G)Sales", or
// "Sales(G)" with GroupLabelAfter. The snapshot carries the same setting, so that the name can be
// separated from its mark again.
QString Marked(const QString& name, const QString& mark)
{
    if (mark.isEmpty())
        return name;
    return QCNet::Settings.GroupLabelAfter ? name + mark : mark + name;
}

// The order of the tests decides when several flags are set: a group that is also local gets
// "(G)". A flag that gives no boolean counts as not set.
QString MarkOf(const RecordSet& rs)
{
    const auto flag = [&rs](const char* column) { return rs.Fields(QLatin1String(column)).toCBool().value_or(false); };
    if (flag("group"))
        return QStringLiteral("(G)");
    if (flag("ad_hoc"))
        return QStringLiteral("(A)");
    if (flag("local"))
        return QStringLiteral("(L)");
    return QString();
}

// A period end from its date box and time box, each read on its own (the
// boxes hold the short date and the medium time); invalid when either is no
// date or time.
QDateTime PeriodEnd(const QString& date, const QString& time)
{
    const QDateTime d = mdlZLCommon::ParseLocalDateTime(date.trimmed());
    const QDateTime t = mdlZLCommon::ParseLocalDateTime(time.trimmed());
    if (!d.isValid() || !t.isValid())
        return QDateTime();
    // Takes the day from one box and the time of day from the other; whatever date came with the
    // parsed time is dropped.
    return QDateTime(d.date(), t.time());
}

// Returns a reference to a shared dialog, so the settings a caller makes on it remain for its next
// user.
ZlCommonDialog& PrintDialog()
{
    static ZlCommonDialog own;  // only when no send window exists
    return QCNet::SendForm ? QCNet::SendForm->comdial : own;
}

// A box's text written again in its form when it reads as a date or time.
void Reform(QLineEdit& box, bool date)
{
    const QDateTime dt = mdlZLCommon::ParseLocalDateTime(box.text().trimmed());
    // Text that does not read as a date or time stays as typed, so the user can correct it;
    // Snapshot refuses it if it is still there at Print.
    if (!dt.isValid())
        return;
    box.setText(date ? mdlZLCommon::ShortDateText(dt.date()) : mdlZLCommon::MediumTimeText(dt.time()));
}

}  // namespace

frmReports::frmReports() : ZlForm(QStringLiteral("frmReports"))
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Sent Messages"));
    // The widths of the output options and boxes and the places inside the
    // two frames are not in the design's table: each box holds its caption,
    // the options of a frame stand in one row between its rules.
    ZlTwips::PlaceControls(*this, {
        {&lblRecipient, "lblRecipient", "Recipient(s)", 1320, 0, 1215, 255},
        {&lstRecipients, "lstRecipients", nullptr, 480, 240, 2895, 1785},
        {&lblStartDate, "lblStartDate", "Start Date", 80, 2160, 735, 255},
        {&fStartDate, "fStartDate", nullptr, 860, 2160, 1005, 285},
        {&lblEndDate, "lblEndDate", "End Date", 2030, 2160, 700, 255},
        {&fEndDate, "fEndDate", nullptr, 2760, 2160, 1020, 285},
        {&lblStartTime, "lblStartTime", "Start Time", 80, 2520, 735, 255},
        {&fStartTime, "fStartTime", nullptr, 860, 2520, 1020, 285},
        {&lblEndTime, "lblEndTime", "End Time", 2030, 2520, 700, 255},
        {&fEndTime, "fEndTime", nullptr, 2760, 2520, 1020, 285},
        {&Frame1, "Frame1", nullptr, 120, 2895, 3615, 500},
        {&Frame2, "Frame2", nullptr, 120, 3480, 3615, 380},
        {&optPrint, "optPrint", "Print report", 240, 3960, 1575, 255},
        {&chkZero, "chkZero", "Zero Values", 2280, 4080, 1455, 255},
        {&chkPreview, "chkPreview", "Preview", 720, 4200, 1215, 255},
        {&optSave, "optSave", "Write report to file", 240, 4560, 2415, 255},
        {&txtSaveTo, "txtSaveTo", nullptr, 720, 4800, 2415, 285},
        {&btnBrowse, "btnBrowse", "...", 3165, 4800, 300, 300},
        {&btnClose, "btnClose", "Close", 720, 5280, 975, 375},
        {&btnPrint, "btnPrint", "Print", 2160, 5280, 975, 375},
    });
    // The view and status options sit in frames of their own because Qt makes radio buttons with
    // the same parent exclude each other: a choice in one frame leaves the other frame's choice
    // alone.
    ZlTwips::PlaceControls(Frame1, {
        {&optSummary, "optSummary", "Summary", 120, 120, 1095, 255},
        {&optDetail, "optDetail", "Details", 1320, 120, 1000, 255},
        {&optTotals, "optTotals", "Totals Only", 2400, 120, 1215, 255},
    });
    ZlTwips::PlaceLine(Frame1, Line1, "Line1", 0, 0, 3615, 0);
    ZlTwips::PlaceLine(Frame1, Line2, "Line2", 0, 460, 3615, 460);
    ZlTwips::PlaceControls(Frame2, {
        {&optAll, "optAll", "All Msgs", 120, 60, 1000, 255},
        {&optGood, "optGood", "Good Msgs", 1200, 60, 1215, 255},
        {&optBad, "optBad", "Bad Msgs", 2520, 60, 1095, 255},
    });
    ZlTwips::PlaceLine(Frame2, Line3, "Line3", 0, 360, 3615, 360);
    ZlTwips::PlaceLine(*this, Line4, "Line4", 2040, 3960, 2040, 4440);
    ZlTwips::MakeBold({&lblRecipient, &btnBrowse});
    lstRecipients.setColumns({QStringLiteral("name"), QStringLiteral("key")});
    lstRecipients.setColumnHidden(1, true);
    lstRecipients.setHeaderHidden(true);
    lstRecipients.setMultiSelect(true);
    // Ties the two output options together as one exclusive pair, apart from the options in the
    // frames.
    auto* outputs = new QButtonGroup(this);  // owned by the window
    outputs->addButton(&optPrint);
    outputs->addButton(&optSave);
    optSummary.setChecked(true);
    optAll.setChecked(true);
    optPrint.setChecked(true);
    chkPreview.setChecked(true);
    // Set by hand to match optPrint: setChecked does not emit clicked, so optPrint_Click has not
    // run for the starting choice.
    txtSaveTo.setEnabled(false);
    btnBrowse.setEnabled(false);
    setFixedSize(ZlTwips::Size(kDesignWidth, kDesignHeight));
    setDefaultButton(&btnPrint);
    connect(&btnPrint, &QPushButton::clicked, this, &frmReports::btnPrint_Click);
    connect(&btnBrowse, &QPushButton::clicked, this, &frmReports::btnBrowse_Click);
    connect(&btnClose, &QPushButton::clicked, this, [this] { Unload(); });
    connect(&optPrint, &QRadioButton::clicked, this, &frmReports::optPrint_Click);
    connect(&optSave, &QRadioButton::clicked, this, &frmReports::optSave_Click);
    // The box pointer and the flag are copied into each lambda, since the loop's variables are
    // gone when the signal arrives. Setting the text from Reform does not emit editingFinished, so
    // there is no recursion.
    for (auto [box, date] : {std::pair{&fStartDate, true}, {&fEndDate, true}, {&fStartTime, false}, {&fEndTime, false}})
        connect(box, &QLineEdit::editingFinished, this, [box = box, date = date] { Reform(*box, date); });
}

void frmReports::Load()
{
    if (QCNet::SendForm) {
        setWindowIcon(QCNet::SendForm->windowIcon());
        QCNet::SendForm->setCursor(Qt::WaitCursor);
    }
    setCursor(Qt::WaitCursor);
    // Done before the lists are filled, so the send window takes no input during the database
    // work. Form_Unload is the counterpart.
    QCNet::DisableSendForm();
    // Another code shows the window as the constructor laid it out, with no recipients and no
    // default period.
    switch (QCNet::ClientReportCode) {
    case 1: ShowRecipients(); break;
    case 11: ShowByDate(); break;
    case 21: ShowScheduledByRecipients(); break;
    case 31: ShowScheduledByDate(); break;
    default: break;
    }
    if (QCNet::SendForm) {
        QCNet::SendForm->unsetCursor();
        // Centred after the switch, because the Show methods change the window's height.
        mdlZLCommon::center_on_form(this, QCNet::SendForm);
    }
    unsetCursor();
}

void frmReports::HidePeriodAndFilters()
{
    // The frames go whole, their options and rules with them: left in
    // place and moved up, they would lie over the recipient list and take
    // its clicks.
    for (QWidget* w : std::initializer_list<QWidget*>{&lblStartDate, &fStartDate, &lblStartTime, &fStartTime, &lblEndDate,
                                                      &fEndDate, &lblEndTime, &fEndTime, &Frame1, &Frame2, &Line4,
                                                      &chkZero})
        w->hide();
}

// Moves the rows vertically and keeps each control's x. The offsets down to the file name are
// mostly the design's distances from its date row at 2160: Frame1 at 2160 + 735 = 2895, optSave at
// 2160 + 2400 = 4560. chkZero comes level with optPrint instead, and the buttons stand at top +
// 3360, 240 twips further from the date row than designed. A change in the constructor's table has
// to be repeated here.
void frmReports::MoveControls(int top)
{
    const auto moveTo = [](QWidget& w, int twips) { w.move(w.x(), ZlTwips::ToPixelsY(twips)); };
    for (QWidget* w : std::initializer_list<QWidget*>{&lblStartDate, &fStartDate, &lblEndDate, &fEndDate})
        moveTo(*w, top);
    for (QWidget* w : std::initializer_list<QWidget*>{&lblStartTime, &fStartTime, &lblEndTime, &fEndTime})
        moveTo(*w, top + 360);
    moveTo(Frame1, top + 735);
    moveTo(Frame2, top + 1320);
    moveTo(optPrint, top + 1800);
    moveTo(chkZero, top + 1800);
    ZlTwips::PlaceLine(*this, Line4, "Line4", 2040, top + 1800, 2040, top + 2280);
    moveTo(chkPreview, top + 2040);
    moveTo(optSave, top + 2400);
    moveTo(txtSaveTo, top + 2640);
    moveTo(btnBrowse, top + 2640);
    moveTo(btnPrint, top + 3360);
    moveTo(btnClose, top + 3360);
}

// Counts from the designed height and not from the current one, so a repeated call does not shrink
// the window further.
void frmReports::Shorten(int twips) { setFixedSize(width(), ZlTwips::ToPixelsY(kDesignHeight - twips)); }

void frmReports::ShowRecipients()
{
    ResetErrorCounters();
    Guarded("frmReports ShowRecipients", [this] { FillRecipients(); });
    DefaultPeriod();
}

// The list is hidden and stays empty, so the snapshot of this report has no entries.
void frmReports::ShowByDate()
{
    ResetErrorCounters();
    for (QWidget* w : std::initializer_list<QWidget*>{&lblRecipient, &lstRecipients, &chkZero, &Line4})
        w->hide();
    MoveControls(120);
    // Goes with the 120 above: the buttons start at 120 + 3360 = 3480 and end at 3855, inside a
    // height of 5805 - 1750 = 4055 twips. Change the two values together.
    Shorten(1750);
    DefaultPeriod();
}

void frmReports::ShowScheduledByRecipients()
{
    ResetErrorCounters();
    setWindowTitle(QStringLiteral("Scheduled Messages"));
    HidePeriodAndFilters();
    // Puts the print options at 250 + 1800 = 2050, just under the list, which ends at 240 + 1785 =
    // 2025.
    MoveControls(250);
    Shorten(1600);
    Guarded("frmReports ShowRecipients", [this] { FillRecipients(); });
}

void frmReports::ShowScheduledByDate()
{
    ResetErrorCounters();
    setWindowTitle(QStringLiteral("Scheduled Messages"));
    HidePeriodAndFilters();
    lblRecipient.hide();
    lstRecipients.hide();
    // The negative top lifts the hidden date row out of the window, so that optPrint lands at
    // -1600 + 1800 = 200 and the buttons at 1760. The height left is 5805 - 3450 = 2355.
    MoveControls(-1600);
    Shorten(3450);
}

// The reports that need at least one selected row; codes 11 and 31 have no recipient list to
// check.
bool frmReports::RecipientReport() const { return QCNet::ClientReportCode == 1 || QCNet::ClientReportCode == 21; }

void frmReports::FillRecipients()
{
    // Empties the list first, so a run repeated by the guard does not double the rows.
    lstRecipients.Clear();
    QCNet::OpenDatabase();
    const QString group = QCNet::Settings.DisplayGroup;
    // Without a display group the list offers the users that are not multi_page. With one it
    // offers that group's members, limited further to gui_service users that are not display
    // groups themselves. The conditions on u in the WHERE clause drop memberships whose user does
    // not exist, despite the LEFT JOIN. The group name is bound as a parameter, so a quote in it
    // cannot break the statement.
    auto rs = group.isEmpty()
                  ? QCNet::Db->OpenRecordset(QStringLiteral("SELECT \"user\", \"full_name\", \"group\", \"ad_hoc\", "
                                                            "\"local\" FROM \"users\" WHERE (\"multi_page\" = FALSE)"))
                  : QCNet::Db->OpenRecordset(
                        QStringLiteral("SELECT u.\"user\", u.\"full_name\", u.\"group\", u.\"ad_hoc\", u.\"local\" FROM "
                                       "\"groups\" AS g LEFT JOIN \"users\" AS u ON u.\"user\" = g.\"user\" WHERE "
                                       "((g.\"group\" = ?) AND (u.\"gui_service\" = TRUE) AND (u.\"multi_page\" = FALSE) "
                                       "AND (u.\"display_group\" = FALSE)) ORDER BY u.\"full_name\""),
                        8, true, true, -1, {group});
    QStringList rows;
    // Each row is the shown text, a tab and the user key; the key lands in the hidden second
    // column, where Snapshot reads it back.
    for (; !rs->Eof(); rs->MoveNext())
        rows << Marked(mdlDatabase::NzText(rs->Fields(QStringLiteral("full_name"))), MarkOf(*rs)) + QLatin1Char('\t') +
                    mdlDatabase::NzText(rs->Fields(QStringLiteral("user")));
    lstRecipients.AddItems(rows);
    // Sorts by the shown text, mark included, which replaces the order of either query.
    lstRecipients.setSortKeys({{0, ZlList::Compare::Text, false}});
    lstRecipients.Sort();
    // "(ALL)" only without a display group; the builders are told which.
    hasAllRow_ = group.isEmpty();
    if (hasAllRow_) {
        // Inserted after the sort so that it stays at row 0, the place where Snapshot looks for
        // it. Its key is empty.
        lstRecipients.InsertItem(0, QStringLiteral("(ALL)\t"));
        lstRecipients.setSelected(0, true);
    }
}

void frmReports::DefaultPeriod()
{
    // The clock is read once, so both date boxes are filled from the same day.
    const QDateTime now = mdlDatabase::NowCorrected();
    fStartDate.setText(mdlZLCommon::ShortDateText(now.date()));
    fEndDate.setText(mdlZLCommon::ShortDateText(now.date()));
    fStartTime.setText(mdlZLCommon::MediumTimeText(QTime(0, 0)));
    fEndTime.setText(mdlZLCommon::MediumTimeText(now.addSecs(60).time()));
}

void frmReports::optPrint_Click()
{
    chkPreview.setEnabled(true);
    txtSaveTo.setEnabled(false);
    btnBrowse.setEnabled(false);
}

// The mirror of optPrint_Click. A file name already typed is kept when the user switches back and
// forth.
void frmReports::optSave_Click()
{
    chkPreview.setEnabled(false);
    txtSaveTo.setEnabled(true);
    btnBrowse.setEnabled(true);
}

void frmReports::btnBrowse_Click()
{
    // Keeps this window from taking input while the file dialog is open; an empty path leaves the
    // box as it was.
    setEnabled(false);
    ZlCommonDialog& comdial = PrintDialog();
    const QString path = ChooseReportFile(comdial, QCNet::Settings.DB_Dir);
    if (!path.isEmpty())
        txtSaveTo.setText(path);
    setEnabled(true);
}

// Copies the controls and settings into c. On a refusal c is only partly filled and must not be
// used; btnPrint_Click then drops it.
bool frmReports::Snapshot(ReportChoice& c)
{
    c.startText = fStartDate.text() + QLatin1Char(' ') + fStartTime.text();
    c.endText = fEndDate.text() + QLatin1Char(' ') + fEndTime.text();
    // The scheduled reports hide the period boxes and leave them empty, so parsing them would
    // refuse every such report.
    const bool dated = QCNet::ClientReportCode == 1 || QCNet::ClientReportCode == 11;
    if (dated) {
        // Both ends read as dates before anything is built.
        c.start = PeriodEnd(fStartDate.text(), fStartTime.text());
        if (!c.start.isValid()) {
            Refuse(QStringLiteral("The start date or time is not valid"));
            return false;
        }
        c.end = PeriodEnd(fEndDate.text(), fEndTime.text());
        if (!c.end.isValid()) {
            Refuse(QStringLiteral("The end date or time is not valid"));
            return false;
        }
    }
    // Without the "(ALL)" row, row 0 is an ordinary recipient and selecting it must not mean
    // everyone.
    c.all = hasAllRow_ && lstRecipients.IsSelected(0);
    c.entries.clear();
    // With the rows "(ALL)", "Ann", "Bob" the loop starts at 1, so "(ALL)" never becomes an entry.
    // If it is selected, Ann and Bob are both taken whatever their own selection; otherwise the
    // selected ones are.
    for (int i = hasAllRow_ ? 1 : 0; i < lstRecipients.ListCount(); ++i)
        if (c.all || lstRecipients.IsSelected(i))
            c.entries.append({lstRecipients.Cell(i, 0), lstRecipients.Cell(i, 1)});
    c.view = optDetail.isChecked() ? ReportChoice::Details
                                   : (optTotals.isChecked() ? ReportChoice::Totals : ReportChoice::Summary);
    c.filter = optGood.isChecked() ? ReportChoice::GoodMessages
                                   : (optBad.isChecked() ? ReportChoice::BadMessages : ReportChoice::AllMessages);
    c.zero = chkZero.isChecked();
    c.station = QCNet::Settings.Station;
    c.displayGroup = QCNet::Settings.DisplayGroup;
    c.groupLabelAfter = QCNet::Settings.GroupLabelAfter;
    // Fixed here once, so an attempt that is run again reports for the same moment.
    c.now = mdlDatabase::NowCorrected();
    return true;
}

void frmReports::btnPrint_Click()
{
    ResetErrorCounters();
    // "(ALL)" counts as a selected row here, so its default selection passes the check.
    if (RecipientReport() && lstRecipients.SelectedRows().isEmpty()) {
        Refuse(QStringLiteral("No Recipients were selected"));
        return;
    }
    if (optSave.isChecked() && txtSaveTo.text().trimmed().isEmpty()) {
        Refuse(QStringLiteral("No file name was specified"));
        return;
    }
    ReportChoice choice;
    if (!Snapshot(choice))
        return;
    setCursor(Qt::WaitCursor);
    if (optSave.isChecked())
        FileReport(choice);
    else
        PrintReport(choice);
    unsetCursor();
}

void frmReports::PrintReport(const ReportChoice& choice)
{
    ZlCommonDialog& comdial = PrintDialog();
    comdial.CancelError = true;
    comdial.Flags = 0;
    // CancelError makes a cancelled dialog arrive as a ZlError. The two numbers listed end the
    // print without a message; other errors go on to the caller.
    try {
        comdial.ShowPrinter();
    } catch (const ZlError& e) {
        if (e.number != 32755 && e.number != 28663)
            throw;
        return;  // a cancelled dialog stops quietly
    }
    auto* pp = new frmPP(this);  // deleted when it unloads
    // Printer, paper size and orientation are set before Build, so the pages are built for the
    // paper chosen in the dialog.
    pp->SGP.setPrinter(comdial.Printer);
    pp->SGP.PrinterName = comdial.PrinterName;
    pp->SGP.PageSize = ZlReportDocument::CodeOfPaper(comdial.Printer->pageLayout().pageSize().id());
    pp->SGP.Orientation = comdial.Printer->pageLayout().orientation() == QPageLayout::Landscape ? -1 : 0;
    pp->Build(QCNet::ClientReportCode, choice);
    if (chkPreview.isChecked()) {
        // The preview lives on after this method returns, and this window stays disabled until the
        // preview unloads.
        Prompt().ShowModeless(*pp);
        return;
    }
    const bool printed = pp->SGP.PrintDoc(1, pp->SGP.Pages());
    // Read before Unload, because pp is deleted by unloading and must not be touched afterwards.
    // Unload also enables this window again before the message appears.
    const QString reason = pp->SGP.PrintError();
    pp->Unload();
    if (printed)
        MsgBox(QStringLiteral("The report has been sent to the printer"), ZlButtons::OK, QStringLiteral("Report Printed"));
    else
        MsgBox(QStringLiteral("The report could not be printed: ") + reason, ZlButtons::OK,
               QStringLiteral("Print Failed"));
}

void frmReports::FileReport(const ReportChoice& choice)
{
    // Blocks input during the build, so the file name, read again at each attempt, cannot be
    // edited in between.
    setEnabled(false);
    QCNet::ShowWait();
    ZlReportFile file;
    ZlReportSink out(file);
    bool opened = false;
    // Written under a temporary name: a build that fails leaves the previous
    // report as it was.
    RunReport(QCNet::ClientReportCode, choice, *QCNet::Db, out, [&] {
        file.Discard();
        opened = file.Open(txtSaveTo.text());
    });
    QCNet::HideWait();
    setEnabled(true);
    CommitReportFile(file, opened);
}

void frmReports::Form_Unload(int& Cancel)
{
    (void)Cancel;
    QCNet::EnableSendForm();
}

void frmReports::Register()
{
    // Only the factory is stored here; the window is created when the command runs.
    QCNet::RegisterWindow(QStringLiteral("frmReports"),
                          [] { OpenClientWindowOnce(QStringLiteral("frmReports"), [] { return new frmReports; }); });
}

}  // namespace zlc
