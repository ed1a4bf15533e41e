#include "client/core/frmGroupMembers.h"

#include "client/core/ClientWindowRegistry.h"
#include "client/core/QCNet.h"
#include "client/send/send_form.h"
#include "shared/db/RecordSet.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"
#include "shared/widgets/ZlTwipsControls.h"

namespace zlc {

frmGroupMembers::frmGroupMembers() : ZlDialog(QStringLiteral("frmGroupMembers"))
{
    setWindowTitle(QStringLiteral("Group Members"));
    ZlTwips::PlaceControls(*this, {
        {&lstMembers, "lstMembers", nullptr, 120, 120, 2415, 2955},
        {&close, "close", "Close", 840, 3240, 975, 375},
    });
    setFixedSize(ZlTwips::Size(2655, 3750));
    setDefaultButton(&close);
    connect(&close, &QPushButton::clicked, this, [this] { Unload(QDialog::Accepted); });
}

void frmGroupMembers::Load()
{
    if (QCNet::SendForm)
        mdlZLCommon::center_on_form(this, QCNet::SendForm);
    QCNet::OpenDatabase();
    const QString key = QCNet::InfoRecipientKey;
    auto rs = QCNet::Db->OpenRecordset(
        QStringLiteral("SELECT \"group\", \"full_name\" FROM \"users\" WHERE \"user\" = ? LIMIT 1"), 8, true, true, -1,
        {key});
    const bool group = !rs->Eof() && rs->Fields(QStringLiteral("group")).toCBool().value_or(false);
    const QString name = rs->Eof() ? QString() : rs->Fields(QStringLiteral("full_name")).toText();
    setWindowTitle(group ? name + QStringLiteral(" Members") : name + QStringLiteral("- Member of:"));
    // The names of the other side of each membership, unmarked.
    auto names = QCNet::Db->OpenRecordset(
        group ? QStringLiteral("SELECT u.\"full_name\" FROM \"groups\" AS g JOIN \"users\" AS u ON u.\"user\" = "
                               "g.\"user\" WHERE g.\"group\" = ?")
              : QStringLiteral("SELECT u.\"full_name\" FROM \"groups\" AS g JOIN \"users\" AS u ON u.\"user\" = "
                               "g.\"group\" WHERE g.\"user\" = ?"),
        8, true, true, -1, {key});
    for (; !names->Eof(); names->MoveNext())
        lstMembers.addItem(names->Fields(QStringLiteral("full_name")).toText());
    lstMembers.sortItems(Qt::AscendingOrder);
}

void frmGroupMembers::Register()
{
    QCNet::RegisterWindow(QStringLiteral("frmGroupMembers"), [] {
        frmGroupMembers members;
        members.Load();
        Prompt().RunModal(members);
    });
}

}  // namespace zlc
