/*
 * Edits the schedule of the next message in separate text fields and keeps it in the shared
 * SendOptions record. Load fills the fields from the last applied values, or from the current time
 * when none are applied, and Check corrects a field as the focus leaves it. Command1_Click reads
 * the fields back, refuses bad dates with a box, and marks the record as applied only at its end.
 * ShowTime and ReadTime are the two directions between a QDateTime and the 12-hour fields.
 */
#include "client/send/options_form.h"

#include "client/core/ClientWindowRegistry.h"
#include "client/core/QCNet.h"
#include "client/send/SendOptions.h"
#include "client/send/send_form.h"
#include "shared/db/mdlDatabase.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"
#include "shared/widgets/ZlTwipsControls.h"

#include <QEvent>

#include <cmath>

namespace zlc {

namespace {

// Pads to two characters: "5" becomes "05" and "12" stays. An empty text gives a single "0".
QString TwoDigits(const QString& text)
{
    const QString t = text.trimmed();
    return t.size() < 2 ? QLatin1Char('0') + t : t;
}

// An empty field or one that holds no number counts as 0, which is why the repeat fields may be
// left blank.
double Value(const QLineEdit& field)
{
    bool ok = false;
    const double v = field.text().trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

// A date from year, month and day with months and days beyond their range
// rolling over, as a date built from its parts does; invalid when the parts
// are no numbers at all.
QDate RollingDate(int year, int month, int day)
{
    // Starting from the first of January keeps addMonths from shortening the day. For 31 April
    // 2024, three months lead to 1 April and 30 days more to 1 May.
    const QDate first(year, 1, 1);
    if (!first.isValid())
        return {};
    return first.addMonths(month - 1).addDays(day - 1);
}

}  // namespace

options_form::options_form() : ZlDialog(QStringLiteral("options_form"))
{
    setWindowTitle(QStringLiteral("Advanced Message Options"));
    // Places are in twips: left, top, width and height. A null caption marks a control that gets
    // no text of its own here.
    ZlTwips::PlaceControls(*this, {
        {&Label1, "Label1", "Send Message When", 120, 240, 2175, 255},
        {&Label4, "Label4", "Date", 2400, 240, 615, 255},
        {&send_month, "send_month", nullptr, 3120, 255, 375, 285},
        {&lblSlash1, "lblSlash1", "/", 3495, 240, 225, 285},
        {&send_day, "send_day", nullptr, 3720, 240, 375, 285},
        {&lblSlash2, "lblSlash2", "/", 4095, 240, 225, 285},
        {&send_year, "send_year", nullptr, 4320, 240, 495, 285},
        {&Label5, "Label5", "Time", 2400, 600, 615, 255},
        {&send_hour, "send_hour", nullptr, 3120, 600, 375, 285},
        {&lblColon1, "lblColon1", ":", 3495, 600, 225, 285},
        {&send_minute, "send_minute", nullptr, 3720, 600, 375, 285},
        {&send_ampm, "send_ampm", nullptr, 4215, 600, 615, 315},
        {&Label2, "Label2", "Resend Message Every", 120, 1320, 2175, 255},
        {&Label6, "Label6", "Days", 2400, 1320, 615, 255},
        {&repeat_days, "repeat_days", nullptr, 3120, 1335, 375, 285},
        {&Label7, "Label7", "Hours", 2400, 1680, 615, 255},
        {&repeat_hours, "repeat_hours", nullptr, 3120, 1665, 375, 285},
        {&Label8, "Label8", "Minutes", 2400, 2040, 690, 255},
        {&repeat_minutes, "repeat_minutes", nullptr, 3120, 2040, 375, 285},
        {&Label3, "Label3", "Stop Sending Message", 120, 2640, 2175, 255},
        {&Label9, "Label9", "Date", 2400, 2640, 615, 255},
        {&stop_month, "stop_month", nullptr, 3120, 2640, 375, 285},
        {&lblSlash3, "lblSlash3", "/", 3495, 2640, 225, 285},
        {&stop_day, "stop_day", nullptr, 3720, 2640, 375, 285},
        {&lblSlash4, "lblSlash4", "/", 4095, 2640, 225, 285},
        {&stop_year, "stop_year", nullptr, 4320, 2640, 495, 285},
        {&Label10, "Label10", "Time", 2400, 3000, 615, 255},
        {&stop_hour, "stop_hour", nullptr, 3120, 3000, 375, 285},
        {&lblColon2, "lblColon2", ":", 3495, 3000, 225, 285},
        {&stop_minute, "stop_minute", nullptr, 3720, 3000, 375, 285},
        {&stop_ampm, "stop_ampm", nullptr, 4215, 3000, 615, 315},
        {&Command2, "Command2", "Close", 1200, 3840, 975, 375},
        {&Command1, "Command1", "Apply", 3000, 3840, 975, 375},
    });
    ZlTwips::PlaceLine(*this, Line1, "Line1", 120, 1080, 4920, 1080);
    ZlTwips::PlaceLine(*this, Line2, "Line2", 120, 3600, 4920, 3600);
    ZlTwips::MakeBold({&Label1, &Label2, &Label3, &lblSlash1, &lblSlash2, &lblSlash3, &lblSlash4, &lblColon1,
                       &lblColon2});
    for (QLabel* separator : {&lblSlash1, &lblSlash2, &lblSlash3, &lblSlash4, &lblColon1, &lblColon2})
        separator->setAlignment(Qt::AlignCenter);
    for (QLineEdit* field : {&send_month, &send_hour, &repeat_days, &repeat_hours, &repeat_minutes, &stop_month,
                             &stop_hour})
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLineEdit* field : {&send_day, &send_minute, &stop_day, &stop_minute})
        field->setAlignment(Qt::AlignCenter);
    // The filter lets Check see these fields lose the focus. A field added to the window needs its
    // place in this list and a range in Check.
    for (QLineEdit* field : {&send_month, &send_day, &send_year, &send_hour, &send_minute, &repeat_days,
                             &repeat_hours, &repeat_minutes, &stop_month, &stop_day, &stop_year, &stop_hour,
                             &stop_minute})
        field->installEventFilter(this);
    setFixedSize(ZlTwips::Size(5100, 4395));
    setDefaultButton(&Command1);
    connect(&Command1, &QPushButton::clicked, this, &options_form::Command1_Click);
    connect(&Command2, &QPushButton::clicked, this, &options_form::Command2_Click);
}

// Midnight and noon both show as 12: 00:05 gives 12:05 AM, 12:05 gives 12:05 PM and 13:30 gives
// 01:30 PM.
void options_form::ShowTime(const QDateTime& t, QLineEdit& month, QLineEdit& day, QLineEdit& year, QLineEdit& hour,
                            QLineEdit& minute, ZlComboBox& ampm)
{
    month.setText(TwoDigits(QString::number(t.date().month())));
    day.setText(TwoDigits(QString::number(t.date().day())));
    year.setText(QString::number(t.date().year()));
    int h = t.time().hour();
    ampm.setListIndex(h > 11 ? 1 : 0);
    if (h > 11)
        h -= 12;
    hour.setText(TwoDigits(QString::number(h == 0 ? 12 : h)));
    minute.setText(TwoDigits(QString::number(t.time().minute())));
}

void options_form::Load()
{
    QCNet::ErrorCount = 0;
    QCNet::ErrorSeries = 0;
    if (QCNet::SendForm) {
        mdlZLCommon::center_on_form(this, QCNet::SendForm);
        QCNet::SendForm->repeat_timer.stop();
    }
    // Day before month where the dates are written so.
    if (!QCNet::MonthFirstDates)
        for (auto [day, month] : {std::pair{&send_day, &send_month}, std::pair{&stop_day, &stop_month}}) {
            // Swaps the two left positions and keeps each field's own top. Only the places change:
            // send_month still holds the month, so ReadTime needs no second case.
            month->move(ZlTwips::ToPixels(3720), month->y());
            day->move(ZlTwips::ToPixels(3120), day->y());
        }
    // The entries must be in before ShowTime picks one by index, 0 for AM and 1 for PM.
    for (ZlComboBox* c : {&send_ampm, &stop_ampm}) {
        c->AddItem(QStringLiteral("AM"));
        c->AddItem(QStringLiteral("PM"));
    }
    SendOptionsRecord& o = SendOptions;
    // Applied options keep the time they were applied with; otherwise the window starts from the
    // corrected present time.
    if (!o.OptionsApplied)
        o.ShownSendTime = mdlDatabase::NowCorrected();
    ShowTime(o.ShownSendTime, send_month, send_day, send_year, send_hour, send_minute, send_ampm);
    if (o.OptionsApplied) {
        ShowTime(o.ShownRepeatStop, stop_month, stop_day, stop_year, stop_hour, stop_minute, stop_ampm);
        // Seconds are split from the largest unit down: 93780 gives 1 day, the 7380 left give 2
        // hours, and the last 180 give 3 minutes.
        qint32 s = o.ShownRepeatInterval;
        repeat_days.setText(QString::number(s / 86400));
        s -= (s / 86400) * 86400;
        repeat_hours.setText(QString::number(s / 3600));
        s -= (s / 3600) * 3600;
        repeat_minutes.setText(QString::number(s / 60));
    } else {
        // The stop time starts equal to the send time, so a repeat period entered without moving
        // it on is refused by Command1_Click.
        stop_month.setText(send_month.text());
        stop_day.setText(send_day.text());
        stop_year.setText(send_year.text());
        stop_hour.setText(send_hour.text());
        stop_minute.setText(send_minute.text());
        stop_ampm.setListIndex(send_ampm.ListIndex());
    }
}

bool options_form::eventFilter(QObject* watched, QEvent* event)
{
    // The field is corrected first and the event then passed on, so the line edit still handles
    // its loss of focus.
    if (event->type() == QEvent::FocusOut)
        if (auto* field = qobject_cast<QLineEdit*>(watched))
            Check(*field);
    return ZlDialog::eventFilter(watched, event);
}

// Corrects the text in place instead of complaining. The field is recognised by its address, and
// its value is read once, before any change.
void options_form::Check(QLineEdit& f)
{
    const double v = Value(f);
    // A month of 13 becomes 12, and a blank month counts as 0 and becomes 01. Years are held
    // between 1000 and 3000 and are not padded.
    const auto clamp = [&](double lo, double hi, bool two) {
        if (v < lo)
            f.setText(QString::number(lo));
        else if (v > hi)
            f.setText(QString::number(hi));
        if (two)
            f.setText(TwoDigits(f.text()));
    };
    // Fractions are cut off and negative entries emptied: 2.7 becomes 2 and 4000 days become 3650.
    // With the fields at their caps the period is 315,449,940 seconds, well inside the 32 bits of
    // ShownRepeatInterval.
    const auto repeat = [&](double hi) {
        const double whole = std::floor(v);
        f.setText(whole < 0 ? QString() : QString::number(std::min(whole, hi)));
    };
    if (&f == &send_month || &f == &stop_month)
        clamp(1, 12, true);
    else if (&f == &send_day || &f == &stop_day)
        clamp(1, 31, true);
    else if (&f == &send_hour || &f == &stop_hour)
        clamp(1, 12, true);
    else if (&f == &send_minute || &f == &stop_minute)
        clamp(0, 59, true);
    else if (&f == &send_year || &f == &stop_year)
        clamp(1000, 3000, false);
    else if (&f == &repeat_days)
        repeat(3650);
    else if (&f == &repeat_hours)
        repeat(24);
    else if (&f == &repeat_minutes)
        repeat(59);
}

// Gives an invalid QDateTime when a part is no whole number or the hour or minute is out of range.
// It tests for itself because Enter can press Apply while the focus is still in a field, before
// Check has seen it.
QDateTime options_form::ReadTime(const QLineEdit& month, const QLineEdit& day, const QLineEdit& year,
                                 const QLineEdit& hour, const QLineEdit& minute, const ZlComboBox& ampm) const
{
    bool okY = false, okM = false, okD = false, okH = false, okN = false;
    const int y = year.text().trimmed().toInt(&okY);
    const int m = month.text().trimmed().toInt(&okM);
    const int d = day.text().trimmed().toInt(&okD);
    int h = hour.text().trimmed().toInt(&okH);
    const int n = minute.text().trimmed().toInt(&okN);
    if (!okY || !okM || !okD || !okH || !okN || h < 1 || h > 12 || n < 0 || n > 59)
        return {};
    const QDate date = RollingDate(y, m, d);
    if (!date.isValid())
        return {};
    // Any text other than PM, in whatever case, is taken as AM.
    const bool pm = ampm.currentText().trimmed().compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0;
    // The remainder turns 12 into 0 before the half day is added: 12 AM gives 0, 12 PM gives 12
    // and 1 PM gives 13.
    h = h % 12 + (pm ? 12 : 0);
    return QDateTime(date, QTime(h, n));
}

void options_form::Command1_Click()
{
    QCNet::ErrorCount = 0;
    QCNet::ErrorSeries = 0;
    SendOptionsRecord& o = SendOptions;
    // Both flags are cleared before the fields are judged, so an invalid send time leaves no
    // earlier schedule switched on.
    o.RepeatSet = false;
    o.SendTimeSet = false;
    o.SendTime = ReadTime(send_month, send_day, send_year, send_hour, send_minute, send_ampm);
    o.RepeatStop = ReadTime(stop_month, stop_day, stop_year, stop_hour, stop_minute, stop_ampm);
    if (!o.SendTime.isValid()) {
        MsgBox(QStringLiteral("Invalid Entry in Send Date or Time"), ZlButtons::OK, QStringLiteral("INVALID DATA"));
        return;
    }
    o.SendTimeSet = true;
    const double days = Value(repeat_days), hours = Value(repeat_hours), minutes = Value(repeat_minutes);
    // With no repeat period the stop time is not checked, since nothing would use it.
    if (days + hours + minutes > 0) {
        if (!o.RepeatStop.isValid()) {
            MsgBox(QStringLiteral("Invalid Entry in Stop Date or Time"), ZlButtons::OK, QStringLiteral("INVALID DATA"));
            return;
        }
        if (o.RepeatStop <= o.SendTime) {
            MsgBox(QStringLiteral("The Stop Date/Time Must be After the Send Date/Time"), ZlButtons::OK,
                   QStringLiteral("INVALID STOP DATE/TIME"));
            return;
        }
        o.RepeatSet = true;
        // Kept in seconds: 1 day, 2 hours and 3 minutes make 93780.
        o.RepeatInterval = minutes * 60 + hours * 3600 + days * 86400;
    }
    // Reached only when no check has refused the entry. From here on, reopening the window shows
    // these values, until a completed send clears the flag.
    o.OptionsApplied = true;
    o.ShownSendTime = o.SendTime;
    o.ShownRepeatStop = o.RepeatStop;
    o.ShownRepeatInterval = qint32(std::nearbyint(o.RepeatInterval));
    close();
}

// Leaves SendOptions as it stands, including options applied earlier.
void options_form::Command2_Click() { close(); }

void options_form::Form_Unload(int& Cancel)
{
    (void)Cancel;
    // The send window was disabled before this window was opened, and this is what turns it back
    // on.
    QCNet::EnableSendForm();
}

void options_form::Register()
{
    QCNet::RegisterWindow(QStringLiteral("options_form"), [] {
        auto* options = new options_form;  // deletes itself when it closes
        options->setAttribute(Qt::WA_DeleteOnClose);
        // Called before the window is shown, so it appears with its fields filled and already
        // centred.
        options->Load();
        Prompt().ShowModeless(*options);
    });
}

}  // namespace zlc
