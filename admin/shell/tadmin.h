// The administration program's main window: a client area with the tree form on the left (35 %)
// and one panel beside it, placed by hand. It opens where this user left it, keeps to at least
// 9000 x 6600 twips, re-centres the panel on resize and scrolls when a panel reaches past it; its
// close saves the place, unloads every other form and ends the program. Failing steps go to the
// error reporter and run again.
#pragma once

#include "admin/shell/treeform.h"
#include "shared/widgets/ZlWindowPlace.h"

#include <QMainWindow>
#include <QPointer>

class QScrollArea;

namespace zladmin {

class tadmin : public QMainWindow {
    Q_OBJECT
public:
    tadmin();
    ~tadmin() override;

    // Form_Load: the saved place (or the centred default) and the caption.
    void Load();
    // The resize rule (also run when the rule itself changes the size).
    void Form_Resize();
    // The client area, the parent of the tree form and the panels.
    QWidget* client() const { return client_; }
    treeform* tree() const { return tree_; }
    void setTree(treeform* tree) { tree_ = tree; }

    // Outer measures in twips, as the frame was laid out: as read from the
    // registry while the window has not moved or changed size, and never
    // below the least size the resize rule holds.
    qint32 TwipsWidth() const;
    qint32 TwipsHeight() const;
    qint32 TwipsTop() const;
    qint32 TwipsLeft() const;
    void setTwipsSize(qint32 width, qint32 height);
    void setTwipsPlace(qint32 top, qint32 left);
    // The least outer size the resize rule holds, in twips.
    static constexpr qint32 kLeastWidth = 9000;
    static constexpr qint32 kLeastHeight = 6600;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The client grows to hold every shown child and the area's view.
    void FitClient();

    QScrollArea* area_ = nullptr;
    QWidget* client_ = nullptr;
    QPointer<treeform> tree_;
    ZlTwipsPlace place_;
    bool resizing_ = false;
};

// The program's main window; nullptr before it is made.
tadmin* MainWindow();

}  // namespace zladmin
