// The group members window: the members of a group, or the groups a
// recipient belongs to, by full name and sorted, for the key the
// information window shows (InfoRecipientKey). It only reads; a key without
// a row opens an empty list.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QListWidget>
#include <QPushButton>

namespace zlc {

class frmGroupMembers : public ZlDialog {
    Q_OBJECT
public:
    frmGroupMembers();
    void Load() override;

    QListWidget lstMembers;
    QPushButton close;

    static void Register();
};

}  // namespace zlc
