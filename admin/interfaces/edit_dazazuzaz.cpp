#include "admin/interfaces/edit_dazazuzaz.h"

#include "shared/db/RecordSet.h"
#include "shared/widgets/ZlTwips.h"

namespace zladmin {

edit_dazazuzaz::edit_dazazuzaz(QWidget* parent)
    : SerialLinePage(
          QStringLiteral("edit_dazazuzaz"), parent,
          QStringLiteral("Changes have been made to DazAzuzaz's settings. Do "
                         "you want your changes applied "
                         "before continuing?"),
          {QStringLiteral("dazazuzaz"), QStringLiteral("dazazuzaz_settings"), QStringLiteral("dazazuzaz_run"),
           QStringLiteral("serial_service"), QStringLiteral("DazAzuzaz/Settings"),
           QStringLiteral("Eisable For Everyone"), "edit_dazazuzaz load", "edit_dazazuzaz apply"},
          fdazazuzaz_check)
{
    setWindowTitle(QStringLiteral("Edit DazAzuzaz"));
    resize(ZlTwips::Size(4800, 4200));
    fdazazuzaz_check.setObjectName(QStringLiteral("fdazazuzaz_check"));
    addLineRows();
    lstBaud.setEditable(true);
    lstHandshaking.setObjectName(QStringLiteral("lstHandshaking"));
    lstHandshaking.addItems({QStringLiteral("XonXoff"), QStringLiteral("None"), QStringLiteral("RTS")});
    connect(&lstHandshaking, &ZlComboBox::Click, this, [this] { MarkChanged(); });
    addRow(lblHandshaking, "Handshaking", lstHandshaking);
    addInitRow();
    placeApply();
}

void edit_dazazuzaz::Load()
{
    auto rs = LoadLine({QStringLiteral("dazazuzaz_flow")}, true);
    const qint32 flow = FieldNumber(*rs, 4);
    lstHandshaking.setCurrentIndex(flow >= 1 && flow <= 3 ? flow - 1 : -1);
    MarkClean();
}

QList<QPair<QString, VbValue>> edit_dazazuzaz::ExtraValues() const
{
    return {{QStringLiteral("dazazuzaz_flow"), VbValue(qint32(lstHandshaking.currentIndex() + 1))}};
}

}  // namespace zladmin
