// The tree form: the borderless child of the main window at its left edge
// that holds the settings tree `tree`. This unit gives its start (audit
// "Started", the default panel about_form, the fill timer) and its end (audit
// "Stopped", the panel unloaded, the database closed), UnloadLastForm, and
// the panel switch ShowPanel through which every page is opened. The tree's
// nodes and their dispatch are built on it elsewhere.
#pragma once

#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlTree.h"

#include <QTimer>

#include <functional>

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

class treeform : public ZlForm {
    Q_OBJECT
public:
    explicit treeform(tadmin* main);

    // Form_Load: steps that stand before the tree's own nodes and after them.
    void Load() override;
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
    // way, so no queued key reaches the tree meanwhile).
    ZlForm* ShowPanel(const PanelFactory& make, const QString& name, const QString& entryHead,
                      const std::function<void()>& afterUnload = {}, bool disableForm = false);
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
    QTimer fill_tree;

signals:
    // The fill timer's tick; the object branches are filled by whoever
    // listens (the settings tree).
    void fillTick();

protected:
    void Form_Unload(int& Cancel) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void fill_tree_Timer();

private:
    tadmin* main_;
};

}  // namespace zladmin
