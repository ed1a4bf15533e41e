// The "Requeue Messages" panel: sends queued rows again (a new transaction
// number each, the marks cleared, requested now, no connector) chosen by the
// object's newest row, a range of the recipient's Ordinix numbers or a range
// of request times. Rows a connector holds at that moment are left to it and
// counted in a box. The opener sets user_label and the enabled options after
// the load. Database failures go to the reporter ("requeue_form ...").
#pragma once

#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace zladmin {

class requeue_form : public ZlForm {
    Q_OBJECT
public:
    explicit requeue_form(QWidget* parent);
    void Load() override;

    QLabel user_label;
    QLineEdit username;
    QLabel lblRequeueBy;
    QRadioButton Option3;
    QRadioButton Option1;
    QLabel lblOrdiStart, lblOrdiEnd;
    QLineEdit fordi_start, fordi_end;
    QRadioButton Option2;
    QLabel lblDateStart, lblDateEnd;
    QLabel lblMonth, lblDay, lblYear, lblHour, lblMinute;
    QLineEdit fmm_start, fdd_start, fyy_start, fhh_start, ftt_start;
    QLineEdit fmm_end, fdd_end, fyy_end, fhh_end, ftt_end;
    ZlComboBox start_ampm{nullptr, false};
    ZlComboBox end_ampm{nullptr, false};
    QPushButton Command1;

public slots:
    void Command1_Click();
    void Option_Click();

protected:
    void Form_Unload(int& Cancel) override;

private:
    void EnableGroups();
    void RequeueLast(bool byUser);
    void RequeueRange(bool byUser);
    void RequeueDates(bool byUser);
    void RequeueIds(const QString& where, const QVariantList& params);
};

}  // namespace zladmin
