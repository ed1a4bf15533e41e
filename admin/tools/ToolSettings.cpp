#include "admin/tools/ToolSettings.h"

#include "admin/shell/treeform.h"
#include "admin/tools/frmDnsLookup.h"
#include "admin/tools/frmFind.h"
#include "admin/tools/frmModemScan.h"
#include "admin/tools/frmPortScan.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/registry/mdlZLRegistry.h"

namespace zladmin {

QString TestEndpoint(const char* valueName)
{
    return mdlZLRegistry::QueryValueLM(mdlZLRegistry::ProductKey, QLatin1String(valueName)).trimmed();
}

void ResolverEndpoint(QString& host, quint16& port)
{
    host = TestEndpoint("Test_DNS_Resolver");
    port = 53;
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    bool ok = false;
    const uint p = host.mid(colon + 1).toUInt(&ok);
    if (ok && p >= 1 && p <= 65535)
        port = static_cast<quint16>(p);
    host.truncate(colon);
}

void RegisterToolForms()
{
    RegisterPanelOnce<frmModemScan>(QStringLiteral("frmModemScan"));
    RegisterPanelOnce<frmPortScan>(QStringLiteral("frmPortScan"));
    RegisterPanelOnce<frmDnsLookup>(QStringLiteral("frmDnsLookup"));
    tree::RegisterModeless(QStringLiteral("frmFind"), [](QWidget* owner, int) { OpenFindDialog(owner); });
}

}  // namespace zladmin
