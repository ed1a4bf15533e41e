// The servers' UDP receiving thread: one socket bound to a port, one thread
// that hands every datagram with its sender's address to OnDatagram (on that
// thread). Deactivate wakes the thread and joins it. Activate fails with the
// reason when the port is taken; OnDatagram's errors are swallowed.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

class UdpReceiver {
public:
    UdpReceiver() = default;
    ~UdpReceiver();
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    std::function<void(const QByteArray& data, const QString& peerIp)> OnDatagram;

    bool Activate(quint16 port, QString* error = nullptr);
    void Deactivate();
    bool Active() const { return fd_ >= 0; }
    quint16 BoundPort() const { return port_; }

private:
    void loop();
    int fd_ = -1;
    int wake_[2] = {-1, -1};
    quint16 port_ = 0;
    std::thread thread_;
};
