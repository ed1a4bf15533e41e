// The one table of what the settings tree does with a node, read by the mouse
// and the keyboard dispatch alike: one row per node path below the root, in
// the order the walk tests them ("{object}" and "{connector}" stand for any
// text at their level), with its rule, its target, the globals it sets, its
// popup and the flags where the two triggers differ. FindRow walks a path to
// its row with parsepath; a path no row names gives nullptr.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace zladmin::tree {

enum class Rule {
    BranchHead,     // default panel on a new selection unless it is current
    Leaf,           // the row's panel on a new selection
    UnlessCurrent,  // default panel unless it is current, on every release
    Exchange,       // default panel unless current, then the procedure, every release
    Command,        // the old panel out (new selection), the panel, the command, LastNodePath cleared
    Report,         // the report panel: reloaded on a new selection, brought back otherwise
    PanelDialog,    // default panel, then the modal form, every release
    Audit,          // the modal form over the panel in place
    Program,        // a program of the program folder, on a new selection
    Help,           // the online help
};

// A step of an ancestor node that runs before the row's own.
enum class Pre { None, BranchHead, UnlessCurrent };

struct DispatchRow {
    QString path{};             // below the root, "\"-joined; "" is the root
    Rule rule = Rule::Leaf;
    QString panel{};            // the panel form shown
    QString modal{};            // the modal form (PanelDialog, Command, Audit)
    QString command{};          // the procedure (Exchange, Command) or program (Program)
    QString setHead{};          // PathHead before the same-node test: "{object}", "{connector}" or a text
    qint32 interfaceCode = 0; // set after the old panel unloaded
    qint32 parseField = 0;
    qint32 reportCode = 0;
    bool everyRelease = false;  // Audit: also on the node handled last
    bool carrierPage = false;   // right 9 tested before the page opens
    Pre pre = Pre::None;        // the parent's step first
    // The popup.
    QString menu{};
    qint32 mask = 0;            // right needed for the popup (0: none)
    QStringList show{};           // items made visible first
    QStringList hide{};           // items hidden first
    bool serverItems = false;   // "show" only when the program folder holds zephlink, else hidden
    QString refusal{};            // box "Insufficient Permission" when the right is missing
    bool pendingFirst = false;  // by mouse: pending events run before the rights test
    bool popupByMouseOnly = false;       // Help: Enter always opens the help
    bool keyCollapseWithoutRight = false;  // Carriers: Enter without the right closes the branch
};

// "{object}" or "{connector}": a component that stands for any text.
bool IsPlaceholder(const QString& component);

// The table in the order of the tests.
const QVector<DispatchRow>& DispatchRows();

// What the walk found: the row and the text its placeholder stood for.
struct WalkResult {
    const DispatchRow* row = nullptr;
    QString placeholder;
};

// Walks the node path with cut (parsepath, which leaves each head in
// PathHead) level by level, each level's texts in the table's order; the
// node's own row is recognised by its text coming back from the last cut.
WalkResult FindRow(const QString& nodePath, const std::function<QString(const QString&)>& cut);

}  // namespace zladmin::tree
