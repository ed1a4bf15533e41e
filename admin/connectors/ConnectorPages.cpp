#include "admin/connectors/ConnectorPages.h"

#include "admin/connectors/edit_dialer.h"
#include "admin/connectors/edit_global.h"
#include "admin/connectors/frmConnector2Way.h"
#include "admin/shell/treeform.h"
#include "shared/text/VbValue.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

#include <algorithm>

namespace zladmin {

qint32 ConnectorNumber(const QString& nodeText) { return static_cast<qint32>(Val(nodeText.mid(9))); }

QStringList ChildTexts(const QTreeWidgetItem* node)
{
    QStringList texts;
    if (!node)
        return texts;
    for (int i = 0; i < node->childCount(); ++i)
        texts << node->child(i)->text(0);
    return texts;
}

void AddSorted(QComboBox& box, const QStringList& texts)
{
    QStringList all;
    for (int i = 0; i < box.count(); ++i)
        all << box.itemText(i);
    all << texts;
    std::stable_sort(all.begin(), all.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    const QSignalBlocker quiet(&box);
    const QString shown = box.currentText();
    box.clear();
    box.addItems(all);
    if (box.isEditable())
        box.setEditText(shown);
}

void RegisterConnectorPages()
{
    RegisterPanelOnce<edit_dialer>(QStringLiteral("edit_dialer"));
    RegisterPanelOnce<edit_global>(QStringLiteral("edit_global"));
    RegisterPanelOnce<frmConnector2Way>(QStringLiteral("frmConnector2Way"));
}

}  // namespace zladmin
