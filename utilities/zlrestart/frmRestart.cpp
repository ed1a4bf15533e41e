#include "utilities/zlrestart/frmRestart.h"

#include "utilities/zlrestart/mdlRestart.h"

#include <cstdio>

frmRestart::frmRestart(std::function<void(int code)> endNow, QObject* parent)
    : ZlMainForm(QStringLiteral("frmRestart"), parent),
      Window(QStringLiteral("ZL Restart"), [this](quint32 m, quint32, const QByteArray&) { return onMessage(m); },
             this),
      endNow_(std::move(endNow))
{
    tmrRestart.setInterval(10000);
    tmrRestart.setSingleShot(true);
    connect(&tmrRestart, &QTimer::timeout, this, &frmRestart::tmrRestart_Timer);
    // Another restart program may still hold the window; it may end within
    // our first wait, so keep trying until then.
    retryWindow_.setInterval(1000);
    connect(&retryWindow_, &QTimer::timeout, this, [this] {
        if (Window.listen())
            retryWindow_.stop();
    });
    readFlag_.setInterval(1000);
    connect(&readFlag_, &QTimer::timeout, this, [this] {
        runAtLoad_ = mdlRestart::Commands().ServiceRunFlag();
        if (runAtLoad_)
            readFlag_.stop();
    });
    // SIGTERM (a stop, a Ctrl-C) ends the program as a close does, whatever
    // it waits for: the sequence's waits run events.
    connect(&NTService1, &ServiceHost::stopRequested, this, [this] { onMessage(WindowMessages::WM_CLOSE); });
}

void frmRestart::Form_Load()
{
    // A stop asked from here on is one the restart must not undo. A flag
    // that cannot be read yet (the database another program holds, as when
    // the halt came from it) is tried again every second of the wait.
    runAtLoad_ = mdlRestart::Commands().ServiceRunFlag();
    if (!runAtLoad_)
        readFlag_.start();
    if (!Window.listen())
        retryWindow_.start();
    tmrRestart.start();
}

void frmRestart::tmrRestart_Timer()
{
    tmrRestart.stop();
    if (retryWindow_.isActive() && !Window.listen()) {
        endNow_(0);  // a second restart program: the first one runs the sequence
        return;
    }
    retryWindow_.stop();
    readFlag_.stop();
    const QStringList refused = mdlRestart::RunSequence([this] { return closed_; }, runAtLoad_);
    if (closed_)
        return;
    // A family that does not come up again is no clean restart: the reason
    // goes where this program was started from.
    for (const QString& line : refused)
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    endNow_(refused.isEmpty() ? 0 : 1);
}

quint32 frmRestart::onMessage(quint32 message)
{
    if (message != WindowMessages::WM_CLOSE)
        return 0;
    closed_ = true;
    tmrRestart.stop();
    readFlag_.stop();
    endNow_(0);
    return 0;
}
