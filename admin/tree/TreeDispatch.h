// What a released mouse button or an Enter on the settings tree does: tree_MouseUp and
// tree_KeyDown take their own first steps (hit test; key code and Shift) and hand the selected
// node to one walk over the dispatch table, which opens the row's page, runs its command or shows
// its popup. A release that ends a click on a node's open or close mark acts on the node the
// click opened or closed, which the tree selected; it runs nothing when the selection stayed
// elsewhere.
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

    // Whether the view opens or closes the node whose mark lies at `at`
    // when the button is released there (some styles do, after the filter).
    bool TogglesOnRelease(const QPoint& at) const;
    // The release's dispatch, unless the click opened or closed a node and
    // left the selection on another one.
    void EndClick(int Button, int Shift, const QPoint& at);

    treeform& form_;
    TreeMenus& menus_;  // the tree form's
    bool pressed_ = false;
    QString toggledKey_;  // the node the press opened or closed; null when none
};

}  // namespace zladmin::tree
