/*
 * Builds and runs the board window. The constructor creates the labels, counter boxes and menu
 * actions and files them in hashes by name, so that this code and the receiver reach them by
 * string. Load then reads the settings, settles the port, lays out the log windows and starts the
 * receiver after that. Size and state events all end in ApplyResizeRule, while menu and label
 * clicks work on the window table windows_. A minute timer sends timed alerts and finds silent
 * modules through StatusBoard fields that the receiver also writes. Closing the window runs
 * ExitSequence, which ends the process.
 */
#include "monitor/status_monitor.h"

#include "monitor/AlertHandOff.h"
#include "monitor/ModuleLogWindow.h"
#include "monitor/MonitorModules.h"
#include "monitor/MonitorText.h"
#include "monitor/Placement.h"
#include "monitor/StatusBoard.h"
#include "monitor/ZLMonitor_Module.h"
#include "monitor/about_form.h"
#include "monitor/frmSettings.h"
#include "monitor/udp_input_form.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/process/ProcessContext.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTime>

#include <cmath>

namespace zlmonitor {

using namespace ZLMonitor_Module;

namespace {

// Splits a Windows colour value, which has red in its low byte, into Qt's red, green, blue order:
// 0xC0 gives (192, 0, 0) and 0xC000 gives (0, 192, 0).
QColor PaletteColor(qint32 windowsColor)
{
    return QColor(windowsColor & 0xFF, (windowsColor >> 8) & 0xFF, (windowsColor >> 16) & 0xFF);
}

// Falls back to 0 at midnight, so a user of this clock has to accept a time smaller than the one
// before.
double SecondsSinceMidnight() { return QTime::currentTime().msecsSinceStartOfDay() / 1000.0; }

}  // namespace

status_monitor::status_monitor(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("status_monitor"));
    setWindowTitle(QStringLiteral("ZL Monitor"));
    // Registered before any log window is loaded, because the layout loops start at Forms()[1] and
    // count on the board being entry 0.
    Forms().append(QPointer<QObject>(this));
    // The central widget has to exist before BuildBoard, which makes it the parent of the labels,
    // boxes and buttons.
    setCentralWidget(new QWidget(this));
    BuildBoard();
    BuildMenus();
    // One tick a minute. StallCheck and TimedAlerts count ticks as minutes, so another interval
    // would change what their limits mean.
    Inactivity_Timer.setInterval(60000);
    connect(&Inactivity_Timer, &QTimer::timeout, this, &status_monitor::Inactivity_Timer_Timer);
    secondsClock = SecondsSinceMidnight;
}

status_monitor::~status_monitor()
{
    // The receiver goes first: it holds a reference to this board and would otherwise outlive the
    // windows it writes to.
    udp_.reset();
    // A QPointer whose window is already gone reads as null, and deleting null does nothing.
    for (auto& w : windows_)
        delete w.data();
    Forms().removeAll(QPointer<QObject>(this));
    // Sweeps out the entries that became null when their windows were deleted.
    Forms().removeAll(QPointer<QObject>());
}

// ---- The board ----------------------------------------------------------------

QLineEdit* status_monitor::AddBox(const QString& name, int left, int top)
{
    auto* box = new QLineEdit(QStringLiteral("0"), centralWidget());
    box->setObjectName(name);
    box->setAlignment(Qt::AlignRight);
    // Every box is read-only: a typed word would stop its count.
    box->setReadOnly(true);
    QPalette pal = box->palette();
    // The button colour as background shows the user that the box takes no input.
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    box->setPalette(pal);
    box->setGeometry(ZlTwips::Rect(left, top, 520, 285));
    boxes_.insert(name, box);
    return box;
}

// Creates a label and up to two boxes for it. An empty good or bad name means no such box, as in
// the Pending row, which has one box named "pending" and an empty bad name.
void status_monitor::AddRow(const QString& label, const QString& caption, int left, int top, int width,
                            const QString& good, const QString& bad, int goodLeft, int badLeft, int boxTop)
{
    auto* l = new QLabel(caption, centralWidget());
    l->setObjectName(label);
    l->setGeometry(ZlTwips::Rect(left, top, width, 255));
    // A QLabel has no click signal, so eventFilter watches its mouse events and finds the target
    // by the label's object name.
    l->installEventFilter(this);
    // Filed before the colour is set, because SetLabelColor ignores a name it does not find in
    // labels_.
    labels_.insert(label, l);
    SetLabelColor(label, kDarkRed);
    if (!good.isEmpty())
        AddBox(good, goodLeft, boxTop);
    if (!bad.isEmpty())
        AddBox(bad, badLeft, boxTop);
}

void status_monitor::AddHeading(int left, int top)
{
    // "Bad" stands 600 twips right of "Good": a heading at 1110 puts it at 1710, just left of the
    // bad boxes at 1740.
    for (const auto& [text, x] : {std::pair{QStringLiteral("Good"), left}, std::pair{QStringLiteral("Bad"), left + 600}}) {
        auto* h = new QLabel(text, centralWidget());
        h->setAlignment(Qt::AlignCenter);
        h->setGeometry(ZlTwips::Rect(x, top, 495, 255));
    }
}

// Lays out the board in twips. The program rows lie in the left part, and the connectors fill two
// columns of eight that the narrow width cuts off. Both buttons are created here, and
// ApplyResizeRule uses them without a null check, so this has to run before the first resize or
// show event.
void status_monitor::BuildBoard()
{
    struct Row {
        const char *label, *caption;
        int top, width;
        const char *good, *bad;
    };
    // The tops are 360 twips apart, the same step as the connector rows below. The names are keys:
    // the receiver and the reset and overflow code look up these exact strings.
    const Row rows[] = {
        {"zl_label", "Server", 380, 615, "zl_good", "zl_bad"},
        {"sd_label", "Sched", 740, 615, "sd_good", "sd_bad"},
        {"ga_label", "RizEdavi", 1100, 615, "ga_good", "ga_bad"},
        {"gm_label", "RovErid", 1460, 615, "gm_good", "gm_bad"},
        {"gs_label", "DazAzuzaz", 1820, 735, "gs_good", "gs_bad"},
        {"gt_label", "VedEzo", 2180, 615, "gt_good", "gt_bad"},
        {"gw_label", "ZovEra", 2540, 615, "gw_good", "gw_bad"},
        {"gui_label", "Client", 2900, 615, "gui_good", "gui_bad"},
        {"dialers_label", "Connectors", 3260, 855, "dialers_good", "dialers_bad"},
        {"Label1", "Pending", 3620, 645, "pending", ""},
    };
    for (const Row& r : rows)
        AddRow(r.label, r.caption, 240, r.top, r.width, r.good, r.bad, 1110, 1740, r.top - 20);
    // Out of labels_ the caption can no longer be recoloured, and it keeps the dark red that
    // AddRow gave it.
    labels_.remove(QStringLiteral("Label1"));  // a caption, not a board label
    AddHeading(1110, 120);
    for (int n = 1; n <= 16; ++n) {
        const QString num = QString::number(n);
        // Connectors 1 to 8 fill the first column and 9 to 16 the second. For n = 9 the step is
        // 360 * (8 % 8) = 0, back at the top; for n = 16 it is 2520.
        const int step = 360 * ((n - 1) % 8);
        const bool first = n <= 8;
        AddRow("d" + num + "_label", "Connector" + num, first ? 2640 : 5040, 380 + step, 975, "d" + num + "_good",
               "d" + num + "_bad", first ? 3560 : 6040, first ? 4190 : 6670, 360 + step);
    }
    AddHeading(3560, 120);
    AddHeading(6040, 120);
    show_all_dialers = new QPushButton(QStringLiteral("Show All Connectors"), centralWidget());
    show_all_dialers->setObjectName(QStringLiteral("show_all_dialers"));
    show_all_dialers->setGeometry(ZlTwips::Rect(420, 4020, 1675, 375));
    hide_dialers = new QPushButton(QStringLiteral("Hide Connectors"), centralWidget());
    hide_dialers->setObjectName(QStringLiteral("hide_dialers"));
    hide_dialers->setGeometry(ZlTwips::Rect(2850, 4020, 1675, 375));
    // Hidden at first to match the narrow board. Afterwards ApplyResizeRule shows exactly one of
    // the two buttons.
    hide_dialers->hide();
    connect(show_all_dialers, &QPushButton::clicked, this, &status_monitor::show_all_dialers_Click);
    connect(hide_dialers, &QPushButton::clicked, this, &status_monitor::hide_dialers_Click);
}

void status_monitor::BuildMenus()
{
    // Files each action under its name, by which action() finds it later. The handlers hang on
    // triggered, which a user's choice emits and setChecked does not, so code may correct a check
    // mark without running the handler.
    const auto add = [this](QMenu* menu, const QString& name, const QString& caption, auto handler) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        actions_.insert(name, a);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("file"));
    add(file, QStringLiteral("settings"), QStringLiteral("&Settings"), [this] { settings_Click(); });
    add(file, QStringLiteral("exit"), QStringLiteral("E&xit"), [this] { exit_Click(); });
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("view"));
    add(view, QStringLiteral("cascade"), QStringLiteral("&Cascade"), [this] { cascade_Click(); });
    QMenu* dialers = nullptr;
    const auto& rows = LogWindows();
    // The menu's order: Server, Scheduler, RizEdavi, RovErid, DazAzuzaz,
    // VedEzo, ZovEra, GUI Client, Other, then the Connectors submenu.
    const QList<QString> order = {"frmZephlink_monitor", "scheduler_monitor", "rizedavi_monitor", "roverid_monitor",
                                  "dazazuzaz_monitor",   "vedezo_monitor",    "zovera_monitor",   "gui_monitor",
                                  "other_monitor"};
    for (const QString& form : order) {
        const int i = LogWindowIndex(form);
        // The handler captures the row index i, the same index that windows_ and LogWindows() use,
        // so the menu order may differ from the table order.
        QAction* a = add(view, rows[i].viewItem, rows[i].viewCaption, [this, i] { ViewItem_Click(i); });
        a->setCheckable(true);
        a->setChecked(rows[i].designChecked);
    }
    dialers = view->addMenu(QStringLiteral("Connectors"));
    dialers->setObjectName(QStringLiteral("view_dialers"));
    for (int n = 1; n <= 16; ++n) {
        const int i = ConnectorWindowIndex(n);
        QAction* a = add(dialers, rows[i].viewItem, rows[i].viewCaption, [this, i] { ViewItem_Click(i); });
        a->setCheckable(true);
        a->setChecked(rows[i].designChecked);
    }
    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("tools"));
    add(tools, QStringLiteral("reset_counters"), QStringLiteral("&Reset Counters"), [this] { reset_counters_Click(); });
    add(tools, QStringLiteral("clear_logs"), QStringLiteral("Clear Logs"), [this] { clear_logs_Click(); });
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("help"));
    add(help, QStringLiteral("mnuHelpTips"), QStringLiteral("&Tips"), [this] { mnuHelpTips_Click(); });
    add(help, QStringLiteral("about"), QStringLiteral("&About"), [this] { about_Click(); });
}

// A name that was never coloured counts as dark red.
qint32 status_monitor::LabelColor(const QString& name) const { return colors_.value(name, kDarkRed); }

void status_monitor::SetLabelColor(const QString& name, qint32 color)
{
    QLabel* l = labels_.value(name);
    if (!l)
        return;
    // The Windows value is remembered next to the palette because the blink compares it with the
    // green constants to choose the next colour.
    colors_.insert(name, color);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, PaletteColor(color));
    l->setPalette(pal);
}

void status_monitor::CountUp(const QString& name)
{
    QLineEdit* b = boxes_.value(name);
    if (!b)
        return;
    bool ok = false;
    const qlonglong n = b->text().toLongLong(&ok);
    if (ok)
        b->setText(QString::number(n + 1));
}

// ---- Load and layout ----------------------------------------------------------

void status_monitor::Load()
{
    for (QLineEdit* b : std::as_const(boxes_))
        b->setText(QStringLiteral("0"));
    get_reg_values();
    bool failed = false;
    const qint32 port = GetMonitorPort(&failed);
    // A port number that does not fit leaves the stored port in force, and 10101 steps in if that
    // is 0.
    if (!failed)
        monitor_port = port;
    else if (monitor_port == 0)
        monitor_port = 10101;
    SetWidth(*this, kNarrowWidth);
    ApplyResizeRule();
    // Stored places are used down to top -50 and left -200. A board stored at left -201, for
    // example, gets the default layout instead.
    if (save_settings && !first_run && status_top >= -50 && status_left >= -200)
        StoredLayout();
    else
        DefaultLayout();
    if (alert_start_stop)
        SendAlert(QStringLiteral("ZL Monitor Started"));
    udp_ = std::make_unique<udp_input_form>(*this);
    udp_->Load();
    Inactivity_Timer.start();
}

// Looks for "/p=" in any letter case, takes the text up to the next blank and reads its leading
// digits. Without the option the stored port is returned, and a result of 0 becomes 10101. A port
// taken from the option is also put in front of the window title, as in "10200 ZL Monitor".
qint32 status_monitor::GetMonitorPort(bool* failed)
{
    if (failed)
        *failed = false;
    const QString line = CommandLine;
    const int p = line.indexOf(QLatin1String("/p="), 0, Qt::CaseInsensitive);
    qint64 port = monitor_port;
    if (p >= 0) {
        int blank = line.indexOf(QLatin1Char(' '), p);
        if (blank < 0)
            blank = int(line.size());
        // The length runs one past the number and takes in the blank, which trimmed() removes. In
        // "/p=10200 /x" p is 0 and blank is 8, so mid(3, 6) gives "10200 ". At the end of the line
        // mid stops by itself.
        const QString text = line.mid(p + 3, blank - p - 2);
        bool ok = false;
        // Blanks before the number are skipped; digits behind letters are not read.
        QString digits = text.trimmed();
        int end = 0;
        // A minus sign counts at the first place only, so "12ab" reads as 12 and "-5" as -5. With
        // no digits at all the value is 0.
        while (end < digits.size() && (digits[end].isDigit() || (end == 0 && digits[end] == QLatin1Char('-'))))
            ++end;
        const double n = end > 0 ? digits.left(end).toDouble(&ok) : 0.0;
        const double rounded = std::nearbyint(ok ? n : 0.0);
        // The range is checked while the value is still a double, because converting a number that
        // is too large to an integer would be undefined. The title is left untouched in this case.
        if (rounded > 2147483647.0 || rounded < -2147483648.0) {
            if (failed)
                *failed = true;
            return monitor_port;
        }
        port = qint64(rounded);
        setWindowTitle(QString::number(port) + QLatin1Char(' ') + windowTitle());
    }
    return port == 0 ? 10101 : qint32(port);
}

// The window has to be shown already, since the stored sizes include its frame.
void status_monitor::PlaceFromState(QWidget& window, const WindowState& state)
{
    SetTop(window, state.top);
    SetLeft(window, state.left);
    SetHeight(window, state.height);
    SetWidth(window, state.width);
}

// The log windows are shown before cascade_Click, which skips windows that are not visible.
// Afterwards connectors 2 to 16 are marked as not visible, while connector 1 keeps its state.
void status_monitor::DefaultLayout()
{
    SetTop(*this, 1);
    SetLeft(*this, 1200);
    for (const QString& form : DefaultLayoutForms())
        ShowLogWindow(LogWindowIndex(form));
    cascade_Click();
    for (int n = 2; n <= 16; ++n)
        connector_window_state[n].visible = false;
    QCoreApplication::processEvents();
}

// Opens the windows whose stored state is visible, puts them in their stored places and sets the
// check marks to match. A window that is not visible is not even loaded.
void status_monitor::StoredLayout()
{
    SetTop(*this, status_top);
    SetLeft(*this, status_left);
    const auto& rows = LogWindows();
    for (const QString& form : StoredLayoutForms()) {
        const int i = LogWindowIndex(form);
        // A copy, so that nothing the load or the show writes to the row's state can change the
        // place applied below.
        const WindowState state = *rows[i].state;
        if (state.visible) {
            // Shown first: a window's frame, which the stored sizes include,
            // exists only once it is shown.
            ModuleLogWindow* w = LoadLogWindow(i);
            w->show();
            PlaceFromState(*w, state);
        }
        action(rows[i].viewItem)->setChecked(state.visible);
    }
    for (int n = 1; n <= 16; ++n) {
        const int i = ConnectorWindowIndex(n);
        const WindowState state = *rows[i].state;
        action(rows[i].viewItem)->setChecked(state.visible);
        if (state.visible) {
            ModuleLogWindow* w = LoadLogWindow(i);
            w->show();
            PlaceFromState(*w, state);
        }
    }
}

ModuleLogWindow* status_monitor::logWindow(int index) const
{
    // The 25 slots are the 9 module windows plus the 16 connectors. A deleted window reads as
    // nullptr through its QPointer.
    return index >= 0 && index < 25 ? windows_[index].data() : nullptr;
}

// Returns the window in the slot, or creates a new one if the slot is empty or its window has been
// unloaded. Callers therefore get a usable window and never null.
ModuleLogWindow* status_monitor::LoadLogWindow(int index)
{
    if (ModuleLogWindow* w = logWindow(index); w && !w->Unloaded())
        return w;
    auto* w = new ModuleLogWindow(index);
    w->onUnload = [this](const QString& viewItem) { UncheckViewItem(viewItem); };
    // Stored before Load, so that a lookup by index during the load already finds this window.
    windows_[index] = w;
    w->Load();
    return w;
}

ModuleLogWindow* status_monitor::ShowLogWindow(int index)
{
    ModuleLogWindow* w = LoadLogWindow(index);
    w->show();
    return w;
}

// Called when a log window unloads. Clearing the mark does not emit triggered, so ViewItem_Click
// does not run in return.
void status_monitor::UncheckViewItem(const QString& viewItem)
{
    if (QAction* a = action(viewItem))
        a->setChecked(false);
}

// ---- Size rule ----------------------------------------------------------------

void status_monitor::ApplyResizeRule()
{
    if (resizing_)
        return;
    resizing_ = true;
    if (!isMinimized() && windowsHidden_) {
        windowsHidden_ = false;
        const auto& forms = Forms();
        // wasVisible_ is indexed by position in Forms(), so the list must keep its order while the
        // board is minimized. Entry 0 is the board, and the array's 31 places set the upper limit.
        for (int i = 1; i < forms.size() && i < 31; ++i)
            if (wasVisible_[i])
                if (auto* w = qobject_cast<QWidget*>(forms[i].data()))
                    w->show();
    }
    if (isMaximized()) {
        showNormal();
        // The guard is released first, because show_all_dialers_Click calls this method again and
        // would otherwise return without setting the wide size.
        resizing_ = false;
        show_all_dialers_Click();
        return;
    }
    if (isMinimized() && !windowsHidden_) {
        // Recorded once per minimize: a later event while minimized would
        // find every window hidden already and forget them.
        std::fill(std::begin(wasVisible_), std::end(wasVisible_), false);
        windowsHidden_ = true;
        const auto& forms = Forms();
        for (int i = 1; i < forms.size() && i < 31; ++i)
            if (auto* w = qobject_cast<QWidget*>(forms[i].data()); w && w->isVisible())
                wasVisible_[i] = true;
        // Hiding waits until all states are recorded, so that hiding one window cannot alter what
        // is recorded for another.
        for (int i = 1; i < forms.size() && i < 31; ++i)
            if (auto* w = qobject_cast<QWidget*>(forms[i].data()))
                w->hide();
    } else {
        // The client area lies below the menu bar, whose own layout may not
        // have run yet.
        const int clientTwips = ZlTwips::FromPixelsY(height() - menuBar()->sizeHint().height());
        // Corrects the height by what the client area is off. With HeightOf 5400 and a client area
        // of 4800 twips it becomes 5400 + 4560 - 4800 = 5160. Once the client area is 4560 the
        // correction is 0 and the size settles.
        SetHeight(*this, HeightOf(*this) + kClientHeight - clientTwips);
        SetWidth(*this, all_dialers_shown ? kWideWidth : kNarrowWidth);
        hide_dialers->setVisible(all_dialers_shown);
        show_all_dialers->setVisible(!all_dialers_shown);
    }
    resizing_ = false;
}

void status_monitor::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    ApplyResizeRule();
}

void status_monitor::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The frame exists only once shown: its border counts in the fixed size.
    ApplyResizeRule();
}

// Minimizing, maximizing and restoring arrive here as state changes, and gaining activation moves
// the focus.
void status_monitor::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        ApplyResizeRule();
    else if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Form_Activate();
}

void status_monitor::Form_Activate()
{
    // The keyboard starts on the one button shown, so Enter or Space at once
    // widens or narrows the board.
    if (show_all_dialers->isVisible())
        show_all_dialers->setFocus(Qt::ActiveWindowFocusReason);
    else
        hide_dialers->setFocus(Qt::ActiveWindowFocusReason);
}

// Sets just the flag; ApplyResizeRule derives the width and the visible button from it.
void status_monitor::show_all_dialers_Click()
{
    all_dialers_shown = true;
    ApplyResizeRule();
}

void status_monitor::hide_dialers_Click()
{
    all_dialers_shown = false;
    ApplyResizeRule();
}

// ---- Menus ----------------------------------------------------------------------

void status_monitor::ViewItem_Click(int index)
{
    const LogWindowRow& row = LogWindows()[index];
    QAction* item = action(row.viewItem);
    // A triggered checkable action has already inverted its mark.
    const bool checked = item->isChecked();
    if (checked)
        ShowLogWindow(index);
    else if (ModuleLogWindow* w = logWindow(index))
        w->hide();
    if (row.form == QLatin1String("frmZephlink_monitor"))
        zephlink_window_state.visible = checked;
}

// A click on a label brings an open window to the front; otherwise it acts like a click on the
// window's menu item.
void status_monitor::Label_Click(int index)
{
    ModuleLogWindow* w = logWindow(index);
    if (w && LogWindows()[index].state->visible && w->isVisible()) {
        w->raise();
        w->activateWindow();
        return;
    }
    QAction* item = action(LogWindows()[index].viewItem);
    item->setChecked(!item->isChecked());
    // Called directly, because setChecked does not emit triggered.
    ViewItem_Click(index);
}

// Raises the open connector windows from 16 down to 2, so that lower numbers end up on top.
// Connector 1 comes last through Label_Click, which also opens it if it is closed.
void status_monitor::dialers_label_Click()
{
    for (int n = 16; n >= 2; --n) {
        const int i = ConnectorWindowIndex(n);
        if (ModuleLogWindow* w = logWindow(i); w && connector_window_state[n].visible && w->isVisible())
            w->raise();
    }
    Label_Click(ConnectorWindowIndex(1));
}

// Stacks the visible log windows in Forms() order, starting 2 twips right of the board. With the
// board at left 1200 and 2700 wide, the first window goes to 3902 and the second to 4202, 340
// twips lower. Each is raised in turn, so later windows overlap earlier ones. Widths stay as they
// are.
void status_monitor::cascade_Click()
{
    double y = TopOf(*this);
    double x = LeftOf(*this) + WidthOf(*this) + 2;
    // A copy of the list, so that the loop does not depend on changes made to Forms() meanwhile.
    const auto forms = Forms();
    for (int i = 1; i < forms.size(); ++i) {
        auto* w = qobject_cast<QWidget*>(forms[i].data());
        if (!w || !w->isVisible() || w->isMinimized() || w->isMaximized())
            continue;
        SetHeight(*w, 2610);
        SetTop(*w, int(std::lround(y)));
        SetLeft(*w, int(std::lround(x)));
        x += 300;
        y += 340;
        w->raise();
    }
}

void status_monitor::clear_logs_Click()
{
    QList<int> order;
    for (int n = 1; n <= 16; ++n)
        order.append(ConnectorWindowIndex(n));
    for (const char* form : {"rizedavi_monitor", "roverid_monitor", "zovera_monitor", "vedezo_monitor",
                             "dazazuzaz_monitor", "gui_monitor", "scheduler_monitor", "other_monitor",
                             "frmZephlink_monitor"})
        order.append(LogWindowIndex(QString::fromLatin1(form)));
    for (int i : order) {
        if (!LogWindows()[i].state->visible)
            continue;
        // The Other window may be "visible" as read without being open yet.
        LoadLogWindow(i)->ClearRows();
    }
}

// Resets the display alone. The module states in StatusBoard stay, and the next heartbeat turns a
// label from dark red to bright green.
void status_monitor::reset_counters_Click()
{
    for (const char* name : {"zl_label", "sd_label", "ga_label", "gm_label", "gw_label", "gt_label", "gs_label",
                             "gui_label", "dialers_label"})
        SetLabelColor(QString::fromLatin1(name), kDarkRed);
    for (int n = 1; n <= 16; ++n)
        SetLabelColor("d" + QString::number(n) + "_label", kDarkRed);
    for (QLineEdit* b : std::as_const(boxes_))
        b->setText(QStringLiteral("0"));
}

void status_monitor::mnuHelpTips_Click()
{
    const QStringList lines = {
        "Click on labels in the main window to open their log window",
        "",
        "Double-click anywhere in a log window to open that login in Notepad",
        "Right-click anywhere in a log window to toggle the autoscroll feature",
        "",
        "Window positions can be saved by going to: File -> Settings -> Save Windows Positions",
        "",
        "Quillcast Pro can be used with ZL monitor to send Zephlink problem alerts to devices",
        "(this is setup on the File -> Settings screen)",
    };
    MsgBox(lines.join(QStringLiteral("\r\n")), ZlButtons::OK, QStringLiteral("ZL Monitor Tips"));
}

void status_monitor::settings_Click()
{
    // The modal run keeps the board from input; disabling the board would
    // disable its child dialog too.
    frmSettings dialog(*this);
    Prompt().RunModal(dialog);
}

// The box is shown modeless, so the board is disabled by hand here, and the box lives on the heap
// because it must outlast this call.
void status_monitor::about_Click()
{
    setEnabled(false);
    auto* box = new about_form(*this);
    box->Load();
    Prompt().ShowModeless(*box);
}

// ---- The minute tick -------------------------------------------------------------

void status_monitor::Inactivity_Timer_Timer()
{
    TimedAlerts();
    StallCheck();
    CounterOverflow();
}

// Counts minutes for two conditions, each while its option is on. The receiver sets the counters
// back to 0: one when the pending count is 0, the other when a connector reports a good message.
void status_monitor::TimedAlerts()
{
    StatusBoard& board = status_board();
    const auto step = [](qint32& counter, qint32 minutes, const QString& text) {
        ++counter;
        if (counter > 30000)
            counter = 0;
        // With a limit of 5 the fifth tick sends the alert and starts again from 0, so it repeats
        // every 5 minutes while the condition lasts.
        if (counter >= minutes) {
            counter = 0;
            // A number that is not negative gets a blank in front; without it the text would read
            // "for5 minutes".
            const QString n = minutes < 0 ? QString::number(minutes) : QLatin1Char(' ') + QString::number(minutes);
            SendAlert(text + n + QStringLiteral(" minutes"));
        }
    };
    if (alert_not_empty)
        step(board.queue_not_empty_minutes, alert_not_empty_minutes,
             QStringLiteral("Zephlink pending queue has not been empty for"));
    if (alert_not_successful)
        step(board.no_success_minutes, alert_not_successful_minutes,
             QStringLiteral("No successful messages in the last"));
}

// Turns a module dark red after two silent ticks in a row. A tick after a sign of life clears
// heard and grants grace, the next silent tick uses the grace up, and the one after that reports
// the stall. A module last heard at 0:30 passes the ticks at 1:00 and 2:00 and turns red at 3:00.
void status_monitor::StallCheck()
{
    StatusBoard& board = status_board();
    bool connectorHeard = false;
    const auto& watched = WatchedModules();
    for (int i = 0; i < watched.size(); ++i) {
        // The states and the watched modules share one index, so both lists must keep the same
        // order.
        ModuleStatus& m = board.modules[i];
        if (m.heard) {
            m.heard = false;
            m.grace = true;
            if (watched[i].connector)
                connectorHeard = true;
            continue;
        }
        if (!m.grace) {
            SetLabelColor(watched[i].label, kDarkRed);
            if (m.alive) {
                // Clearing alive afterwards limits this to one alert per stall. The mark stalled
                // lets the next heartbeat report that the module runs again.
                if (alert_stalled && m.started) {
                    SendAlert(watched[i].stallAlert);
                    m.stalled = true;
                }
                m.alive = false;
            }
        }
        m.grace = false;
    }
    // The shared label has no grace: one minute without any connector turns it dark red.
    if (!connectorHeard)
        SetLabelColor(QStringLiteral("dialers_label"), kDarkRed);
}

// Sets a box back to 0 once it is above 100000, so 100000 itself stays. The client, Connectors
// total and pending boxes are not in the list and keep their values.
void status_monitor::CounterOverflow()
{
    QStringList names = {"zl_good", "zl_bad", "sd_good", "sd_bad", "ga_good", "ga_bad", "gm_good", "gm_bad",
                         "gs_good", "gs_bad", "gt_good", "gt_bad", "gw_good", "gw_bad"};
    for (int n = 1; n <= 16; ++n)
        names << "d" + QString::number(n) + "_good" << "d" + QString::number(n) + "_bad";
    for (const QString& name : names) {
        QLineEdit* b = box(name);
        bool ok = false;
        // ok is tested after the call that fills it; a text that is not a number leaves the box
        // alone.
        if (b && LeadingWholeNumber(b->text(), &ok) > 100000 && ok)
            b->setText(QStringLiteral("0"));
    }
}

// ---- Exit ---------------------------------------------------------------------------

void status_monitor::ExitSequence()
{
    // Set before events are processed, because tmrData_Timer checks closing() before it starts its
    // timer again.
    closing_ = true;
    Inactivity_Timer.stop();
    if (udp_)
        udp_->tmrData.stop();
    QCoreApplication::processEvents();
    // Restored before the settings are stored, since a minimized board keeps its log windows
    // hidden.
    if (isMinimized())
        showNormal();
    put_reg_values();
    if (alert_start_stop)
        SendAlert(QStringLiteral("ZL Monitor Stopped"));
    QCoreApplication::processEvents();
    // Works on a copy, since unloading a window may change the list. The board is left out by its
    // name, as it is the window being closed.
    const auto forms = Forms();
    for (const auto& f : forms) {
        if (!f || f->objectName() == QLatin1String("status_monitor"))
            continue;
        if (auto* form = qobject_cast<ZlForm*>(f.data()))
            form->Unload();
        else if (auto* dialog = qobject_cast<ZlDialog*>(f.data()))
            dialog->Unload();
    }
    ZlTerminateProcess(0);
}

// Both the window's close button and the Exit menu item arrive here, the latter through close().
void status_monitor::closeEvent(QCloseEvent* event)
{
    event->accept();
    ExitSequence();
}

// Turns a mouse release on a board label into a click. The Connectors label is tested first
// because it acts on a group of windows; other names are matched against the labels of
// WatchedModules(). Returning true ends the event here, and anything unmatched goes on to the base
// class.
bool status_monitor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const QString name = watched->objectName();
        if (name == QLatin1String("dialers_label")) {
            dialers_label_Click();
            return true;
        }
        const int m = [&] {
            for (int i = 0; i < WatchedModules().size(); ++i)
                if (WatchedModules()[i].label == name)
                    return i;
            return -1;
        }();
        if (m >= 0) {
            Label_Click(WatchedModules()[m].window);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace zlmonitor
