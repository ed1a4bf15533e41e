/*
 * Adds a sender box to the serial line page it is derived from. The base class gets the setting
 * names, the service name and the log texts through its constructor; Load and ExtraValues then
 * carry the sender to and from vedezo_sender beside the base's own values.
 */
#include "admin/interfaces/edit_vedezo.h"

#include "shared/db/RecordSet.h"
#include "shared/widgets/ZlTwips.h"

namespace zladmin {

edit_vedezo::edit_vedezo(QWidget* parent)
    : SerialLinePage(QStringLiteral("edit_vedezo"), parent, QString(),
                     {QStringLiteral("vedezo"), QStringLiteral("vedezo_modem_settings"), QStringLiteral("vedezo_run"),
                      QStringLiteral("tap_service"), QStringLiteral("VedEzo/Settings"),
                      QStringLiteral("Disable For Everyone"), "edit_vedezo load", "edit_vedezo apply"},
                     fvedezo_check)
{
    setWindowTitle(QStringLiteral("Edit VedEzo"));
    resize(ZlTwips::Size(4800, 4200));
    fvedezo_check.setObjectName(QStringLiteral("fvedezo_check"));
    addLineRows();
    fSender.setObjectName(QStringLiteral("fSender"));
    WatchField(&fSender);
    CutOnLeave(&fSender, 40);
    addInitRow();
    addRow(lblSender, "Sender", fSender);
    placeApply();
}

void edit_vedezo::Load()
{
    // The extra setting comes after the four line columns, 0 to 3, so the sender is read from
    // column 4.
    auto rs = LoadLine({QStringLiteral("vedezo_sender")}, false);
    fSender.setText(FieldText(*rs, 4));
    MarkClean();
}

QList<QPair<QString, VbValue>> edit_vedezo::ExtraValues() const
{
    // The text is passed on as it stands; the 40-character cut happens when the box is left.
    return {{QStringLiteral("vedezo_sender"), VbValue(fSender.text())}};
}

}  // namespace zladmin
