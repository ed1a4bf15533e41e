#include "admin/shell/PageSteps.h"

#include "admin/shell/mdlZLAdmin.h"
#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QAbstractButton>
#include <QLabel>

namespace zladmin {

void PlaceTwips(QWidget& w, int left, int top, int width, int height)
{
    w.setGeometry(ZlTwips::Rect(left, top, width, height));
}

void SetCaption(QWidget& w, const char* text)
{
    if (!text)
        return;
    if (auto* label = qobject_cast<QLabel*>(&w))
        label->setText(QLatin1String(text));
    else if (auto* button = qobject_cast<QAbstractButton*>(&w))
        button->setText(QLatin1String(text));
}

void PlaceControls(QWidget& page, std::initializer_list<PlacedControl> controls)
{
    for (const auto& c : controls) {
        c.w->setParent(&page);
        c.w->setObjectName(QLatin1String(c.name));
        PlaceTwips(*c.w, c.left, c.top, c.width, c.height);
        SetCaption(*c.w, c.text);
    }
}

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
