// The brake on password guessing of the login windows: after each refused
// login the Login button stays off for a while, 1 s after the first refusal,
// doubling with each further one up to 30 s. The window owns the button and
// the timer and re-enables the button when the timer fires.
#pragma once

class QAbstractButton;
class QTimer;

class ZlLoginThrottle {
public:
    ZlLoginThrottle(QAbstractButton& button, QTimer& timer);
    // Disables the button and starts the timer with the current delay.
    void Refused();
    int NextDelayMs() const { return nextDelayMs_; }

    static constexpr int kFirstDelayMs = 1000;
    static constexpr int kLongestDelayMs = 30000;

private:
    QAbstractButton& button_;
    QTimer& timer_;
    int nextDelayMs_ = kFirstDelayMs;
};
