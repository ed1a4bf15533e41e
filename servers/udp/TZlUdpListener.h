// The UDP record listener: datagrams from any sender join one receive buffer
// (NewData), records are cut at the delimiter on the receiving thread, and
// text left without one is taken by the end-of-record timer on the main
// thread (never at an interval of 0 or less), or at 16,384 characters. Every
// buffer step is one locked unit, so no text is lost or taken twice.
#pragma once

#include "servers/common/RecordFile.h"
#include "servers/common/UdpReceiver.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

class TZlUdpListener : public QObject {
    Q_OBJECT
public:
    explicit TZlUdpListener(QObject* parent = nullptr);

    TSnapshot<RecordSettings> Settings;
    TMREWSInt UniqueNumber;
    std::function<void()> IncGood;
    UdpReceiver Receiver;
    std::atomic<bool> TerminateThreads{false};

    void HandleDatagram(const QByteArray& data, const QString& peerIp);
    void HandleRecordTimeout();
    // Starts or stops the end-of-record timer (main thread).
    void StartRecordTimer();
    void StopRecordTimer();
    QString PendingText() const;

    // Days since 30 December 1899 with the time as the fraction, up to 15
    // significant digits, with the locale's decimal separator.
    static QString DayNumberText(const QDateTime& when);

signals:
    void datagramArrived();

private:
    void fileRecord(const QString& record, const QString& timeText);
    TMREWSString NewData;   // the receive buffer
    TMREWSString lastPeer_;
    QTimer recordTimer_;
};
