// What a released mouse button or an Enter on the settings tree does: tree_MouseUp and
// tree_KeyDown take their own first steps (hit test; key code and Shift) and hand the selected
// node to one walk over the dispatch table, which opens the row's page, runs its command or shows
// its popup. A release that ends a click on a node's open or close mark only opens or closes.
// Failing steps go to the common error handler ("Procedure: treeform mouseup" /
// "treeform keydown") and run again; the help error on "Contents" only shows its box.
#pragma once

#include "admin/tree/DispatchTable.h"
#include "admin/tree/TreeMenus.h"

#include <QObject>
#include <QPoint>

namespace zladmin {
class treeform;
}

namespace zladmin::tree {

class TreeDispatch : public QObject {
    Q_OBJECT
public:
    // Joins the tree form: its tree's releases and Enter keys come here.
    explicit TreeDispatch(treeform& form);
    // The dispatch of a tree form; nullptr when it has none.
    static TreeDispatch* Of(const treeform& form);

    // Button 1 left, 2 right, 4 middle; Shift 1 Shift, 2 Ctrl, 4 Alt; x, y
    // in twips of the tree control.
    void tree_MouseUp(int Button, int Shift, int x, int y);
    void tree_KeyDown(int KeyCode, int Shift);

    TreeMenus& menus() { return menus_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Release {
        bool byMouse = true;
        bool newSelection = false;
        bool popupWanted = false;
        QPoint popupAt;
        QString entryHead;
        QString placeholder;
        const char* procedure = "";
    };

    void Dispatch(Release& release);
    void RunRow(const DispatchRow& row, Release& release);
    void RunPre(Pre pre, Release& release);
    void PanelStep(const DispatchRow& row, Release& release);
    void DefaultPanel(Release& release, bool onlyNew);
    void ReportStep(const DispatchRow& row, Release& release);
    void CommandStep(const DispatchRow& row, Release& release);
    void ModalStep(const QString& modal, Release& release);
    void ProgramStep(const DispatchRow& row, Release& release);
    void PopupStep(const DispatchRow& row, Release& release);
    bool CarrierPageAllowed(const DispatchRow& row, Release& release);
    void Open(const QString& panel, Release& release, const std::function<void()>& afterUnload = {});
    void OpenOrBringBack(const QString& panel, Release& release);
    // One unit of retry.
    void Step(Release& release, const std::function<void()>& step);

    // Whether a release ends a press that opened or closed a node: such a
    // release only opens or closes, it never runs a node again.
    bool ReleaseToggled(const QPoint& at) const;

    treeform& form_;
    TreeMenus& menus_;  // the tree form's
    bool pressed_ = false;
    bool toggledInPress_ = false;
};

}  // namespace zladmin::tree
