/*
 * Works out which templates row a tree node stands for. TemplateTargetOf cuts the node's path into
 * object and branch, and TemplateRowOf turns that pair into the row's type and name.
 * RegisterTemplateForms makes the editor and the copy dialog available by name.
 */
#include "admin/templates/TemplateTarget.h"

#include "admin/shell/treeform.h"
#include "admin/templates/frmCopyTemplate.h"
#include "admin/templates/frmTemplate.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/widgets/ZlPrompt.h"

#include <QHash>

namespace zladmin {

using mdlZLCommon::TextAfter;
using mdlZLCommon::TextBefore;

TemplateTarget TemplateTargetOf(const QString& nodePath)
{
    const QString bs = QStringLiteral("\\");
    TemplateTarget t;
    // Zephlink\Carriers\c1\Template gives the object path Zephlink\Carriers\c1 and object c1, then
    // the branch path Zephlink\Carriers and branch Carriers. For Zephlink\Template no backslash is
    // left after the first cut, so the fallback argument passes the whole text on: object and
    // branch are both Zephlink, which selects the global template.
    const QString objectPath = TextBefore(nodePath, bs, nodePath, true);
    t.object = TextAfter(objectPath, bs, objectPath, true);
    const QString branchPath = TextBefore(objectPath, bs, objectPath, true);
    t.branch = TextAfter(branchPath, bs, branchPath, true);
    TemplateRowOf(t.branch, t.object, t.type, t.name);
    return t;
}

void TemplateRowOf(const QString& branch, const QString& object, qint32& type, QString& name)
{
    using namespace mdlDatabase;
    static const QHash<QString, QString> interfaces = {
        {QStringLiteral("RizEdavi"), QStringLiteral("rizedavi")}, {QStringLiteral("RovErid"), QStringLiteral("roverid")},
        {QStringLiteral("DazAzuzaz"), QStringLiteral("dazazuzaz")}, {QStringLiteral("VedEzo"), QStringLiteral("vedezo")},
        {QStringLiteral("ZovEra"), QStringLiteral("zovera")},     {QStringLiteral("GUI Client"), QStringLiteral("gui")},
    };
    // Both results are set first because the branches below build on them: an unknown branch keeps
    // both, and an interface that is not in the table keeps this name.
    name = QString(QLatin1String(""));
    type = TemplateGlobal;
    if (branch == QLatin1String("Zephlink")) {
        name = QStringLiteral("global");
    } else if (branch == QLatin1String("Interfaces")) {
        type = TemplateInterface;
        name = interfaces.value(object, name);
    } else if (branch == QLatin1String("Connectors")) {
        type = TemplateConnector;
        // The row's name is what follows the word: Connector3 gives 3.
        name = TextAfter(object, QStringLiteral("Connector"), name);
    } else if (branch == QLatin1String("Carriers")) {
        type = TemplateCarrier;
        name = object;
    } else if (branch == QLatin1String("Recipients")) {
        type = TemplateRecipient;
        name = object;
    }
}

QString TemplateAuditObject(const QString& branch, const QString& object)
{
    return QStringLiteral("Template:") + branch + QLatin1Char('-') + object;
}

void RegisterTemplateForms()
{
    RegisterPanelOnce<frmTemplate>(QStringLiteral("frmTemplate"));
    tree::RegisterModeless(QStringLiteral("frmCopyTemplate"), [](QWidget* owner, int copyFrom) {
        frmCopyTemplate dialog(owner);
        // CopyFrom has to be set before Load, which chooses the window title by it.
        dialog.CopyFrom = copyFrom != 0;
        dialog.Load();
        Prompt().RunModal(dialog);
    });
}

}  // namespace zladmin
