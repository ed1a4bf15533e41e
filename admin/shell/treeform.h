// The tree form: the borderless child at the main window's left edge with the
// settings tree `tree`, its popup menus and comdial. It offers the start (audit,
// archive imports, nodes, backup-age check, about_form, fill timer), Activate
// (the backup offer), the tree's own events (bold selection, tool tip, the
// object branches' rights on expanding, Ctrl+N, Ctrl+F), the end, UnloadLastForm
// and the panel switch ShowPanel; failures go to the common error handler.
#pragma once

#include "admin/tree/ObjectBranches.h"
#include "admin/tree/TreeMenus.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/widgets/ZlCommonDialog.h"
#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlTree.h"

#include <QTimer>

#include <functional>
#include <memory>

namespace zladmin::tree {
class ObjectFill;
}

namespace zladmin {

class tadmin;

// Makes a panel's form (not yet loaded) with the given parent.
using PanelFactory = std::function<ZlForm*(QWidget* parent)>;

// The panels the program knows by form name; the tree's dispatch and the
// tests open them through ShowPanel(name).
void RegisterPanel(const QString& name, PanelFactory make);
bool PanelKnown(const QString& name);
// The registered factory of a panel; empty when none.
PanelFactory FindPanel(const QString& name);
// Registers Page under name unless a page is registered there already (a
// test's own stand-in stays).
template <class Page>
void RegisterPanelOnce(const QString& name)
{
    if (!PanelKnown(name))
        RegisterPanel(name, [](QWidget* parent) -> ZlForm* { return new Page(parent); });
}
// Every registered panel's name, sorted (the walks over all pages).
QStringList PanelNames();

class treeform : public ZlForm {
    Q_OBJECT
public:
    explicit treeform(tadmin* main);
    ~treeform() override;

    // Form_Load: audit, archive imports (an archive-import run ends here),
    // the static nodes, the object branches' roots and queries, the root
    // expanded, the backup-age check, about_form, the fill timer on.
    void Load() override;
    // Form_Activate: once BackupDue is set, the registered backup offer with
    // BackupPeriodName; BackupDue is cleared whether or not one is registered.
    void Form_Activate();
    // The form's KeyDown, which sees the tree's keys first (key preview):
    // Ctrl+N opens new_popup, Ctrl+F the find dialog and sets KeyCode 0 so
    // that the key goes no further. Shift: 1 Shift, 2 Ctrl, 4 Alt.
    void Form_KeyDown(int& KeyCode, int Shift);
    // Unloads the open form named CurrentPanelName, from the last loaded to
    // the first; nothing when none is open.
    void UnloadLastForm();
    // The panel switch: hourglass, the old panel unloaded with PathHead as it
    // stood when the dispatch began (entryHead), CurrentPanelName := name, the
    // new form made, loaded and shown right of the tree, pointers back, focus
    // to the tree. The form's Load places it (center_on_form). afterUnload
    // runs right after the old panel is gone and before CurrentPanelName
    // changes (the selectors of shared pages are set there); disableForm
    // keeps the tree form disabled while the panels change (the keyboard's
    // way, so no queued key reaches the tree meanwhile). A command's road
    // shows no hourglass and leaves the focus in the new panel.
    ZlForm* ShowPanel(const PanelFactory& make, const QString& name, const QString& entryHead,
                      const std::function<void()>& afterUnload = {}, bool disableForm = false,
                      PanelRoad road = PanelRoad::Dispatch);
    ZlForm* ShowPanel(const QString& name);
    // The panel now shown, or nullptr.
    ZlForm* CurrentPanel() const;
    // Cuts the path at its first "\": PathHead := the part before it, the
    // part after it returned; a path without "\" is left whole in PathHead
    // and returned whole.
    QString parsepath(const QString& path);
    // The hit test of a release at (x, y) twips: true once the tree answered,
    // also over empty space; false only when the hit test failed.
    bool over_object(int x, int y);

    ZlTree tree;
    // Other units start() it to have the next branch refreshed.
    QTimer fill_tree;
    tree::TreeMenus menus;
    // The file choices of the tree form's procedures and of other forms.
    ZlCommonDialog comdial;

    // The object branches' roots; their children are the lists of carriers,
    // recipients, groups and display groups that other pages walk.
    QTreeWidgetItem* CarriersNode = nullptr;
    QTreeWidgetItem* RecipientsNode = nullptr;
    QTreeWidgetItem* GroupsNode = nullptr;
    QTreeWidgetItem* DisplayGroupsNode = nullptr;
    // The key of the node shown bold as the selection; "" none. Units that
    // select a node of their own clear its Bold first and store the new key.
    QString LastSelectedNode;
    // The pass the next tick of fill_tree runs: 0 full load, 1 carriers,
    // 2 recipients, 3 groups, 4 display groups; any other value none.
    int FillMode = 0;
    // The branch queries, made once by Load from the login as it then was.
    tree::BranchQuery CarriersQuery;
    tree::BranchQuery RecipientsQuery;
    tree::BranchQuery GroupsQuery;
    tree::BranchQuery DisplayGroupsQuery;

protected:
    void Form_Unload(int& Cancel) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void fill_tree_Timer();
    void tree_Click();
    void tree_KeyUp();
    void tree_MouseMove(Qt::MouseButtons button, Qt::KeyboardModifiers shift, int x, int y);
    void tree_Expand(const QString& key);
    // A collapse that hides the selected node selects the collapsed one, as
    // the platform's tree control does: nothing hidden stays the node that
    // a release or Enter acts on.
    void tree_Collapse(const QString& key);

private:
    void ImportArchives();
    void AddObjectBranches();
    void MarkSelection();

    tadmin* main_;
    std::unique_ptr<tree::ObjectFill> fill_;
    bool BackupDue = false;
    QString BackupPeriodName;
};

}  // namespace zladmin
