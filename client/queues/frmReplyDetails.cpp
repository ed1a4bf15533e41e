#include "client/queues/frmReplyDetails.h"

#include "client/core/QCNet.h"
#include "client/queues/frmReplies.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>
#include <QHBoxLayout>

namespace zlc {

frmReplyDetails::frmReplyDetails(frmReplies& replies) : ZlDialog(QStringLiteral("frmReplyDetails")), replies_(replies)
{
    setWindowTitle(QStringLiteral("Reply Message Details"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    lblSender.setText(QStringLiteral("Sender"));
    lblReceived.setText(QStringLiteral("Received"));
    lblMessage.setText(QStringLiteral("Message"));
    for (auto [box, name] : {std::pair{&txtSender, "txtSender"}, {&txtReceived, "txtReceived"}}) {
        box->setObjectName(QLatin1String(name));
        box->setReadOnly(true);
    }
    txtMessage.setObjectName(QStringLiteral("txtMessage"));
    txtMessage.setReadOnly(true);
    txtMessage.setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* grid = new QGridLayout(this);  // owned by the dialog
    grid->addWidget(&lblSender, 0, 0);
    grid->addWidget(&txtSender, 0, 1);
    grid->addWidget(&lblReceived, 1, 0);
    grid->addWidget(&txtReceived, 1, 1);
    grid->addWidget(&lblMessage, 2, 0, Qt::AlignTop);
    grid->addWidget(&txtMessage, 2, 1);
    auto* row = new QHBoxLayout;  // owned by grid
    for (auto [button, name, caption] :
         {std::tuple{&btnResolved, "btnResolved", "Resolved"}, {&btnReply, "btnReply", "Reply"},
          {&btnMove, "btnMove", "Move"}, {&btnCopy, "btnCopy", "Copy"}, {&btnClose, "btnClose", "Close"}}) {
        button->setObjectName(QLatin1String(name));
        button->setText(QLatin1String(caption));
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    grid->addLayout(row, 3, 0, 1, 2);
    resize(ZlTwips::ToPixels(6720), ZlTwips::ToPixelsY(3300));
    connect(&btnResolved, &QPushButton::clicked, this, [this] { RunOnReplies(replies_.btnResolved); });
    connect(&btnReply, &QPushButton::clicked, this, [this] { RunOnReplies(replies_.btnReply); });
    connect(&btnMove, &QPushButton::clicked, this, [this] { RunOnReplies(replies_.btnMove); });
    connect(&btnCopy, &QPushButton::clicked, this, [this] { RunOnReplies(replies_.btnCopy); });
    connect(&btnClose, &QPushButton::clicked, this, [this] { Unload(QDialog::Accepted); });
}

bool frmReplyDetails::LoadReply(int row)
{
    setWindowIcon(replies_.windowIcon());
    mdlZLCommon::center_on_form(this, &replies_);
    txtSender.setText(replies_.lstMessages.Cell(row, 1));
    txtReceived.setText(replies_.lstMessages.Cell(row, 2));
    QCNet::OpenDatabase();
    auto rs = QCNet::Db->OpenRecordset(
        QStringLiteral("SELECT \"message\" FROM \"messages\" WHERE (\"message_id\" = ?) LIMIT 1"), 8, true, true, -1,
        {replies_.lstMessages.Cell(row, 0).trimmed().toLongLong()});
    if (rs->Eof())
        return false;
    txtMessage.setPlainText(mdlZLCommon::UnescapeText(mdlDatabase::NzText(rs->Fields(QStringLiteral("message")))));
    return true;
}

void frmReplyDetails::RunOnReplies(QPushButton& button)
{
    hide();
    // The replies window is disabled while this one is open; its button
    // runs as a click would.
    replies_.setEnabled(true);
    button.click();
    Unload(QDialog::Accepted);
}

}  // namespace zlc
