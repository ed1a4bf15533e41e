// The restart program's hidden window "ZL Restart": it arms tmrRestart
// (10 s) at its load and runs the sequence once when it fires. WM_CLOSE ends
// the program at once, wherever the sequence stands (the tray's and the
// administration program's way to end a pending restart), and so does
// SIGTERM. A program that
// could not take the window by the end of its first wait runs no sequence.
#pragma once

#include "shared/forms/WindowMessages.h"
#include "shared/forms/ZlMainForm.h"

#include <QTimer>

#include <functional>
#include <optional>

class frmRestart : public ZlMainForm {
    Q_OBJECT
public:
    // endNow: how the program ends (tests record it instead).
    explicit frmRestart(std::function<void(int code)> endNow, QObject* parent = nullptr);

    QTimer tmrRestart;
    WindowEndpoint Window;

    void Form_Load();
    bool Closed() const { return closed_; }

public slots:
    void tmrRestart_Timer();

private:
    quint32 onMessage(quint32 message);

    std::function<void(int code)> endNow_;
    QTimer retryWindow_;
    bool closed_ = false;
    // The service's run flag as it stood at the load, before the first wait
    // (nullopt: not read yet; readFlag_ tries again during the wait).
    std::optional<bool> runAtLoad_;
    QTimer readFlag_;
};
