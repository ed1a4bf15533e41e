// The static nodes of the settings tree as one table in tree order: key,
// text, parent key, picture, rights mask, archive gate and an extra gate.
// AddStaticNodes walks it under the login's rights and the program's state;
// the gates nest, so a node's parent is always there when it is added. A key
// collision is a fault of the table and throws the tree's ZlError 35602.
#pragma once

#include <QString>
#include <QVector>

class ZlTree;

namespace zladmin::tree {

// A gate beyond rights and archive mode.
enum class ExtraGate {
    None,
    ServiceProgram,  // the program folder holds the service program zephlink
    JetDatabase,     // the embedded database is in use, not the server
};

struct StaticNode {
    QString key;
    QString text;
    QString parent;   // "" for the root
    int image = 0;
    qint32 mask = 0;  // 0: shown for every login
    bool archiveToo = false;
    ExtraGate extra = ExtraGate::None;
    qint32 alsoMask = 0;  // a second rights test that must pass as well; 0: none
};

// What the gates look at besides the rights (mdlZLAdmin::HasRight).
struct TreeState {
    bool archiveMode = false;
    bool serviceProgram = true;
    bool sqlServer = false;
};

// The table, root first and Help last, in the order the nodes are added.
const QVector<StaticNode>& StaticNodes();
// The state of the running program: ArchiveMode, zephlink in Prog_Dir,
// SqlServerMode.
TreeState CurrentTreeState();
bool NodeShown(const StaticNode& node, const TreeState& state);
// Adds every node whose gates pass: its key under its parent, then its text,
// then its picture.
void AddStaticNodes(ZlTree& tree, const TreeState& state);

// The object branches' head keys, filled from the database.
inline const QString CarriersKey = QStringLiteral("carriers");
inline const QString RecipientsKey = QStringLiteral("recipients");
inline const QString GroupsKey = QStringLiteral("groups");
inline const QString DisplayGroupsKey = QStringLiteral("display_groups");
inline const QString RootKey = QStringLiteral("zlroot");

}  // namespace zladmin::tree
