// The service's visible window in desktop mode: caption "Zephlink", the three
// buttons (admin, monitor, quit) and the tray menu ZLsystray. It only passes
// clicks and the minimize to its form; it is never made without widgets.
#pragma once

#include <QPushButton>
#include <QWidget>

class frmZephlink;
class QMenu;

class frmZephlinkWindow : public QWidget {
    Q_OBJECT
public:
    explicit frmZephlinkWindow(frmZephlink* form);
    void takeIcon();

    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QMenu* ZLsystray = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    frmZephlink* form_;
};
