// One log window of the monitor (every module's window is an instance, named
// as LogWindows() names it): the list log_box of at most 501 rows, each cut
// to 2,000 characters, the caption with " - autoscroll", the double-click
// that opens the module's log file through the prompt's shell "open", and the
// right-click that toggles autoscroll. Closing it unloads it: its state's
// visible flag and its View item's check mark go, and so do its rows.
#pragma once

#include "monitor/MonitorModules.h"
#include "shared/widgets/ZlForm.h"

#include <functional>

class ZlList;

namespace zlmonitor {

class ModuleLogWindow : public ZlForm {
    Q_OBJECT
public:
    static constexpr int kMostRows = 500;       // rows kept before an append
    static constexpr int kLongestRow = 2000;  // characters shown of a row

    explicit ModuleLogWindow(int windowIndex, QWidget* parent = nullptr);

    void Load() override;
    const LogWindowRow& row() const { return LogWindows()[index_]; }
    WindowState& state() const { return *row().state; }

    // Appends one row by the dispatcher's rule (cap, cut, autoscroll).
    void AppendRow(const QString& text);
    void ClearRows();
    int ListCount() const;
    QString RowText(int row) const;

    void log_box_DblClick();
    void log_box_MouseDown(Qt::MouseButton button);

    // Called when the window unloads, to take the View item's check mark.
    std::function<void(const QString& viewItem)> onUnload;

    ZlList* log_box = nullptr;
    qint64 appended = 0;  // rows appended since the window loaded

protected:
    void Form_Unload(int& Cancel) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetCaption();
    void ShowLastRow();
    int index_;
};

// Fits the window's log_box to its client area and, when the window's own
// autoscroll is on, brings the last row into view; nothing while minimized.
void FitLogBox(ModuleLogWindow& window);

}  // namespace zlmonitor
