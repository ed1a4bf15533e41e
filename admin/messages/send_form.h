// The administrator's send window "Send Message": a panel right of the tree that
// queues one message (station 0, due at once, optionally repeating) to the recipient
// or group of the chosen node, to every recipient or to every group. The rows of one
// send share a transaction number and are inserted in one database transaction, so a
// send queues all of its rows or none. The opener sets Label1's caption after the
// load. Database failures go to the error reporter ("send_form ...") and run again.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace zladmin {

class send_form : public ZlForm {
    Q_OBJECT
public:
    explicit send_form(QWidget* parent);
    void Load() override;
    // Activation: refuses multi-page and email-only recipients, switches to
    // the ad-hoc form for an ad-hoc one.
    void Form_Activate();

    QLabel Label1;
    QLineEdit fuser;
    QLabel Label2;
    QLineEdit ffrom;
    QLabel Label3;
    QPlainTextEdit fmessage;
    QCheckBox chkRepeat;
    QLineEdit txtRepeatMinutes;
    QLabel lblMinutes;
    QPushButton send;

    // The message as it is queued: outer blanks off, every character but CR
    // and LF outside 32..127 of Windows-1252 a blank, runs of blanks one.
    static QString CleanMessage(const QString& text);
    // The repeat period in whole seconds of a minutes text.
    static qint32 RepeatSeconds(const QString& minutes);

public slots:
    void send_Click();
    void chkRepeat_Click();
    void txtRepeatMinutes_LostFocus();

protected:
    void showEvent(QShowEvent* event) override;
    void Form_Unload(int& Cancel) override;

private:
    bool Paused();
    void CheckClock();
    void QueueMessage();
    void Refuse();

    bool adHoc_ = false;
};

}  // namespace zladmin
