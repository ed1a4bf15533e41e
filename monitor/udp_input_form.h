// The monitor's hidden datagram receiver ("UDP Input"): the UDP socket on every address of the
// monitor port, the receive buffer (at most 4 Mi characters; a datagram that does not fit is
// dropped whole and counted), the 100 ms timer that cuts lines at carriage returns, and logdata,
// the dispatch onto the board, the log windows and the alerts. Each datagram ends its own last
// line, so no sender's fragment reaches another's line. A failed bind goes to the error routine.
#pragma once

#include "monitor/clsStringBuilder.h"
#include "shared/db/NVPList.h"

#include <QObject>
#include <QTimer>
#include <QUdpSocket>

namespace zlmonitor {

class status_monitor;

class udp_input_form : public QObject {
    Q_OBJECT
public:
    static constexpr qint32 kReceiveLimit = 4 * 1024 * 1024;  // characters
    static constexpr int kBatch = 101;

    explicit udp_input_form(status_monitor& board);
    ~udp_input_form() override;

    // Binds to monitor_port and starts the line timer; a failed bind goes to
    // the error routine (which ends the program for the socket errors).
    void Load();
    // 0 when bound; else the socket error number (10048 in use, 10049 any
    // other failure, a port outside 1..65535 included), reason in *reason.
    int Bind(qint32 port, QString* reason = nullptr);
    void Close();
    bool bound() const { return udp_control.state() == QAbstractSocket::BoundState; }
    quint16 boundPort() const { return udp_control.localPort(); }

    void udp_control_DataArrival();
    void tmrData_Timer();
    void logdata();
    static qint32 change_color(qint32 color);

    // Adds one received datagram's bytes as the socket would (tests).
    void Receive(const QByteArray& datagram);

    QUdpSocket udp_control;
    QTimer tmrData;
    clsStringBuilder receiveBuffer{kReceiveLimit};
    clsStringBuilder workBuffer;
    NVPList lines;
    qint64 receivedDatagrams = 0;
    qint64 droppedDatagrams = 0;
    qint32 largestBacklog = 0;  // the receive buffer's longest, in characters
    qint64 logdataCalls = 0;

private:
    void HandleLine(const QString& line, bool& connectorBeatSeen);
    void AlertTests(const QString& module, const QString& kind, const QString& text, const QString& lower, int watched);
    void Dispatch(const QString& module, const QString& date, const QString& kind, const QString& text, int watched,
                  bool& connectorBeatSeen);
    void Heartbeat(int watched, bool& connectorBeatSeen);
    void AppendToWindow(int windowIndex, const QString& row);
    void BlinkConnectors(bool connectorBeatSeen);

    status_monitor& board_;
};

}  // namespace zlmonitor
