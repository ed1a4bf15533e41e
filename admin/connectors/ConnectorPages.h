// What the connector, status and template pages share: the connector number
// of a node text ("Connector12" is 12), the texts of a branch node's
// children (carrier, recipient and group keys), a list of entries added in
// case-blind order as a sorted list keeps them, and the one call that makes
// the connector pages known to the tree. Nothing here fails.
#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QTreeWidgetItem;

namespace zladmin {

// The number after the first nine characters of "ConnectorN"; 0 when none.
qint32 ConnectorNumber(const QString& nodeText);
// The texts of the node's children in tree order; none for a null node.
QStringList ChildTexts(const QTreeWidgetItem* node);
// Adds the texts to what the box holds and keeps the whole list in
// case-blind order, as a sorted list box does.
void AddSorted(QComboBox& box, const QStringList& texts);

// edit_dialer, edit_global and frmConnector2Way as panels; names already
// registered (by a test) are left alone.
void RegisterConnectorPages();

}  // namespace zladmin
