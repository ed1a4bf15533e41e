// The monitor's main window: the status board (a label and two counters per program, the
// connectors' rows, the pending count), its menus, the narrow or wide size, the default, stored
// and cascaded layouts of the log windows (hidden and restored with the board), the minute stall
// check, and the exit that stores the settings, sends the stop alert and ends through the one exit
// path. A failing step of its load goes to the error routine and the load goes on.
#pragma once

#include "monitor/WindowState.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zlmonitor {

class ModuleLogWindow;
class udp_input_form;

class status_monitor : public QMainWindow {
    Q_OBJECT
public:
    // Windows colour values (red in the low byte).
    static constexpr qint32 kDarkRed = 0xC0;
    static constexpr qint32 kBrightGreen = 0xC000;
    static constexpr qint32 kDarkGreen = 0x8000;
    static constexpr int kClientHeight = 4560;
    static constexpr int kNarrowWidth = 2700;
    static constexpr int kWideWidth = 7600;

    explicit status_monitor(QWidget* parent = nullptr);
    ~status_monitor() override;

    // Form_Load: counters, settings, port, layout, start alert, receiver.
    void Load();
    // The port option of the command line, else the stored port; never 0.
    // failed is set (and nothing changed) for a number that does not fit.
    qint32 GetMonitorPort(bool* failed = nullptr);

    QLabel* label(const QString& name) const { return labels_.value(name); }
    QLineEdit* box(const QString& name) const { return boxes_.value(name); }
    QAction* action(const QString& name) const { return actions_.value(name); }
    QPushButton* show_all_dialers = nullptr;
    QPushButton* hide_dialers = nullptr;
    QTimer Inactivity_Timer;
    udp_input_form* udp() const { return udp_.get(); }

    qint32 LabelColor(const QString& name) const;
    void SetLabelColor(const QString& name, qint32 color);
    // The counter of a box, +1 (a box whose text is not a number keeps it).
    void CountUp(const QString& name);

    // The loaded log window of LogWindows()[index], or nullptr.
    ModuleLogWindow* logWindow(int index) const;
    // Loads (when needed) and shows the window; its designed place applies
    // to a window loaded this way.
    ModuleLogWindow* ShowLogWindow(int index);
    // Loads it without showing it (the Other window's first line).
    ModuleLogWindow* LoadLogWindow(int index);

    // Menu and control handlers.
    void ViewItem_Click(int index);
    void Label_Click(int index);
    void dialers_label_Click();
    void cascade_Click();
    void clear_logs_Click();
    void reset_counters_Click();
    void mnuHelpTips_Click();
    void settings_Click();
    void about_Click();
    void exit_Click() { close(); }
    void show_all_dialers_Click();
    void hide_dialers_Click();
    // The window was activated: the focus goes to the visible button.
    void Form_Activate();
    void Inactivity_Timer_Timer();

    // The exit sequence; ends the program (ZlTerminateProcess(0)).
    void ExitSequence();
    bool closing() const { return closing_; }

    // Seconds since midnight for the Connectors blink; tests set their own.
    std::function<double()> secondsClock;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildBoard();
    void BuildMenus();
    void AddRow(const QString& label, const QString& caption, int left, int top, int width, const QString& good,
                const QString& bad, int goodLeft, int badLeft, int boxTop);
    QLineEdit* AddBox(const QString& name, int left, int top);
    void AddHeading(int left, int top);
    void ApplyResizeRule();
    void DefaultLayout();
    void StoredLayout();
    void PlaceFromState(QWidget& window, const WindowState& state);
    void UncheckViewItem(const QString& viewItem);
    void StallCheck();
    void TimedAlerts();
    void CounterOverflow();

    QHash<QString, QLabel*> labels_;
    QHash<QString, qint32> colors_;
    QHash<QString, QLineEdit*> boxes_;
    QHash<QString, QAction*> actions_;
    QPointer<ModuleLogWindow> windows_[25];
    std::unique_ptr<udp_input_form> udp_;
    bool closing_ = false;
    bool resizing_ = false;
    bool windowsHidden_ = false;
    bool wasVisible_[31] = {};
};

// The command line after the program name, joined by blanks (main sets it).
inline QString CommandLine;

}  // namespace zlmonitor
