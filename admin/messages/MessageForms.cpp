#include "admin/messages/MessageForms.h"

#include "admin/messages/eweb_form.h"
#include "admin/messages/frmCancelMessages.h"
#include "admin/messages/frmExportMessages.h"
#include "admin/messages/frmPend.h"
#include "admin/messages/requeue_form.h"
#include "admin/messages/send_form.h"
#include "admin/shell/treeform.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/widgets/ZlPrompt.h"

#include <QPointer>

#include <memory>

namespace zladmin {

void RegisterMessageForms()
{
    RegisterPanelOnce<send_form>(QStringLiteral("send_form"));
    RegisterPanelOnce<frmCancelMessages>(QStringLiteral("frmCancelMessages"));
    RegisterPanelOnce<requeue_form>(QStringLiteral("requeue_form"));
    RegisterPanelOnce<eweb_form>(QStringLiteral("eweb_form"));
    if (!tree::ModalKnown(QStringLiteral("frmExportMessages")))
        tree::RegisterModal(QStringLiteral("frmExportMessages"), [](QWidget* parent) -> QDialog* {
            auto* dialog = new frmExportMessages(parent);
            dialog->Load();
            return dialog;
        });
    // One list window at a time: shown again, it only comes to the front;
    // the kind just set applies at its next reload.
    if (!tree::ModelessKnown(QStringLiteral("frmPend")))
        tree::RegisterModeless(QStringLiteral("frmPend"),
                               [open = std::make_shared<QPointer<frmPend>>()](QWidget* owner, int) {
                                   if (*open && !(*open)->Unloaded()) {
                                       (*open)->raise();
                                       (*open)->activateWindow();
                                       return;
                                   }
                                   *open = new frmPend(owner);  // owned by its owner, deleted at its unload
                                   (*open)->Load();
                                   Prompt().ShowModeless(**open);
                               });
}

}  // namespace zladmin
