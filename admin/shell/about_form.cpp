#include "admin/shell/about_form.h"

#include "admin/shell/mdlZLAdmin.h"
#include "shared/widgets/ZlTwips.h"

namespace zladmin {

about_form::about_form(QWidget* parent) : ZlForm(QStringLiteral("about_form"), parent)
{
    resize(ZlTwips::Size(5400, 2400));
    for (QLabel* label : {&lblTitle, &lblVersion, &lblDatabase}) {
        label->setParent(this);
        label->setAlignment(Qt::AlignCenter);
    }
    lblTitle.setObjectName(QStringLiteral("lblTitle"));
    lblVersion.setObjectName(QStringLiteral("lblVersion"));
    lblDatabase.setObjectName(QStringLiteral("lblDatabase"));
    QFont big = lblTitle.font();
    big.setPointSize(18);
    big.setBold(true);
    lblTitle.setFont(big);
    lblTitle.setGeometry(0, 10, width(), 40);
    lblVersion.setGeometry(0, 60, width(), 24);
    lblDatabase.setGeometry(0, 100, width(), 24);
}

void about_form::Load()
{
    lblTitle.setText(QStringLiteral("Zephlink"));
    lblVersion.setText(QStringLiteral("ZL Admin, database version 10.00"));
    lblDatabase.setText(mdlZLAdmin::UsingSqlServer ? QStringLiteral("PostgreSQL server database")
                                                   : ctx().DB_Dir + QStringLiteral("zephlink.mdb"));
    mdlZLAdmin::center_on_form(this);
}

}  // namespace zladmin
