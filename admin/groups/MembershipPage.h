// What the membership pages (group_maint, rgroup_maint) share beyond their
// lists: the page filling the room right of the tree, and the page-wide keys
// and caption presses. Each page keeps its own controls, texts and steps;
// a page without a main window or tree is left as it stands.
#pragma once

#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

#include <QLabel>
#include <QPushButton>

#include <functional>

class QEvent;
class QKeyEvent;

namespace zladmin::groups {

struct MembershipControls {
    QLabel& leftCaption;
    ZlList& left;
    QLabel& rightCaption;
    ZlList& right;
    QLabel& copyCaption;
    ZlComboBox& copyFrom;
    QPushButton& apply;
};

// The lists share the width and take the height; the copy box and Apply
// stand buttonGap twips below them, Apply centred in the room right of the box.
void LayOutMembershipPage(ZlForm& page, const MembershipControls& c, int buttonGap);

// Ctrl+A and Ctrl+R reach pageKey whichever control has the focus, and a press
// on a list's caption focuses that list; true when the event is taken.
bool RouteMembershipEvent(const MembershipControls& c, QObject* watched, QEvent* event,
                          const std::function<void(QKeyEvent*)>& pageKey);

// Ctrl+A (all to the members) or Ctrl+R (all back).
bool IsMoveAllKey(const QKeyEvent& key);

}  // namespace zladmin::groups
