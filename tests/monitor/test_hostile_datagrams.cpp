// The monitor under a flood of hostile datagrams (zlmonitor_flood, written
// from the line format) while the real scheduler reports to it: it stays
// alive and answers, no row of the family is glued to flood text, rows stay
// at 2,000 characters and 501 a window, the receive buffer within its limit,
// memory flat from one flood to the next, alerts held by the limiter, and
// the pending count follows the scheduler again afterwards.
#include "MonitorFamily.h"

#include <QProcess>

#include <malloc.h>

namespace {

using namespace ZLMonitor_Module;

class HostileDatagrams : public MonitorFamily {
protected:
    void Flood(int seed)
    {
        QProcess p;
        p.start(peers() + QStringLiteral("/zlmonitor_flood"), {QString::number(port), "50000", QString::number(seed)});
        ASSERT_TRUE(p.waitForStarted(5000));
        // The board keeps receiving while the sender runs.
        ASSERT_TRUE(waitFor([&] { return p.state() == QProcess::NotRunning; }, 240000));
        EXPECT_EQ(p.exitCode(), 0);
        Drain();
        ASSERT_TRUE(waitFor([&] { return udp().receiveBuffer.length() == 0 && !udp().udp_control.hasPendingDatagrams(); }));
    }
    // What the process holds live: the allocator's free pages go back first,
    // so its thresholds after a burst of large buffers do not count as growth.
    static qint64 ResidentKb()
    {
        malloc_trim(0);
        QFile f(QStringLiteral("/proc/self/status"));
        f.open(QIODevice::ReadOnly);
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        return 0;
    }
};
ZL_DB_ENGINES(HostileDatagrams);

TEST_P(HostileDatagrams, AFloodLeavesTheBoardAliveBoundedAndTrue)
{
    Start();
    board->action("view_other")->trigger();
    startZephlink();
    ASSERT_TRUE(waitFor([&] { return status_board().modules[zlmonitor::WatchedIndex("ZLSched")].alive; }, 60000));

    Flood(1);
    // Most of the flood reaches the board (the kernel may drop some).
    EXPECT_GT(udp().receivedDatagrams, 10000);
    const qint64 afterFirst = ResidentKb();
    Flood(2);
    const qint64 afterSecond = ResidentKb();
    EXPECT_LT(afterSecond - afterFirst, 8 * 1024) << afterFirst << " kB, then " << afterSecond << " kB";
    EXPECT_LE(udp().largestBacklog, zlmonitor::udp_input_form::kReceiveLimit);
    std::printf("received %lld datagrams, dropped %lld at the full buffer, largest backlog %d characters; "
                "resident %lld kB after the first flood, %lld kB after the second\n",
                udp().receivedDatagrams, udp().droppedDatagrams, udp().largestBacklog, afterFirst, afterSecond);

    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-"));
    for (int i = 0; i < 25; ++i) {
        zlmonitor::ModuleLogWindow* w = board->logWindow(i);
        if (!w)
            continue;
        EXPECT_LE(w->ListCount(), 501) << w->objectName().toStdString();
        for (int r = 0; r < w->ListCount(); ++r) {
            const QString row = w->RowText(r);
            EXPECT_LE(row.size(), 2004);
            // A row is the flood's own or the family's, never both.
            if (row.contains(QLatin1String("FLOOD")))
                EXPECT_TRUE(row.startsWith(QLatin1String("2000-01-01 00:00:00  "))) << row.left(80).toStdString();
            else
                EXPECT_TRUE(row.startsWith(today)) << row.left(80).toStdString();
        }
    }
    // Alerts that datagrams raised went through the limiter.
    EXPECT_FALSE(notices.isEmpty());
    EXPECT_GT(alert_limiter().Dropped(), 0);

    // Alive: the family's lines count again, and the pending box follows
    // the scheduler's report of the rows no connector serves.
    const auto waiting = [&] {
        return count("SELECT COUNT(*) FROM \"messages\" WHERE \"scheduled\" = TRUE AND \"sent\" = FALSE");
    };
    queueFor(QStringLiteral("ops"), QStringLiteral("after the flood"));
    EXPECT_TRUE(waitFor([&] { return waiting() > 0 && Box("pending") == QString::number(waiting()); }, 60000))
        << Box("pending").toStdString() << " vs " << waiting();
}

}  // namespace
