/*
 * Form_Load claims the window before arming the timer, and both a close message and a failed claim
 * leave through endNow_.
 */
#include "utilities/zldbmonitor/frmZLDBMonitor.h"

#include "utilities/zldbmonitor/mdlSearch.h"

#include <QCoreApplication>

frmZLDBMonitor::frmZLDBMonitor(std::function<void(int code)> endNow, QObject* parent)
    : ZlMainForm(QStringLiteral("frmZLDBMonitor"), parent),
      Window(QStringLiteral("ZL DB Monitor"),
             [this](quint32 m, quint32, const QByteArray&) -> quint32 {
                 if (m == WindowMessages::WM_CLOSE)
                     endNow_(0);
                 return 0;
             },
             this),
      endNow_(std::move(endNow))
{
    tmrRepeat.setInterval(3000);
    connect(&tmrRepeat, &QTimer::timeout, this, &frmZLDBMonitor::tmrRepeat_Timer);
}

void frmZLDBMonitor::Form_Load()
{
    if (!Window.listen()) {
        endNow_(0);
        return;
    }
    tmrRepeat.start();
}

void frmZLDBMonitor::tmrRepeat_Timer()
{
    // The event pumping below and inside the search could deliver another timeout; stopping first
    // prevents a nested search, and the next 3 s count from this one's end.
    tmrRepeat.stop();
    QCoreApplication::processEvents();
    mdlSearch::SearchLoginWindows();
    QCoreApplication::processEvents();
    tmrRepeat.start();
}
