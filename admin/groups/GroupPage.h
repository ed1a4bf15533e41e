// The fields the Add and Edit Group pages share: Description and key, the
// six services with the interface switches, the on-call switch and its
// schedule button, each page placed in twips by its own design; the change
// marking and the leaving rules (the add page also trims, lower-cases and
// makes a key from the Description). A display group's page shows only
// Description, key and Apply.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace zladmin::groups {

class GroupPage : public ZlForm {
    Q_OBJECT
public:
    GroupPage(const QString& formName, QWidget* parent, bool editPage);

    QLabel Label2, Label1, Label11, Label16;
    // The edit page's name of the "Advanced Options" heading.
    QLabel& Label4 = Label16;
    QLineEdit ffull_name;
    QLineEdit fuser;
    QFrame Line1, Line2;
    QCheckBox fascii, fmail, fserial, ftap, fweb, fgui;
    QCheckBox fon_call;
    QPushButton btnOnCall;
    QPushButton Command1;

    bool DisplayGroupMode() const { return displayMode_; }

protected:
    void MarkChanged();
    // Hides what a display group lacks and raises Apply to 2000 twips.
    void ShowAsDisplayGroup();
    // The six boxes in the order gui, rizedavi, roverid, vedezo, dazazuzaz,
    // zovera, enabled by the switches of the settings row.
    QList<bool> ReadSwitches(const char* procedure);
    QCheckBox* const switchBoxes_[6] = {&fgui, &fascii, &fmail, &ftap, &fserial, &fweb};
    // Runs the focused field's leaving rule, as leaving it would.
    void RunFocusedRule();
    // The Description checks both Applies make; false after the box.
    bool DescriptionAccepted(const std::function<void(const QString&, const QString&)>& refuse);

    bool displayMode_ = false;

private:
    bool edit_;
};

}  // namespace zladmin::groups
