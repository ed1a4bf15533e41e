/*
 * Builds sixteen connector boxes in two columns of eight and fills them from one query over
 * dialers. The num of a row picks its box, so the rows may come in any order.
 */
#include "admin/status/global_status.h"

#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/status/StatusPages.h"
#include "shared/db/RecordSet.h"
#include "shared/widgets/ZlTwips.h"

namespace zladmin {

global_status::global_status(QWidget* parent)
    : StatusPage(QStringLiteral("global_status"), QStringLiteral("Connector Status"), parent)
{
    resize(ZlTwips::Size(6000, 3900));
    for (int i = 0; i < 16; ++i) {
        dialer[i] = new QLineEdit(this);  // owned by the page
        const QByteArray name = "dialer" + QByteArray::number(i);
        // Names count from 0 and labels from 1: index 9 is dialer9, labelled Connector10, in row 1
        // of the right-hand pair.
        AddBox(*dialer[i], name.constData(), QStringLiteral("Connector%1").arg(i + 1), i % 8, i / 8);
    }
    AddRefresh(refresh, "refresh", 8, 2);
    connect(&refresh, &QPushButton::clicked, this, &global_status::RefreshStatus);
}

void global_status::RefreshStatus()
{
    ResetErrorCounters();
    auto rs = Read(QStringLiteral("SELECT \"num\", \"state\" FROM \"dialers\""), "global_status RefreshStatus");
    for (; !rs->Eof(); rs->MoveNext()) {
        // A num without a numeric reading becomes 0, which the range test below drops.
        const qint32 num = rs->Fields(0).toCLng().value_or(0);
        if (num >= 1 && num <= 16)
            ShowState(*dialer[num - 1], rs->Fields(1));
    }
}

}  // namespace zladmin
