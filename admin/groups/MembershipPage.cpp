#include "admin/groups/MembershipPage.h"

#include "admin/shell/PageSteps.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/widgets/ZlTwips.h"

#include <QKeyEvent>

namespace zladmin::groups {

namespace {

int Tw(int pixels) { return ZlTwips::FromPixels(pixels); }

}  // namespace

void LayOutMembershipPage(ZlForm& page, const MembershipControls& c, int buttonGap)
{
    tadmin* main = MainWindow();
    treeform* form = main ? main->tree() : nullptr;
    if (!main || !form)
        return;
    const QRect outer = main->frameGeometry();
    const QPoint treeAt = form->tree.mapTo(main, QPoint(0, 0));
    const int left = Tw(treeAt.x()) + Tw(form->tree.width()) + 200;
    const int height = qMax(ZlTwips::FromPixelsY(outer.height()) - 300, 2000);
    const int width = qMax(Tw(outer.width()) - left - 400, 2000);
    const QPoint origin = page.parentWidget() ? page.parentWidget()->mapFrom(main, QPoint(0, 0)) : QPoint();
    page.setGeometry(ZlTwips::Rect(left, 120, width, height).translated(origin));
    const int listHeight =
        height - ZlTwips::FromPixelsY(c.rightCaption.height()) - ZlTwips::FromPixelsY(c.apply.height()) - 750;
    const int half = width / 2;
    PlaceTwips(c.left, 0, 240, half - 112, listHeight);
    PlaceTwips(c.right, half + 112, 240, half - 112, listHeight);
    c.rightCaption.move(ZlTwips::ToPixels(half + 112), c.rightCaption.y());
    const int buttonTop = 240 + listHeight + buttonGap;
    const int right = Tw(c.copyFrom.x()) + Tw(c.copyFrom.width());
    c.apply.move(ZlTwips::Point(right + ((width - right) / 2 - Tw(c.apply.width()) / 2), buttonTop));
    c.copyCaption.move(c.copyCaption.x(), ZlTwips::ToPixelsY(buttonTop + 70));
    c.copyFrom.move(c.copyFrom.x(), ZlTwips::ToPixelsY(buttonTop + 30));
}

bool IsMoveAllKey(const QKeyEvent& key)
{
    return key.modifiers() & Qt::ControlModifier && (key.key() == Qt::Key_A || key.key() == Qt::Key_R);
}

bool RouteMembershipEvent(const MembershipControls& c, QObject* watched, QEvent* event,
                          const std::function<void(QKeyEvent*)>& pageKey)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsMoveAllKey(*key)) {
            pageKey(key);
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress && (watched == &c.leftCaption || watched == &c.rightCaption)) {
        (watched == &c.leftCaption ? c.left : c.right).setFocus();
        return true;
    }
    return false;
}

}  // namespace zladmin::groups
