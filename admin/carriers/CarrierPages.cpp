#include "admin/carriers/CarrierPages.h"

#include "admin/carriers/add_carrier.h"
#include "admin/carriers/edit_carrier.h"
#include "admin/shell/treeform.h"

namespace zladmin::carriers {

namespace {

template <class Page>
void RegisterOnce(const QString& name)
{
    if (!PanelKnown(name))
        RegisterPanel(name, [](QWidget* parent) -> ZlForm* { return new Page(parent); });
}

}  // namespace

void RegisterCarrierPages()
{
    RegisterOnce<add_carrier>(QStringLiteral("add_carrier"));
    RegisterOnce<edit_carrier>(QStringLiteral("edit_carrier"));
}

}  // namespace zladmin::carriers
