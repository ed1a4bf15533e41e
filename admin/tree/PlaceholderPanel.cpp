#include "admin/tree/PlaceholderPanel.h"

#include "admin/shell/mdlZLAdmin.h"
#include "shared/widgets/ZlTwips.h"

namespace zladmin::tree {

PlaceholderPanel::PlaceholderPanel(const QString& formName, QWidget* parent) : ZlForm(formName, parent)
{
    resize(ZlTwips::Size(5400, 2400));
    lblPlaceholder.setParent(this);
    lblPlaceholder.setObjectName(QStringLiteral("lblPlaceholder"));
    lblPlaceholder.setAlignment(Qt::AlignCenter);
    lblPlaceholder.setWordWrap(true);
    // Needs the resize above: the label takes the panel's size less 20, a margin of 10 pixels on
    // each side.
    lblPlaceholder.setGeometry(10, 10, width() - 20, height() - 20);
}

void PlaceholderPanel::Load()
{
    // PathHead names the node the dispatch stopped at.
    lblPlaceholder.setText(QStringLiteral("\"%1\" for %2 is not available in this version.")
                               .arg(objectName(), mdlZLAdmin::PathHead));
    mdlZLAdmin::center_on_form(this);
}

}  // namespace zladmin::tree
