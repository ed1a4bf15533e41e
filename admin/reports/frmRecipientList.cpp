#include "admin/reports/frmRecipientList.h"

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

namespace {

treeform* Tree() { return MainWindow() ? MainWindow()->tree() : nullptr; }

}  // namespace

frmRecipientList::frmRecipientList(QWidget* parent) : ReportDialog(QStringLiteral("frmRecipientList"), parent)
{
    resize(ZlTwips::Size(3150, 5040));
    for (QWidget* w : {static_cast<QWidget*>(&optSummary), static_cast<QWidget*>(&optDetail),
                       static_cast<QWidget*>(&Line2), static_cast<QWidget*>(&chkFullNames)})
        w->setParent(this);
    Line1.setParent(&Frame1);
    lblRecipient.setText(QStringLiteral("Recipient(s)"));
    optSummary.setObjectName(QStringLiteral("optSummary"));
    optSummary.setText(QStringLiteral("Summary"));
    optSummary.setChecked(true);
    formOptions.addButton(&optSummary);
    formOptions.addButton(&optDetail);
    optDetail.setObjectName(QStringLiteral("optDetail"));
    optDetail.setText(QStringLiteral("Details"));
    chkFullNames.setObjectName(QStringLiteral("chkFullNames"));
    chkFullNames.setText(QStringLiteral("Full Names"));
    Line1.setObjectName(QStringLiteral("Line1"));
    Line1.setFrameShape(QFrame::VLine);
    Line2.setObjectName(QStringLiteral("Line2"));
    Line2.setFrameShape(QFrame::HLine);
    PlaceTwips(lblRecipient, 960, 0, 1215, 255);
    PlaceTwips(lstRecipients, 120, 240, 2895, 2175);
    PlaceTwips(optSummary, 360, 2520, 1095 + 300, 195 + 60);
    PlaceTwips(optDetail, 1920, 2520, 855 + 300, 195 + 60);
    PlaceTwips(Line2, 0, 2870, 3120, 20);
    PlaceOutputFrame(3000);
    PlaceTwips(Line1, 1670, 0, 20, 480);
    PlaceTwips(chkFullNames, 1920, 3120, 1095 + 200, 255);
    PlaceTwips(btnPrint, 1080, 4560, 975, 375);
    chkFullNames.raise();
    connect(&chkFullNames, &QCheckBox::clicked, this, &frmRecipientList::chkFullNames_Click);
}

void frmRecipientList::Load()
{
    ctx().ErrorCount = ctx().ErrorStage = 0;
    mdlZLAdmin::center_on_form(this);
    if (mdlZLAdmin::ReportCode == 41)
        ShowList();
    else
        ShowCarriers();
}

void frmRecipientList::ShowList()
{
    ctx().ErrorCount = ctx().ErrorStage = 0;
    QStringList items;
    if (chkFullNames.isChecked()) {
        Guarded(Procedure("ShowList").constData(), [&] {
            items.clear();
            auto rs = mdlZLAdmin::AdminDb->OpenRecordset(QStringLiteral("SELECT \"full_name\" FROM \"users\" WHERE "
                                                                        "\"group\" =") + mdlDatabase::SqlFalse());
            QCoreApplication::processEvents();
            for (; !rs->Eof(); rs->MoveNext())
                items << rs->Fields(QStringLiteral("full_name")).toText();
        });
    } else if (treeform* tree = Tree()) {
        items = ChildTexts(tree->RecipientsNode);
    }
    FillList(items);
}

void frmRecipientList::ShowCarriers()
{
    lblRecipient.setText(QStringLiteral("  Carrier(s)"));
    Line1.hide();
    chkFullNames.setText(QStringLiteral("Recipients"));
    chkFullNames.show();
    treeform* tree = Tree();
    FillList(tree ? ChildTexts(tree->CarriersNode) : QStringList());
}

void frmRecipientList::chkFullNames_Click()
{
    if (mdlZLAdmin::ReportCode == 41)
        ShowList();
    else
        ShowCarriers();
}

reports::ReportRequest frmRecipientList::Snapshot() const
{
    reports::ReportRequest r = ReportDialog::Snapshot();
    r.summary = optSummary.isChecked();
    r.fullNames = chkFullNames.isChecked();
    return r;
}

}  // namespace zladmin
