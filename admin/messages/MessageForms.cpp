#include "admin/messages/MessageForms.h"

#include "admin/messages/frmExportMessages.h"
#include "admin/messages/send_form.h"
#include "admin/shell/treeform.h"
#include "admin/tree/TreeRegistry.h"

namespace zladmin {

void RegisterMessageForms()
{
    RegisterPanelOnce<send_form>(QStringLiteral("send_form"));
    if (!tree::ModalKnown(QStringLiteral("frmExportMessages")))
        tree::RegisterModal(QStringLiteral("frmExportMessages"), [](QWidget* parent) -> QDialog* {
            auto* dialog = new frmExportMessages(parent);
            dialog->Load();
            return dialog;
        });
}

}  // namespace zladmin
