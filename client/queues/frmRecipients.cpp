#include "client/queues/frmRecipients.h"

#include "client/core/QCNet.h"
#include "client/queues/frmReplies.h"
#include "client/send/send_form.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlTwips.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zlc {

frmRecipients::frmRecipients(frmReplies& replies) : ZlDialog(QStringLiteral("frmRecipients")), replies_(replies)
{
    setWindowTitle(QStringLiteral("Recipients"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    lstRecipients.setObjectName(QStringLiteral("lstRecipients"));
    lstRecipients.setColumns({QStringLiteral("Full Name"), QStringLiteral("Recipient")});
    btnApply.setObjectName(QStringLiteral("btnApply"));
    btnApply.setText(QStringLiteral("Apply"));
    btnClose.setObjectName(QStringLiteral("btnClose"));
    btnClose.setText(QStringLiteral("Close"));
    auto* box = new QVBoxLayout(this);  // owned by the dialog
    box->addWidget(&lstRecipients);
    auto* row = new QHBoxLayout;  // owned by box
    row->addWidget(&btnApply);
    row->addWidget(&btnClose);
    box->addLayout(row);
    resize(ZlTwips::ToPixels(4500), ZlTwips::ToPixelsY(4000));
    setDefaultButton(&btnApply);
    connect(&btnApply, &QPushButton::clicked, this, &frmRecipients::btnApply_Click);
    connect(&btnClose, &QPushButton::clicked, this, [this] { Unload(QDialog::Rejected); });
}

void frmRecipients::Load()
{
    setWindowIcon(replies_.windowIcon());
    mdlZLCommon::center_on_form(this, &replies_);
    const bool copy = replies_.action == QLatin1String("Copy");
    setWindowTitle(copy ? QStringLiteral("Send Copy To") : QStringLiteral("Move To"));
    lstRecipients.setMultiSelect(copy);
    lstRecipients.Clear();
    if (send_form* send = QCNet::SendForm) {
        QStringList rows;
        for (int i = 0; i < send->unpicked.ListCount(); ++i)
            rows << send->unpicked.RowText(i);
        for (int i = 0; i < send->picked.ListCount(); ++i)
            rows << send->picked.RowText(i);
        lstRecipients.AddItems(rows);
    }
    lstRecipients.setSortKeys({{0, ZlList::Compare::Text, false}});
    lstRecipients.Sort();
    lstRecipients.clearSelection();
}

void frmRecipients::btnApply_Click()
{
    for (int row : lstRecipients.SelectedRows())
        replies_.ActionList.Add(lstRecipients.Cell(row, 1), VbValue(false));
    Unload(QDialog::Accepted);
}

}  // namespace zlc
