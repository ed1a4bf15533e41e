// The setup launcher's window "Zephlink Setup": a frameless white window,
// always on top, that builds itself up once in a short animation (a navy bar,
// the rising banner, four pager icons sliding in) and then offers the four
// installers; a click on a row starts that installer from the launcher's
// folder and closes the window, "Exit" closes it. A missing installer is
// passed over in silence.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <array>

class frmZLSetup : public QWidget {
    Q_OBJECT
public:
    explicit frmZLSetup(QWidget* parent = nullptr);

    QLabel* imgZephlink = nullptr;
    QLabel* imgBlueLine = nullptr;
    QLabel* imgVersion = nullptr;
    std::array<QLabel*, 4> imgPager{};  // imgPager1 .. imgPager4
    QLabel* imgPagerNormal = nullptr;
    QLabel* imgPagerBright = nullptr;
    QLabel* lblServerInstall = nullptr;
    QLabel* lblQCNInstall = nullptr;
    QLabel* lblAdminInstall = nullptr;
    QLabel* lblMonitorInstall = nullptr;
    QLabel* lblWorkstations = nullptr;
    QLabel* lblExit = nullptr;
    QTimer Timer1;

    // The launcher's folder (ends with "/"; "" when its path has none).
    QString LauncherFolder;
    bool Activated = false;
    std::array<bool, 4> RowLit{};
    bool ExitLit = false;

    // The installers of the four rows, lower case, no extension.
    static const std::array<const char*, 4>& Installers();
    std::array<QLabel*, 4> InstallLabels() const;

    void FormCreate();
    void FormActivate();
    void Timer1Timer();
    void RowMouseMove(int row);   // a row's icon or label
    void lblExitMouseMove();      // "Exit" or the heading
    void FormMouseMove();         // the form, the bar or the banner
    void RowClick(int row);
    void lblExitClick();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void closeLauncher();
    QPixmap pagerNormal_, pagerBright_, bar_;
};
