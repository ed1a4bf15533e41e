#include "admin/shell/PageSteps.h"

#include "admin/shell/mdlZLAdmin.h"
#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlPrompt.h"

namespace zladmin {

void ResetErrorCounters()
{
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
}

bool AskApplyChanges(const QString& question, bool* leaving)
{
    if (!mdlZLAdmin::ChangesMade)
        return false;
    mdlZLAdmin::ChangesMade = false;
    if (leaving)
        *leaving = true;
    return MsgBox(question, ZlButtons::YesNo, QStringLiteral("Changes Not Saved")) == ZlAnswer::Yes;
}

void ReportIfGone(ZlForm& page, bool& gone, const std::function<void()>& report)
{
    if (!gone || page.Unloaded())
        return;
    gone = false;
    page.hide();
    report();
}

void RefuseEntry(const QString& text, const QString& title, QWidget& focus)
{
    mdlZLAdmin::HideWait();
    MsgBox(text, ZlButtons::OK, title);
    focus.setFocus();
    mdlZLAdmin::ChangesMade = false;
}

}  // namespace zladmin
