/*
 * Turns the button off and starts a one-shot timer whose delay grows; nothing here shortens it
 * again.
 */
#include "shared/widgets/ZlLoginThrottle.h"

#include <QAbstractButton>
#include <QTimer>

#include <algorithm>

ZlLoginThrottle::ZlLoginThrottle(QAbstractButton& button, QTimer& timer) : button_(button), timer_(timer)
{
    timer_.setSingleShot(true);
}

void ZlLoginThrottle::Refused()
{
    button_.setEnabled(false);
    timer_.setInterval(nextDelayMs_);
    timer_.start();
    // After 16000 the doubled 32000 is cut to 30000.
    nextDelayMs_ = std::min(nextDelayMs_ * 2, kLongestDelayMs);
}
