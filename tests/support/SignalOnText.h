// Sends a signal to a process as soon as a file holds a text: for a stop
// that must reach a program at one moment of its work (a retry it logs).
// A thread of its own reads the file again on every change of its folder
// (inotify), never on a clock, so it fires whatever the load; it ends when
// the signal is sent or the object goes. The folder must exist. The process
// is one the test found (TestSignal): should it have ended by then, nothing
// is signalled.
#pragma once

#include "support/TestSignal.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/types.h>
#include <unistd.h>

class SignalOnText {
public:
    SignalOnText(const QString& file, const QByteArray& text, TestSignal::Process process, int sig = SIGTERM)
        : stop_(::eventfd(0, EFD_CLOEXEC)), watch_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (watch_ >= 0)
            ::inotify_add_watch(watch_, QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                                IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
        thread_ = std::thread([=, this] { run(file, text, process, sig); });
    }
    SignalOnText(const SignalOnText&) = delete;
    SignalOnText& operator=(const SignalOnText&) = delete;
    ~SignalOnText()
    {
        const uint64_t one = 1;
        const ssize_t n = ::write(stop_, &one, sizeof one);
        (void)n;
        thread_.join();
        ::close(stop_);
        if (watch_ >= 0)
            ::close(watch_);
    }
    bool Sent() const { return sent_; }
    // When the signal went (steady clock).
    std::chrono::steady_clock::time_point SentAt() const { return sentAt_; }
    qint64 MsSinceSent() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sentAt_).count();
    }

private:
    void run(const QString& file, const QByteArray& text, TestSignal::Process process, int sig)
    {
        for (;;) {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text)) {
                sentAt_ = std::chrono::steady_clock::now();
                sent_ = true;
                TestSignal::Send(process, sig);
                return;
            }
            pollfd p[2] = {{stop_, POLLIN, 0}, {watch_, POLLIN, 0}};
            if (::poll(p, watch_ >= 0 ? 2 : 1, -1) < 0 || (p[0].revents & POLLIN))
                return;
            char events[4096];
            while (::read(watch_, events, sizeof events) > 0) {
            }
        }
    }

    int stop_;
    int watch_;
    std::atomic<bool> sent_{false};
    std::chrono::steady_clock::time_point sentAt_{};
    std::thread thread_;
};
