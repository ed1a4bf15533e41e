/*
 * Builds the dialog for the group and display-group lists and keeps its selection list in step
 * with the options. ShowList does the main work: it runs on Load and on each click of the list-by
 * buttons or Full Names, and takes the entries from the users table or from the tree of the main
 * window. The global ReportCode decides between groups and display groups, so it must be set
 * before Load. When the report runs, Snapshot adds this dialog's options to those the base class
 * collects.
 */
#include "admin/reports/frmGroupList.h"

#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>

namespace zladmin {

frmGroupList::frmGroupList(QWidget* parent) : ReportDialog(QStringLiteral("frmGroupList"), parent)
{
    setWindowTitle(QStringLiteral("Group Reports"));
    resize(ZlTwips::Size(3150, 5640));
    // The controls are data members, not heap objects. They are destroyed before the base widget
    // and leave its child list by themselves, so the parent does not delete them.
    for (QWidget* w : {static_cast<QWidget*>(&Frame2), static_cast<QWidget*>(&Line2),
                       static_cast<QWidget*>(&optGroup), static_cast<QWidget*>(&optRecipient),
                       static_cast<QWidget*>(&Line4), static_cast<QWidget*>(&chkZero),
                       static_cast<QWidget*>(&chkFullNames), static_cast<QWidget*>(&Line1)})
        w->setParent(this);
    // Frame2 must stay declared before these two buttons in the header. Members are destroyed in
    // reverse order, so the buttons are gone before their parent; the other way round the frame
    // would delete objects that were never allocated with new.
    optSummary.setParent(&Frame2);
    optDetail.setParent(&Frame2);
    lblRecipient.setText(QStringLiteral("Group(s)"));
    const struct {
        QAbstractButton* b;
        const char* name;
        const char* text;
    } buttons[] = {{&optSummary, "optSummary", "Summary"},       {&optDetail, "optDetail", "Details"},
                   {&optGroup, "optGroup", "List by Group"},     {&optRecipient, "optRecipient", "List by Recipient"},
                   {&chkZero, "chkZero", "Show Empty"},          {&chkFullNames, "chkFullNames", "Full Names"}};
    for (const auto& b : buttons) {
        b.b->setObjectName(QLatin1String(b.name));
        b.b->setText(QLatin1String(b.text));
    }
    // Each pair has a group of its own, so a choice in one pair leaves the other as it is.
    formOptions.addButton(&optSummary);
    formOptions.addButton(&optDetail);
    listOptions.addButton(&optGroup);
    listOptions.addButton(&optRecipient);
    optSummary.setChecked(true);
    optGroup.setChecked(true);
    Frame2.setObjectName(QStringLiteral("Frame2"));
    for (QFrame* line : {&Line1, &Line2})
        line->setFrameShape(QFrame::HLine);
    Line4.setFrameShape(QFrame::VLine);
    Line1.setObjectName(QStringLiteral("Line1"));
    Line2.setObjectName(QStringLiteral("Line2"));
    Line4.setObjectName(QStringLiteral("Line4"));
    PlaceTwips(lblRecipient, 840, 0, 1455, 255);
    PlaceTwips(lstRecipients, 120, 240, 2895, 2175);
    PlaceTwips(Frame2, 0, 2400, 3135, 440);
    PlaceTwips(optSummary, 360, 120, 1095 + 300, 195 + 60);
    PlaceTwips(optDetail, 1800, 120, 855 + 300, 195 + 60);
    PlaceTwips(Line2, 0, 2870, 3120, 20);
    PlaceTwips(optGroup, 0, 3000, 1455 + 300, 255);
    PlaceTwips(optRecipient, 0, 3240, 1575 + 300, 255);
    PlaceTwips(Line4, 1670, 3000, 20, 480);
    PlaceTwips(chkZero, 1800, 3000, 1215 + 200, 255);
    PlaceTwips(chkFullNames, 1800, 3240, 1215 + 200, 255);
    PlaceTwips(Line1, 0, 3590, 3120, 20);
    PlaceOutputFrame(3720);
    PlaceTwips(btnPrint, 1080, 5160, 975, 375);
    // clicked is emitted for the user's clicks but not by setChecked, so the defaults set above do
    // not fill the list; Load does that first.
    connect(&optGroup, &QRadioButton::clicked, this, &frmGroupList::ShowList);
    connect(&optRecipient, &QRadioButton::clicked, this, &frmGroupList::ShowList);
    connect(&chkFullNames, &QCheckBox::clicked, this, &frmGroupList::ShowList);
}

void frmGroupList::Load()
{
    ctx().ErrorCount = ctx().ErrorStage = 0;
    mdlZLAdmin::center_on_form(this);
    ShowList();
}

void frmGroupList::ShowList()
{
    ctx().ErrorCount = ctx().ErrorStage = 0;
    // Any code other than 81 is treated as the display-group list.
    const bool groupList = mdlZLAdmin::ReportCode == 81;
    const bool byGroup = optGroup.isChecked();
    lblRecipient.setText(!byGroup ? QStringLiteral("Recipient(s)")
                         : groupList ? QStringLiteral("Group(s)")
                                     : QStringLiteral("Display Group(s)"));
    QStringList items;
    // Full names are read from the database, keys are taken from the tree that is already loaded.
    // A recipient is a row that is not a group; a group must not be a display group as well; for a
    // display group its own flag is enough.
    if (chkFullNames.isChecked()) {
        QString where;
        if (!byGroup)
            where = QStringLiteral("\"group\" =") + mdlDatabase::SqlFalse();
        else if (groupList)
            where = QStringLiteral("\"group\" =") + mdlDatabase::SqlTrue() + QStringLiteral("AND \"display_group\" =") +
                    mdlDatabase::SqlFalse();
        else
            where = QStringLiteral("\"display_group\" =") + mdlDatabase::SqlTrue();
        Guarded(Procedure("ShowList").constData(), [&] {
            // Emptied inside the guarded block, so a repeated run does not add the names a second
            // time.
            items.clear();
            auto rs = mdlZLAdmin::AdminDb->OpenRecordset(QStringLiteral("SELECT \"full_name\" FROM \"users\" WHERE ") +
                                                         where);
            QCoreApplication::processEvents();
            for (; !rs->Eof(); rs->MoveNext())
                items << rs->Fields(QStringLiteral("full_name")).toText();
        });
    } else if (auto* main = MainWindow(); main && main->tree()) {
        // Without a main window or its tree this branch is not entered, and the list is filled
        // with no entries.
        treeform* tree = main->tree();
        items = ChildTexts(!byGroup ? tree->RecipientsNode : groupList ? tree->GroupsNode : tree->DisplayGroupsNode);
    }
    FillList(items);
}

QString frmGroupList::ScopeRefusal() const
{
    // An empty text means that the report may run; any other text is the reason to refuse it.
    if (lstRecipients.SelCount() >= 1)
        return QString();
    return optGroup.isChecked() ? QStringLiteral("No groups were selected")
                                : QStringLiteral("No recipients were selected");
}

reports::ReportRequest frmGroupList::Snapshot() const
{
    // The base class fills the shared part first, then the fields that belong to this dialog are
    // set on the copy.
    reports::ReportRequest r = ReportDialog::Snapshot();
    r.summary = optSummary.isChecked();
    r.fullNames = chkFullNames.isChecked();
    r.byGroup = optGroup.isChecked();
    r.showEmpty = chkZero.isChecked();
    return r;
}

}  // namespace zladmin
