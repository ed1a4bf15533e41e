#include "admin/messages/requeue_form.h"

#include "admin/messages/MessageScopes.h"
#include "admin/messages/QueueMarks.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimer>

#include <optional>

namespace zladmin {

namespace {

constexpr const char* kApply = "requeue_form command1";

void Place(QWidget& w, int left, int top, int width = 600, int height = 315)
{
    w.setGeometry(ZlTwips::Rect(left, top, width, height));
}

bool HasNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?\\d"));
    return number.match(text).hasMatch();
}

bool InRange(const QLineEdit& field, int lo, int hi)
{
    const qint32 v = mdlZLAdmin::LeadingNumber(field.text());
    return v >= lo && v <= hi;
}

// One bound of the range: the date of the three fields, the time on the
// 12-hour clock of the AM/PM box (an hour above 12 is a 24-hour time).
std::optional<QDateTime> Bound(const QLineEdit& mm, const QLineEdit& dd, const QLineEdit& yy, const QLineEdit& hh,
                               const QLineEdit& tt, const ZlComboBox& ampm)
{
    const QDate date(mdlZLAdmin::LeadingNumber(yy.text()), mdlZLAdmin::LeadingNumber(mm.text()),
                     mdlZLAdmin::LeadingNumber(dd.text()));
    if (!date.isValid())
        return std::nullopt;
    int hour = mdlZLAdmin::LeadingNumber(hh.text());
    const bool pm = ampm.Text().trimmed().compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0;
    if (hour <= 12) {
        if (pm && hour < 12)
            hour += 12;
        else if (!pm && hour == 12)
            hour = 0;
    }
    return QDateTime(date, QTime(hour, mdlZLAdmin::LeadingNumber(tt.text()), 0));
}

}  // namespace

requeue_form::requeue_form(QWidget* parent) : ZlForm(QStringLiteral("requeue_form"), parent)
{
    setWindowTitle(QStringLiteral("Requeue Messages"));
    const struct {
        QWidget* w;
        const char* name;
    } named[] = {{&user_label, "user_label"}, {&username, "username"}, {&lblRequeueBy, "lblRequeueBy"},
                 {&Option3, "Option3"},       {&Option1, "Option1"},   {&lblOrdiStart, "lblOrdiStart"},
                 {&lblOrdiEnd, "lblOrdiEnd"}, {&fordi_start, "fordi_start"}, {&fordi_end, "fordi_end"},
                 {&Option2, "Option2"},       {&lblDateStart, "lblDateStart"}, {&lblDateEnd, "lblDateEnd"},
                 {&lblMonth, "lblMonth"},     {&lblDay, "lblDay"},     {&lblYear, "lblYear"},
                 {&lblHour, "lblHour"},       {&lblMinute, "lblMinute"}, {&fmm_start, "fmm_start"},
                 {&fdd_start, "fdd_start"},   {&fyy_start, "fyy_start"}, {&fhh_start, "fhh_start"},
                 {&ftt_start, "ftt_start"},   {&fmm_end, "fmm_end"},   {&fdd_end, "fdd_end"},
                 {&fyy_end, "fyy_end"},       {&fhh_end, "fhh_end"},   {&ftt_end, "ftt_end"},
                 {&start_ampm, "start_ampm"}, {&end_ampm, "end_ampm"}, {&Command1, "Command1"}};
    for (const auto& n : named) {
        n.w->setParent(this);
        n.w->setObjectName(QLatin1String(n.name));
    }
    user_label.setText(QStringLiteral("Recipient"));
    lblRequeueBy.setText(QStringLiteral("Requeue by:"));
    Option3.setText(QStringLiteral("Last Message Sent"));
    Option1.setText(QStringLiteral("Ordinix Number"));
    Option2.setText(QStringLiteral("Date && Time"));
    for (QLabel* l : {&lblOrdiStart, &lblDateStart})
        l->setText(QStringLiteral("Start"));
    for (QLabel* l : {&lblOrdiEnd, &lblDateEnd})
        l->setText(QStringLiteral("End"));
    lblMonth.setText(QStringLiteral("mm"));
    lblDay.setText(QStringLiteral("dd"));
    lblYear.setText(QStringLiteral("yyyy"));
    lblHour.setText(QStringLiteral("hh"));
    lblMinute.setText(QStringLiteral("mm"));
    Command1.setText(QStringLiteral("Apply"));
    username.setEnabled(false);
    Place(user_label, 120, 120, 1200, 255);
    Place(username, 1400, 90, 3000);
    Place(lblRequeueBy, 120, 540, 1500, 255);
    Place(Option3, 240, 840, 3000);
    Place(Option1, 240, 1200, 3000);
    Place(lblOrdiStart, 600, 1560, 500, 255);
    Place(fordi_start, 1100, 1530, 900);
    Place(lblOrdiEnd, 2200, 1560, 500, 255);
    Place(fordi_end, 2700, 1530, 900);
    Place(Option2, 240, 1980, 3000);
    const int cols[] = {1100, 1700, 2300, 3100, 3700};
    QLabel* heads[] = {&lblMonth, &lblDay, &lblYear, &lblHour, &lblMinute};
    QLineEdit* starts[] = {&fmm_start, &fdd_start, &fyy_start, &fhh_start, &ftt_start};
    QLineEdit* ends[] = {&fmm_end, &fdd_end, &fyy_end, &fhh_end, &ftt_end};
    for (int i = 0; i < 5; ++i) {
        Place(*heads[i], cols[i], 2340, i == 2 ? 700 : 500, 255);
        Place(*starts[i], cols[i], 2600, i == 2 ? 700 : 500);
        Place(*ends[i], cols[i], 3000, i == 2 ? 700 : 500);
    }
    Place(lblDateStart, 500, 2630, 550, 255);
    Place(lblDateEnd, 500, 3030, 550, 255);
    Place(start_ampm, 4300, 2600, 800);
    Place(end_ampm, 4300, 3000, 800);
    Place(Command1, 2200, 3540, 1215, 375);
    resize(ZlTwips::Size(5300, 4100));
    Option3.setChecked(true);
    setDefaultButton(&Command1);
    connect(&Command1, &QPushButton::clicked, this, &requeue_form::Command1_Click);
    for (QRadioButton* o : {&Option1, &Option2, &Option3})
        connect(o, &QRadioButton::clicked, this, &requeue_form::Option_Click);
    const auto changed = [] { mdlZLAdmin::PanelChanged = true; };
    for (QLineEdit* f : {&fordi_start, &fordi_end, &fmm_start, &fdd_start, &fyy_start, &fhh_start, &ftt_start,
                         &fmm_end, &fdd_end, &fyy_end, &fhh_end, &ftt_end}) {
        connect(f, &QLineEdit::textEdited, this, changed);
        // Typing replaces the number from the caret on: two characters, a
        // year four.
        const int width = (f == &fyy_start || f == &fyy_end) ? 4 : 2;
        OnGotFocus(f, [f, width] { QTimer::singleShot(0, f, [f, width] { f->setSelection(f->cursorPosition(), width); }); });
    }
    for (ZlComboBox* box : {&start_ampm, &end_ampm}) {
        box->AddItem(QStringLiteral("AM"));
        box->AddItem(QStringLiteral("PM"));
        connect(box, &ZlComboBox::Click, this, changed);
        connect(box, QOverload<int>::of(&QComboBox::activated), this, changed);
        OnLostFocus(box, [box] {
            box->setText(box->Text().trimmed().compare(QLatin1String("pm"), Qt::CaseInsensitive) == 0
                             ? QStringLiteral("PM")
                             : QStringLiteral("AM"));
        });
    }
    OnLostFocus(&fordi_start, [this] {
        if (mdlZLAdmin::LeadingNumber(fordi_start.text()) < 1)
            fordi_start.setText(QStringLiteral("1"));
        if (mdlZLAdmin::LeadingNumber(fordi_start.text()) > 999)
            fordi_start.setText(QStringLiteral("999"));
    });
    OnLostFocus(&fordi_end, [this] {
        if (mdlZLAdmin::LeadingNumber(fordi_end.text()) < mdlZLAdmin::LeadingNumber(fordi_start.text()))
            fordi_end.setText(fordi_start.text());
        if (mdlZLAdmin::LeadingNumber(fordi_end.text()) > 999)
            fordi_end.setText(QStringLiteral("999"));
    });
}

void requeue_form::Load()
{
    ResetErrorCounters();
    mdlZLAdmin::center_on_form(this);
    if (!mdlZLAdmin::MonthFirstDates) {
        // Day first: the day fields and their heading take the month's place.
        const auto swap = [](QWidget& a, QWidget& b) {
            const QRect r = a.geometry();
            a.setGeometry(b.geometry());
            b.setGeometry(r);
        };
        swap(fmm_start, fdd_start);
        swap(fmm_end, fdd_end);
        swap(lblMonth, lblDay);
    }
    const QDateTime stamp = Guarded("requeue_form load", [] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(QStringLiteral("SELECT \"zephlink_time\" FROM \"control\""));
        return rs->Eof() ? QDateTime() : rs->Fields(0).toCDate().value_or(QDateTime());
    });
    const QString& node = mdlZLAdmin::SelectedNodeText;
    username.setText(node == QLatin1String("Recipients") ? QStringLiteral("All Recipients")
                     : node == QLatin1String("Groups")   ? QStringLiteral("All Groups")
                     : node == QLatin1String("Carriers") ? QStringLiteral("All Carriers")
                                                         : node);
    fordi_start.setText(QStringLiteral("1"));
    fordi_end.setText(QStringLiteral("1"));
    const QDate d = stamp.date();
    const QTime t = stamp.time();
    const QString values[] = {QString::number(d.month()), QString::number(d.day()), QString::number(d.year()),
                              QString::number(t.hour() % 12), QString::number(t.minute())};
    QLineEdit* starts[] = {&fmm_start, &fdd_start, &fyy_start, &fhh_start, &ftt_start};
    QLineEdit* ends[] = {&fmm_end, &fdd_end, &fyy_end, &fhh_end, &ftt_end};
    for (int i = 0; i < 5; ++i) {
        starts[i]->setText(values[i]);
        ends[i]->setText(values[i]);
    }
    const QString half = mdlDatabase::NowCorrected().time().hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
    start_ampm.setText(half);
    end_ampm.setText(half);
    EnableGroups();
    mdlZLAdmin::PanelChanged = false;
}

void requeue_form::EnableGroups()
{
    const bool ordinix = Option1.isChecked(), dates = Option2.isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{&fordi_start, &fordi_end, &lblOrdiStart, &lblOrdiEnd})
        w->setEnabled(ordinix);
    for (QWidget* w : std::initializer_list<QWidget*>{
             &fmm_start, &fdd_start, &fyy_start, &fhh_start, &ftt_start, &fmm_end, &fdd_end, &fyy_end, &fhh_end,
             &ftt_end, &start_ampm, &end_ampm, &lblDateStart, &lblDateEnd, &lblMonth, &lblDay, &lblYear, &lblHour,
             &lblMinute})
        w->setEnabled(dates);
}

void requeue_form::Option_Click()
{
    mdlZLAdmin::PanelChanged = true;
    EnableGroups();
}

void requeue_form::Command1_Click()
{
    ResetErrorCounters();
    mdlZLAdmin::ShowWait(QStringLiteral("Scheduling Messages"));
    const QString parent = messages::SelectedNodeParentText();
    const bool byUser = parent == QLatin1String("Recipients") || parent == QLatin1String("Groups");
    if (Option3.isChecked())
        RequeueLast(byUser);
    else if (Option1.isChecked())
        RequeueRange(byUser);
    else
        RequeueDates(byUser);
    mdlZLAdmin::HideWait();
    mdlZLAdmin::PanelChanged = false;
}

void requeue_form::RequeueLast(bool byUser)
{
    RequeueIds(QStringLiteral("\"") + (byUser ? QStringLiteral("user") : QStringLiteral("carrier")) +
                   QStringLiteral("\" = ? ORDER BY \"date_time_requested\" DESC, \"message_id\" DESC LIMIT 1"),
               {username.text()});
}

void requeue_form::RequeueRange(bool)
{
    RequeueIds(QStringLiteral("\"user\" = ? AND \"ordinix_index\" BETWEEN ? AND ?"),
               {username.text(), mdlZLAdmin::LeadingNumber(fordi_start.text()),
                mdlZLAdmin::LeadingNumber(fordi_end.text())});
}

void requeue_form::RequeueDates(bool byUser)
{
    const struct {
        const QLineEdit* field;
        int lo, hi;
        bool number;  // the time fields must hold a number at all
        const char* message;
    } checks[] = {
        {&fmm_start, 1, 12, false, "Invalid Start Date"}, {&fdd_start, 1, 31, false, "Invalid Start Date"},
        {&fyy_start, 1997, 2999, false, "Invalid Start Date"}, {&fmm_end, 1, 12, false, "Invalid End Date"},
        {&fdd_end, 1, 31, false, "Invalid End Date"},     {&fyy_end, 1997, 2999, false, "Invalid End Date"},
        {&fhh_start, 0, 23, true, "Invalid Start Time"},  {&ftt_start, 0, 59, true, "Invalid Start Time"},
        {&fhh_end, 0, 23, true, "Invalid End Time"},      {&ftt_end, 0, 59, true, "Invalid End Time"},
    };
    const auto refuse = [](const char* message) {
        mdlZLAdmin::HideWait();
        MsgBox(QLatin1String(message), ZlButtons::OK, QStringLiteral("Entry Error"));
    };
    for (const auto& c : checks)
        if (!InRange(*c.field, c.lo, c.hi) || (c.number && !HasNumber(c.field->text()))) {
            refuse(c.message);
            return;
        }
    const auto start = Bound(fmm_start, fdd_start, fyy_start, fhh_start, ftt_start, start_ampm);
    if (!start) {
        refuse("Invalid Start Date");
        return;
    }
    const auto end = Bound(fmm_end, fdd_end, fyy_end, fhh_end, ftt_end, end_ampm);
    if (!end) {
        refuse("Invalid End Date");
        return;
    }
    const QString range = QStringLiteral("\"date_time_requested\" >=") + mdlDatabase::SqlDate(VbValue(*start)) +
                          QStringLiteral("AND \"date_time_requested\" <=") + mdlDatabase::SqlDate(VbValue(*end));
    const QString object = username.text();
    if (object == QLatin1String("All Recipients") || object == QLatin1String("All Groups") ||
        object == QLatin1String("All Carriers"))
        RequeueIds(range, {});
    else
        RequeueIds((byUser ? QStringLiteral("\"user\" = ? AND ") : QStringLiteral("\"carrier\" = ? AND ")) + range,
                   {object});
}

void requeue_form::RequeueIds(const QString& where, const QVariantList& params)
{
    const QList<qint64> ids = Guarded(kApply, [&] {
        QList<qint64> found;
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"message_id\" FROM \"messages\" WHERE ") + where, 8, true, true, -1, params);
        for (; !rs->Eof(); rs->MoveNext())
            found << rs->Fields(0).toCDbl().value_or(0);
        return found;
    });
    QCoreApplication::processEvents();
    int held = 0;
    for (qint64 id : ids)
        if (!Guarded(kApply, [&] { return messages::RequeueRow(*mdlZLAdmin::AdminDb, id); }))
            ++held;
    QCoreApplication::processEvents();
    if (held > 0) {
        mdlZLAdmin::HideWait();
        MsgBox(QStringLiteral("%1 message(s) are being delivered and were not requeued").arg(held), ZlButtons::OK,
               QStringLiteral("Requeue Messages"));
    }
}

void requeue_form::Form_Unload(int& Cancel)
{
    (void)Cancel;
    ResetErrorCounters();
    if (AskApplyChanges(QStringLiteral("Do you want to requeue these messages before continuing?")))
        Command1_Click();
}

}  // namespace zladmin
