// The main window of the administration program: a frame whose client area
// holds the tree form on the left (35 % of the width) and one panel right of
// it, placed by hand (no layout). It opens at the place saved for this user,
// keeps to a minimum of 9000 x 6600 twips, re-centres the panel on every
// resize, and its close saves the place, unloads every other form and ends
// the program. Like the client area of a window holding child windows, it
// scrolls when a panel reaches past it. Failing steps go to the error
// reporter and run again.
#pragma once

#include "admin/shell/treeform.h"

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

    // Outer measures in twips, as the frame was laid out.
    qint32 TwipsWidth() const;
    qint32 TwipsHeight() const;
    qint32 TwipsTop() const;
    qint32 TwipsLeft() const;
    void setTwipsSize(qint32 width, qint32 height);
    void setTwipsPlace(qint32 top, qint32 left);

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
    bool resizing_ = false;
};

// The program's main window; nullptr before it is made.
tadmin* MainWindow();

}  // namespace zladmin
