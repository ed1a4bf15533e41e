// "Advanced Message Options": the send time, the repeat period and the stop
// time of the next message, on the 12-hour clock. Apply checks the dates and
// writes them into SendOptions, which the next send consumes; the window
// writes nothing to the database. A wrong entry gets its box and the window
// stays; closing it turns the send window back on.
#pragma once

#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlForm.h"

#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zlc {

class options_form : public ZlDialog {
    Q_OBJECT
public:
    options_form();
    void Load() override;

    QLabel Label1, Label2, Label3;  // the three sections' headings
    QLabel Label4, Label5, Label6, Label7, Label8, Label9, Label10;  // the rows' labels
    QLabel lblSlash1, lblSlash2, lblSlash3, lblSlash4, lblColon1, lblColon2;  // the fields' separators
    QFrame Line1, Line2;
    QLineEdit send_month, send_day, send_year, send_hour, send_minute;
    ZlComboBox send_ampm;
    QLineEdit repeat_days, repeat_hours, repeat_minutes;
    QLineEdit stop_month, stop_day, stop_year, stop_hour, stop_minute;
    ZlComboBox stop_ampm;
    QPushButton Command1;  // Apply
    QPushButton Command2;  // Close

    static void Register();

public slots:
    void Command1_Click();
    void Command2_Click();

protected:
    void Form_Unload(int& Cancel) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowTime(const QDateTime& t, QLineEdit& month, QLineEdit& day, QLineEdit& year, QLineEdit& hour,
                  QLineEdit& minute, ZlComboBox& ampm);
    QDateTime ReadTime(const QLineEdit& month, const QLineEdit& day, const QLineEdit& year, const QLineEdit& hour,
                       const QLineEdit& minute, const ZlComboBox& ampm) const;
    void Check(QLineEdit& field);
};

}  // namespace zlc
