#include "client/send/options_form.h"

#include "client/core/ClientWindowRegistry.h"
#include "client/core/QCNet.h"
#include "client/send/SendOptions.h"
#include "client/send/send_form.h"
#include "shared/db/mdlDatabase.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlPrompt.h"

#include <QEvent>
#include <QGridLayout>

#include <cmath>

namespace zlc {

namespace {

QString TwoDigits(const QString& text)
{
    const QString t = text.trimmed();
    return t.size() < 2 ? QLatin1Char('0') + t : t;
}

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
    const QDate first(year, 1, 1);
    if (!first.isValid())
        return {};
    return first.addMonths(month - 1).addDays(day - 1);
}

}  // namespace

options_form::options_form() : ZlDialog(QStringLiteral("options_form"))
{
    setWindowTitle(QStringLiteral("Advanced Message Options"));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    const auto name = [](QObject& o, const char* n) { o.setObjectName(QLatin1String(n)); };
    Label1.setText(QStringLiteral("Send Message When"));
    Label2.setText(QStringLiteral("Resend Message Every"));
    Label3.setText(QStringLiteral("Stop Sending Message"));
    for (QLabel* l : {&Label1, &Label2, &Label3}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    const struct {
        QLineEdit* field;
        const char* n;
    } fields[] = {{&send_month, "send_month"}, {&send_day, "send_day"},       {&send_year, "send_year"},
                  {&send_hour, "send_hour"},   {&send_minute, "send_minute"}, {&repeat_days, "repeat_days"},
                  {&repeat_hours, "repeat_hours"}, {&repeat_minutes, "repeat_minutes"}, {&stop_month, "stop_month"},
                  {&stop_day, "stop_day"},     {&stop_year, "stop_year"},     {&stop_hour, "stop_hour"},
                  {&stop_minute, "stop_minute"}};
    for (const auto& f : fields) {
        name(*f.field, f.n);
        f.field->installEventFilter(this);
    }
    name(send_ampm, "send_ampm");
    name(stop_ampm, "stop_ampm");
    const auto dateRow = [&](int row, const char* label, QLineEdit& a, QLineEdit& b, QLineEdit& c) {
        grid->addWidget(new QLabel(QLatin1String(label), this), row, 1);  // owned by the dialog
        grid->addWidget(&a, row, 2);
        grid->addWidget(&b, row, 3);
        grid->addWidget(&c, row, 4);
    };
    grid->addWidget(&Label1, 0, 0);
    dateRow(0, "Date", send_month, send_day, send_year);
    const auto timeRow = [&](int row, QLineEdit& hour, QLineEdit& minute, ZlComboBox& ampm) {
        grid->addWidget(new QLabel(QStringLiteral("Time"), this), row, 1);  // owned by the dialog
        grid->addWidget(&hour, row, 2);
        grid->addWidget(&minute, row, 3);
        grid->addWidget(&ampm, row, 4);
    };
    timeRow(1, send_hour, send_minute, send_ampm);
    grid->addWidget(&Label2, 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("Days"), this), 2, 1);
    grid->addWidget(&repeat_days, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("Hours"), this), 3, 1);
    grid->addWidget(&repeat_hours, 3, 2);
    grid->addWidget(new QLabel(QStringLiteral("Minutes"), this), 4, 1);
    grid->addWidget(&repeat_minutes, 4, 2);
    grid->addWidget(&Label3, 5, 0);
    dateRow(5, "Date", stop_month, stop_day, stop_year);
    timeRow(6, stop_hour, stop_minute, stop_ampm);
    name(Command2, "Command2");
    Command2.setText(QStringLiteral("Close"));
    name(Command1, "Command1");
    Command1.setText(QStringLiteral("Apply"));
    grid->addWidget(&Command2, 7, 1);
    grid->addWidget(&Command1, 7, 3);
    setDefaultButton(&Command1);
    connect(&Command1, &QPushButton::clicked, this, &options_form::Command1_Click);
    connect(&Command2, &QPushButton::clicked, this, &options_form::Command2_Click);
}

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
    if (!QCNet::MonthFirstDates) {
        auto* grid = static_cast<QGridLayout*>(layout());
        for (auto [day, month, row] : {std::tuple{&send_day, &send_month, 0}, std::tuple{&stop_day, &stop_month, 5}}) {
            grid->addWidget(day, row, 2);
            grid->addWidget(month, row, 3);
        }
    }
    for (ZlComboBox* c : {&send_ampm, &stop_ampm}) {
        c->AddItem(QStringLiteral("AM"));
        c->AddItem(QStringLiteral("PM"));
    }
    SendOptionsRecord& o = SendOptions;
    if (!o.OptionsApplied)
        o.ShownSendTime = mdlDatabase::NowCorrected();
    ShowTime(o.ShownSendTime, send_month, send_day, send_year, send_hour, send_minute, send_ampm);
    if (o.OptionsApplied) {
        ShowTime(o.ShownRepeatStop, stop_month, stop_day, stop_year, stop_hour, stop_minute, stop_ampm);
        qint32 s = o.ShownRepeatInterval;
        repeat_days.setText(QString::number(s / 86400));
        s -= (s / 86400) * 86400;
        repeat_hours.setText(QString::number(s / 3600));
        s -= (s / 3600) * 3600;
        repeat_minutes.setText(QString::number(s / 60));
    } else {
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
    if (event->type() == QEvent::FocusOut)
        if (auto* field = qobject_cast<QLineEdit*>(watched))
            Check(*field);
    return ZlDialog::eventFilter(watched, event);
}

void options_form::Check(QLineEdit& f)
{
    const double v = Value(f);
    const auto clamp = [&](double lo, double hi, bool two) {
        if (v < lo)
            f.setText(QString::number(lo));
        else if (v > hi)
            f.setText(QString::number(hi));
        if (two)
            f.setText(TwoDigits(f.text()));
    };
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
    const bool pm = ampm.currentText().trimmed().compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0;
    h = h % 12 + (pm ? 12 : 0);
    return QDateTime(date, QTime(h, n));
}

void options_form::Command1_Click()
{
    QCNet::ErrorCount = 0;
    QCNet::ErrorSeries = 0;
    SendOptionsRecord& o = SendOptions;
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
        o.RepeatInterval = minutes * 60 + hours * 3600 + days * 86400;
    }
    o.OptionsApplied = true;
    o.ShownSendTime = o.SendTime;
    o.ShownRepeatStop = o.RepeatStop;
    o.ShownRepeatInterval = qint32(std::nearbyint(o.RepeatInterval));
    close();
}

void options_form::Command2_Click() { close(); }

void options_form::Form_Unload(int& Cancel)
{
    (void)Cancel;
    QCNet::EnableSendForm();
}

void options_form::Register()
{
    QCNet::RegisterWindow(QStringLiteral("options_form"), [] {
        auto* options = new options_form;  // deletes itself when it closes
        options->setAttribute(Qt::WA_DeleteOnClose);
        options->Load();
        Prompt().ShowModeless(*options);
    });
}

}  // namespace zlc
