// The tray program's hidden window "ZLSTray": the icon "Zephlink" in the
// notification area (tried again each tick where none exists), whose left
// click pops up the menu Start, ZL Admin, ZL Monitor, Stop; the one-second
// watch that ends the program once the run mode leaves the service modes.
// Commands start detached and are never waited for; a missing program does
// nothing visible.
#pragma once

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <functional>

class QSystemTrayIcon;

class frmZLSTray : public QWidget {
    Q_OBJECT
public:
    explicit frmZLSTray(QWidget* parent = nullptr);
    ~frmZLSTray() override;

    QTimer repeat_timer;
    QMenu ZLsystray;
    QAction* start_service = nullptr;
    QAction* zladmin = nullptr;
    QAction* monitor = nullptr;
    QAction* stop_service = nullptr;
    bool IconShown = false;
    // How the program ends (tests replace it).
    std::function<void()> EndProgram;

    void Form_Load();
    void go_to_systray();
    void SysTrayMouseEventHandler();
    void Form_Unload();

public slots:
    void start_service_Click();
    void stop_service_Click();
    void zladmin_Click();
    void monitor_Click();
    void repeat_timer_Timer();

private:
    void runFamilyProgram(const QString& name, const QString& procedure);
    QSystemTrayIcon* icon_ = nullptr;
};
