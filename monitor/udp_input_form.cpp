/*
 * Receives the status lines of the programs over UDP and turns them into counters, label colours,
 * log rows and alerts. Arrival and handling are apart: the socket signal just appends text to
 * receiveBuffer, and a 100 ms timer moves it to workBuffer, cuts it into lines and has logdata
 * work them off. Each line has four fields, which pass through the alert tests and then through
 * Dispatch. What must last between lines, such as heard, alive and started, is kept in
 * StatusBoard, where the board's minute check reads it.
 */
#include "monitor/udp_input_form.h"

#include "monitor/AlertHandOff.h"
#include "monitor/ModuleLogWindow.h"
#include "monitor/MonitorModules.h"
#include "monitor/MonitorText.h"
#include "monitor/StatusBoard.h"
#include "monitor/ZLMonitor_Module.h"
#include "monitor/status_monitor.h"
#include "shared/text/Cp1252.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>

#include <cmath>

namespace zlmonitor {

using namespace ZLMonitor_Module;

namespace {

// 4 MiB of room in the system's socket buffer for datagrams that arrive while the event loop is
// busy.
constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;

}  // namespace

udp_input_form::udp_input_form(status_monitor& board) : board_(board)
{
    setObjectName(QStringLiteral("udp_input_form"));
    lines.GrowSize = 1000;
    tmrData.setInterval(100);
    tmrData.setSingleShot(false);
    connect(&tmrData, &QTimer::timeout, this, &udp_input_form::tmrData_Timer);
    connect(&udp_control, &QUdpSocket::readyRead, this, &udp_input_form::udp_control_DataArrival);
}

udp_input_form::~udp_input_form() = default;

// A failed bind is reported and the timer starts all the same, so the monitor comes up without a
// working port.
void udp_input_form::Load()
{
    QString reason;
    if (const int rc = Bind(monitor_port, &reason))
        HandleError(QStringLiteral("Procedure: get_reg_values"), rc);
    tmrData.start();
}

// Returns 0 or an error code, with the reason in words if the caller wants it. The socket is
// closed first, so the method can also move a running receiver to another port.
int udp_input_form::Bind(qint32 port, QString* reason)
{
    Close();
    // Checked before the cast to quint16, which would silently turn 65537 into port 1.
    if (port < 1 || port > 65535) {
        if (reason)
            *reason = QStringLiteral("port %1 is outside 1 to 65535").arg(port);
        return kAddressNotAvailable;
    }
    // DontShareAddress: Qt's default reuse would let a second monitor bind
    // the same port and both would lose datagrams.
    if (!udp_control.bind(QHostAddress::Any, quint16(port), QUdpSocket::DontShareAddress)) {
        if (reason)
            *reason = udp_control.errorString();
        const bool inUse = udp_control.error() == QAbstractSocket::AddressInUseError;
        return inUse ? kAddressInUse : kAddressNotAvailable;
    }
    // Set after the bind, because Qt ignores socket options while there is no underlying socket.
    udp_control.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kReceiveBufferBytes);
    return 0;
}

void udp_input_form::Close() { udp_control.close(); }

// Stores one datagram as text for the next timer tick. "a" and "a\r" both end up as "a\r", so the
// lines of two datagrams never run together. Text that the buffer refuses is counted as dropped.
void udp_input_form::Receive(const QByteArray& datagram)
{
    ++receivedDatagrams;
    QString text = Cp1252::toUnicode(datagram);
    // The end of a datagram ends its last line.
    if (!text.endsWith(QLatin1Char('\r')))
        text += QLatin1Char('\r');
    if (!receiveBuffer.Append(text))
        ++droppedDatagrams;
    largestBacklog = std::max(largestBacklog, receiveBuffer.length());
}

void udp_input_form::udp_control_DataArrival()
{
    // Reads until nothing is pending, because Qt does not emit readyRead again for datagrams left
    // unread.
    while (udp_control.hasPendingDatagrams()) {
        const QNetworkDatagram d = udp_control.receiveDatagram();
        if (d.isValid())
            Receive(d.data());
    }
}

// Cuts the collected text into lines at each carriage return and handles them in batches,
// processing events in between so that the windows stay responsive on a large backlog.
void udp_input_form::tmrData_Timer()
{
    // Stopped during the work, because processEvents could otherwise fire this method again while
    // workBuffer is half read. It is started again at the end unless the board is closing.
    tmrData.stop();
    const auto rearm = [this] {
        if (!board_.closing())
            tmrData.start();
    };
    if (receiveBuffer.length() == 0) {
        rearm();
        return;
    }
    // The text moves to a second buffer, so datagrams that arrive during processEvents go to
    // receiveBuffer and leave the positions below valid.
    workBuffer.Append(receiveBuffer.ToString());
    receiveBuffer.Clear();
    qint32 start = 1;
    int batch = 0;
    // Positions count from 1, and 0 means not found. In "ab\rcd" p is 3, the line is "ab" and
    // start becomes 4. A return right at start gives an empty line.
    for (qint32 p = workBuffer.Find(start, QStringLiteral("\r")); p > 0; p = workBuffer.Find(start, QStringLiteral("\r"))) {
        ++batch;
        lines.Add(p > start ? workBuffer.ToStringMid(start, p - start) : QString(), false);
        start = p + 1;
        if (batch >= kBatch) {
            batch = 0;
            if (lines.Count() > 0) {
                logdata();
                QCoreApplication::processEvents();
            }
        }
    }
    // Equal when the last return ended the text. For "ab\rcd" start is 4 and the length 5, so the
    // last 5 - 4 + 1 = 2 characters, "cd", are kept for the next tick.
    if (start - 1 == workBuffer.length()) {
        workBuffer.Clear();
    } else {
        const QString tail = workBuffer.ToStringRight(workBuffer.length() - start + 1);
        workBuffer.Clear();
        workBuffer.Append(tail);
    }
    if (lines.Count() > 0) {
        logdata();
        QCoreApplication::processEvents();
    }
    rearm();
}

// Swaps the two greens. Any other colour, such as dark red, becomes bright green, so a module that
// comes back starts bright.
qint32 udp_input_form::change_color(qint32 color)
{
    return color == status_monitor::kBrightGreen ? status_monitor::kDarkGreen : status_monitor::kBrightGreen;
}

// Takes lines from the front, so they are handled in order of arrival. The heartbeats of the whole
// batch are gathered in one flag, and the shared Connectors label changes at most once per call.
void udp_input_form::logdata()
{
    ++logdataCalls;
    bool connectorBeatSeen = false;
    while (lines.Count() > 0) {
        const QString line = lines.GetNameByIndex(1);
        lines.RemoveByIndex(1);
        HandleLine(line, connectorBeatSeen);
    }
    BlinkConnectors(connectorBeatSeen);
}

void udp_input_form::HandleLine(const QString& line, bool& connectorBeatSeen)
{
    const QStringList fields = line.split(QLatin1Char('|'));
    // The text must not contain a bar itself: "a|b|c|d" passes, while "a|b|c|d|e" has five fields
    // and is dropped.
    if (fields.size() != 4)
        return;
    const QString module = TrimBlanks(fields[0]);
    const QString date = TrimBlanks(fields[1]);
    const QString kind = TrimBlanks(fields[2]);
    const QString text = TrimBlanks(fields[3]);
    // Message texts are compared in lower case, while module names and kinds have to match
    // exactly.
    const QString lower = text.toLower();
    const int watched = WatchedIndex(module);
    AlertTests(module, kind, text, lower, watched);
    Dispatch(module, date, kind, text, watched, connectorBeatSeen);
    if (module == QLatin1String("ZLSched") && alert_start_stop) {
        if (lower.startsWith(QLatin1String("running cleanup routine")))
            SendAlert(QStringLiteral("Zephlink cleanup routine started"), AlertSource::Datagram);
        else if (lower.startsWith(QLatin1String("module resumed")))
            SendAlert(QStringLiteral("Zephlink cleanup routine completed"), AlertSource::Datagram);
    }
}

void udp_input_form::AlertTests(const QString& module, const QString& kind, const QString& text, const QString& lower,
                                int watched)
{
    StatusBoard& board = status_board();
    const QString alert = module + QLatin1Char(' ') + text;
    // Either option is enough to track started, because StallCheck needs the flag even when start
    // and stop alerts are off.
    if (alert_start_stop || alert_stalled) {
        if (lower.startsWith(QLatin1String("module started"))) {
            if (alert_start_stop)
                SendAlert(alert, AlertSource::Datagram);
            if (watched >= 0)
                board.modules[watched].started = true;
        } else if (lower.startsWith(QLatin1String("module stopped"))) {
            if (alert_start_stop)
                SendAlert(alert, AlertSource::Datagram);
            if (watched >= 0)
                board.modules[watched].started = false;
        }
    }
    if (alert_error && lower.startsWith(QLatin1String("program halted")))
        SendAlert(alert, AlertSource::Datagram);
    const bool connectorName = module.startsWith(QLatin1String("ZLConn"));
    if (alert_failed && kind == QLatin1String("bad") && connectorName)
        SendAlert(QStringLiteral("Message failed on ") + module, AlertSource::Datagram);
    if (alert_not_successful && kind == QLatin1String("good") && connectorName)
        board.no_success_minutes = 0;
}

// Acts on the line's kind. A module that is not watched can at most add a row to the Other window.
void udp_input_form::Dispatch(const QString& module, const QString& date, const QString& kind, const QString& text,
                              int watched, bool& connectorBeatSeen)
{
    if (watched < 0) {
        if (kind == QLatin1String("general") && IsOtherServer(module))
            AppendToWindow(OtherWindowIndex(), date + QStringLiteral("  ") + module + QLatin1Char(' ') + text);
        return;
    }
    const WatchedModule& m = WatchedModules()[watched];
    const bool service = module == QLatin1String("Zephlink");
    if (kind == QLatin1String("general")) {
        AppendToWindow(m.window, date + QStringLiteral("  ") + text);
        // A log line from a connector counts as a sign of life for StallCheck; other modules need
        // a "running" line.
        if (m.connector)
            status_board().modules[watched].heard = true;
    } else if (kind == QLatin1String("good")) {
        if (service)
            return;
        board_.CountUp(m.goodBox);
        // A connector's success counts three times: in its own box, in the Connectors total and in
        // the server's. Other modules raise just their own good box, whereas a failure of any
        // module except the service also raises zl_bad.
        if (m.connector) {
            board_.CountUp(QStringLiteral("dialers_good"));
            board_.CountUp(QStringLiteral("zl_good"));
        }
    } else if (kind == QLatin1String("bad")) {
        if (service)
            return;
        board_.CountUp(m.badBox);
        if (m.connector)
            board_.CountUp(QStringLiteral("dialers_bad"));
        board_.CountUp(QStringLiteral("zl_bad"));
    } else if (kind == QLatin1String("pending")) {
        if (module != QLatin1String("ZLSched"))
            return;
        const qint64 n = LeadingWholeNumber(text);
        board_.box(QStringLiteral("pending"))->setText(QString::number(n));
        // An empty queue starts the wait for the "has not been empty" alert over.
        if (n == 0)
            status_board().queue_not_empty_minutes = 0;
    } else if (kind == QLatin1String("running")) {
        Heartbeat(watched, connectorBeatSeen);
    } else if (kind == QLatin1String("stopped")) {
        board_.SetLabelColor(m.label, status_monitor::kDarkRed);
        if (m.connector) {
            status_board().modules[watched].beating = false;
            // The shared label turns red here once the last beating connector has stopped.
            if (!status_board().anyConnectorBeating())
                board_.SetLabelColor(QStringLiteral("dialers_label"), status_monitor::kDarkRed);
        }
    }
}

// Blinks the module's label and marks it as heard for the next StallCheck. The "running" alert
// follows a stall alert that was really sent, which stalled records, and alive is set after the
// test because the test needs its old value.
void udp_input_form::Heartbeat(int watched, bool& connectorBeatSeen)
{
    const WatchedModule& w = WatchedModules()[watched];
    ModuleStatus& m = status_board().modules[watched];
    board_.SetLabelColor(w.label, change_color(board_.LabelColor(w.label)));
    if (w.connector) {
        connectorBeatSeen = true;
        m.beating = true;
    }
    m.heard = true;
    if (!m.alive && alert_stalled && m.stalled) {
        SendAlert(w.runningAlert);
        m.stalled = false;
    }
    m.alive = true;
}

// A row for a window that is not marked visible is dropped and not kept for later.
void udp_input_form::AppendToWindow(int windowIndex, const QString& row)
{
    const LogWindowRow& w = LogWindows()[windowIndex];
    if (!w.state->visible)
        return;
    // The Other window may be open by its stored state without being loaded
    // yet: its first line loads it hidden.
    ModuleLogWindow* window = board_.logWindow(windowIndex);
    if (!window || window->Unloaded())
        window = board_.LoadLogWindow(windowIndex);
    window->AppendRow(row);
}

// Changes the Connectors label at most about once a second, however many connectors report.
void udp_input_form::BlinkConnectors(bool connectorBeatSeen)
{
    StatusBoard& board = status_board();
    if (!connectorBeatSeen || !board.anyConnectorBeating())
        return;
    const float t = float(board_.secondsClock());
    // The second test covers midnight: after a blink at 86399.5 the clock may read 0.3, and
    // without it the label would stand still for almost a day.
    if (t - board.connectors_last_blink > 1.0f || t < board.connectors_last_blink) {
        board.connectors_last_blink = t;
        board_.SetLabelColor(QStringLiteral("dialers_label"),
                             change_color(board_.LabelColor(QStringLiteral("dialers_label"))));
    }
}

}  // namespace zlmonitor
