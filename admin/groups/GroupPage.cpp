#include "admin/groups/GroupPage.h"

#include "admin/recipients/ObjectKeys.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlTwips.h"
#include "shared/widgets/ZlTwipsControls.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>

namespace zladmin::groups {

GroupPage::GroupPage(const QString& formName, QWidget* parent, bool editPage)
    : ZlForm(formName, parent), edit_(editPage)
{
    PlaceControls(*this, {
        {&Label2, "Label2", "Description", 0, 0, 1095, 255},
        {&ffull_name, "ffull_name", nullptr, 1200, 0, 2415, 285},
        {&Label1, "Label1", "Group", 0, 360, 1095, 255},
        {&fuser, "fuser", nullptr, 1200, 360, 2415, 285},
        {&ftap, "ftap", "VedEzo", 240, 1440, 975, 255},
        {&fon_call, "fon_call", "On-Call Group", 1200, 2280, 1335, 255},
        {&btnOnCall, "btnOnCall", "On-Call Schedule", 1080, 2760, 1575, 375},
        {&Command1, "Command1", "Apply", 1320, 3600, 1095, 375},
    });
    // The two pages were drawn apart: the edit page is narrower, its lines
    // and its second heading are named the other way round, and its service
    // boxes stand in other columns.
    if (editPage) {
        resize(ZlTwips::Size(3675, 4005));
        PlaceControls(*this, {
            {&Label11, "Label11", "Enabled Services", 1080, 960, 1575, 255},
            {&fascii, "fascii", "RizEdavi", 240, 1200, 975, 255},
            {&fmail, "fmail", "RovErid", 1320, 1200, 855, 255},
            {&fserial, "fserial", "DazAzuzaz", 2520, 1200, 975, 255},
            {&fweb, "fweb", "ZovEra", 1320, 1440, 1095, 255},
            {&fgui, "fgui", "GUI Client", 2520, 1440, 1095, 255},
            {&Label4, "Label4", "Advanced Options", 1080, 1920, 1695, 255},
        });
        PlaceLine(*this, Line1, "Line1", 0, 840, 3840, 840);
        PlaceLine(*this, Line2, "Line2", 0, 1800, 3840, 1800);
    } else {
        resize(ZlTwips::Size(3750, 4005));
        PlaceControls(*this, {
            {&Label11, "Label11", "Enabled Services", 1200, 960, 1575, 255},
            {&fascii, "fascii", "RizEdavi", 240, 1200, 885, 255},
            {&fmail, "fmail", "RovErid", 1440, 1200, 945, 255},
            {&fserial, "fserial", "DazAzuzaz", 2640, 1200, 975, 255},
            {&fweb, "fweb", "ZovEra", 1440, 1440, 975, 255},
            {&fgui, "fgui", "GUI Client", 2640, 1440, 1095, 255},
            {&Label16, "Label16", "Advanced Options", 1080, 1920, 1695, 255},
        });
        PlaceLine(*this, Line2, "Line2", 0, 840, 3720, 840);
        PlaceLine(*this, Line1, "Line1", 0, 1800, 3720, 1800);
    }
    ZlTwips::MakeBold({&Label11, &Label16});
    btnOnCall.setEnabled(false);
    setDefaultButton(&Command1);
    for (QLineEdit* f : {&ffull_name, &fuser})
        connect(f, &QLineEdit::textEdited, this, &GroupPage::MarkChanged);
    for (QCheckBox* box : {&fascii, &fmail, &ftap, &fserial, &fweb, &fgui})
        connect(box, &QCheckBox::clicked, this, &GroupPage::MarkChanged);
    connect(&fon_call, &QCheckBox::toggled, this, [this](bool on) {
        MarkChanged();
        btnOnCall.setEnabled(on);
    });
    // The add page waits for the schedule; the edit page leaves it open beside it.
    connect(&btnOnCall, &QPushButton::clicked, this, [this] {
        mdlZLAdmin::PathHead = fuser.text();
        if (edit_)
            tree::OpenModeless(QStringLiteral("frmOnCallSched"), MainWindow(), 0);
        else
            tree::OpenModal(QStringLiteral("frmOnCallSched"), MainWindow());
    });
    recipients::NameAndKeyRules(ffull_name, fuser, edit_);
    if (editPage)
        fuser.setEnabled(false);
}

void GroupPage::MarkChanged()
{
    Command1.setEnabled(true);
    mdlZLAdmin::ChangesMade = true;
}

void GroupPage::ShowAsDisplayGroup()
{
    for (QWidget* w : std::initializer_list<QWidget*>{&fascii, &fmail, &fserial, &ftap, &fweb, &fgui, &Line1, &Line2,
                                                      &Label11, &Label16, &fon_call, &btnOnCall})
        w->setVisible(false);
    Command1.move(Command1.x(), ZlTwips::ToPixelsY(2000));
}

QList<bool> GroupPage::ReadSwitches(const char* procedure)
{
    const QList<bool> on = Guarded(procedure, [&] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"gui_enabled\", \"rizedavi_enabled\", \"roverid_enabled\", \"vedezo_enabled\", "
                           "\"dazazuzaz_enabled\", \"zovera_enabled\" FROM \"settings\""));
        QList<bool> values;
        for (int i = 0; i < 6; ++i)
            values << (!rs->Eof() && rs->Fields(i).toCBool().value_or(false));
        return values;
    });
    QCoreApplication::processEvents();
    return on;
}

void GroupPage::RunFocusedRule()
{
    if (QWidget* focused = QApplication::focusWidget(); focused == &ffull_name || focused == &fuser) {
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(focused, &out);
    }
}

bool GroupPage::DescriptionAccepted(const std::function<void(const QString&, const QString&)>& refuse)
{
    if (ffull_name.text().isEmpty()) {
        refuse(QStringLiteral("A Description must be entered"), QStringLiteral("No Description"));
        return false;
    }
    if (ffull_name.text().contains(QLatin1Char('(')) || ffull_name.text().contains(QLatin1Char(')'))) {
        refuse(QStringLiteral("Illegal Characters in Description"), QStringLiteral("BAD GROUP"));
        return false;
    }
    return true;
}

}  // namespace zladmin::groups
