// The socket servers' window, offscreen: the log box keeps its newest
// 10,001 lines, counters raised from many threads are all shown, Exit while
// running stops twice (its Stop, then the close) and while stopped once.
#include "servers/common/MainFrm.h"

#include "support/Wait.h"
#include "support/ZlTest.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

#include <thread>
#include <vector>

namespace {

class MainWindowTest : public ZlTest {};

TEST_F(MainWindowTest, LogBoxCountersAndExit)
{
    int starts = 0;
    int stops = 0;
    {
        TfrmMain w(QStringLiteral("Zephlink SNPP Server"), path("zlsnpp.ini"));
        w.OnStart = [&] { ++starts; };
        w.OnStop = [&] { ++stops; };
        w.show();
        EXPECT_EQ(starts, 1);  // the first activation starts the server
        EXPECT_FALSE(w.btnStart->isEnabled());
        for (int i = 0; i <= 10001; ++i)
            w.AddLine(QStringLiteral("line %1").arg(i));
        ASSERT_TRUE(waitFor([&] { return w.mmoLog->document()->lastBlock().text() == QStringLiteral("line 10001"); }));
        EXPECT_EQ(w.mmoLog->document()->blockCount(), 10001);
        EXPECT_EQ(w.mmoLog->document()->firstBlock().text(), QStringLiteral("line 1"));

        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 500; ++i)
                    w.IncGood();
            });
        for (auto& t : threads)
            t.join();
        ASSERT_TRUE(waitFor([&] { return w.edtGood->text() == QStringLiteral("4000"); }));
        w.mnuViewResetCountersClick();
        EXPECT_EQ(w.edtGood->text(), QStringLiteral("0"));

        w.mnuFileExitClick();
        EXPECT_EQ(stops, 2);
    }
    {
        stops = 0;
        TfrmMain w(QStringLiteral("Zephlink TCP Server"), path("zltcp.ini"), true);
        w.OnStop = [&] { ++stops; };
        w.mnuFileExitClick();  // never shown, so stopped
        EXPECT_EQ(stops, 1);
    }
}

}  // namespace
