// How fast the log call queues lines and sends datagrams, and how fast the
// flush writes queued lines: prints calls per second for the destinations
// disk, message and monitor, flushed lines per second in one large flush,
// and appends per second when each flush or direct line writes one line
// (the cost a module pays per append: open, lock, write, close).
#include "bench/BenchSmoke.h"
#include "shared/process/ProcessContext.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <cstdio>

using namespace mdlZLErrorLogging;

namespace {

double callsPerSecond(const QString& dest, int calls)
{
    InitLogQueues();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < calls; ++i)
        LogEvent(QStringLiteral("general"), dest, QStringLiteral("general"),
                 QStringLiteral("Message 12345 delivered to pager 5551234|ok\r\n"));
    return calls / (t.nsecsElapsed() / 1e9);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QUdpSocket sink;
    sink.bind(QHostAddress::LocalHost, 0);

    ZlMainForm form(QStringLiteral("frmBench"));
    form.tmrLog.stop();
    ctx().ModuleName = QStringLiteral("ZLConnector1");
    ctx().log_to_disk = true;
    ctx().Log_Dir = dir.path() + QStringLiteral("/");
    ctx().MainFormIndex = FormIndex(QStringLiteral("frmBench"));
    ctx().ZLM_Enabled = true;
    ctx().ZLM_Port = QString::number(sink.localPort());

    const int calls = BenchSmoke::Size(100000, 2000);
    std::printf("log calls per second, disk:    %.0f\n", callsPerSecond(QStringLiteral("disk"), calls));
    std::printf("log calls per second, message: %.0f\n", callsPerSecond(QStringLiteral("message"), calls));
    std::printf("log calls per second, monitor: %.0f\n", callsPerSecond(QStringLiteral("monitor"), calls / 2));

    InitLogQueues();
    const int lines = BenchSmoke::Size(200000, 2000);
    for (int i = 0; i < lines; ++i)
        OwnLogQueue().append(QStringLiteral("2024-03-05 14:07:09  Message %1 delivered to pager 5551234").arg(i));
    QElapsedTimer t;
    t.start();
    FlushLogQueues();
    std::printf("flushed lines per second:      %.0f\n", lines / (t.nsecsElapsed() / 1e9));

    const int appends = BenchSmoke::Size(20000, 200);
    t.restart();
    for (int i = 0; i < appends; ++i) {
        OwnLogQueue().append(QStringLiteral("2024-03-05 14:07:09  Message %1 delivered to pager 5551234").arg(i));
        FlushLogQueues();
    }
    std::printf("one-line flushes per second:   %.0f\n", appends / (t.nsecsElapsed() / 1e9));
    t.restart();
    for (int i = 0; i < appends; ++i)
        WriteLogLine(QStringLiteral("Message %1 delivered to pager 5551234").arg(i));
    std::printf("direct lines per second:       %.0f\n", appends / (t.nsecsElapsed() / 1e9));
    return 0;
}
