#include "admin/shell/edit_sched.h"

#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/RecordSet.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>

namespace zladmin {

edit_sched::edit_sched(QWidget* parent)
    : SettingsPage(QStringLiteral("edit_sched"), parent,
                   QStringLiteral("Changes have been made to the scheduler's settings. Do you want your changes "
                                  "applied before continuing?"))
{
    resize(ZlTwips::Size(4200, 1500));
    lblPoll.setText(QStringLiteral("Polling Interval (sec)"));
    fpoll.setObjectName(QStringLiteral("fpoll"));
    apply.setObjectName(QStringLiteral("apply"));
    apply.setText(QStringLiteral("Apply"));
    auto* grid = new QGridLayout(this);  // owned by the page
    grid->addWidget(&lblPoll, 0, 0);
    grid->addWidget(&fpoll, 0, 1);
    grid->addWidget(&apply, 1, 1);
    setApplyButton(&apply);
    WatchField(&fpoll);
    ClampOnLeave(&fpoll, 1, 60);
}

void edit_sched::Load()
{
    mdlZLAdmin::center_on_form(this);
    auto rs = ReadSettings({QStringLiteral("sched_poll")}, "edit_sched load");
    fpoll.setText(rs->Eof() ? QString() : rs->Fields(0).toText());
    MarkClean();
}

void edit_sched::apply_Click()
{
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
    mdlZLAdmin::ShowWait(QStringLiteral("Updating Settings"));
    mdlZLAdmin::logchange(QStringLiteral("Scheduler/Settings"), QStringLiteral("Modified"));
    UpdateSettings({{QStringLiteral("sched_poll"), VbValue(mdlZLAdmin::LeadingNumber(fpoll.text()))}},
                   "edit_sched apply");
    MarkClean();
    mdlZLAdmin::HideWait();
    fpoll.setFocus();
}

}  // namespace zladmin
