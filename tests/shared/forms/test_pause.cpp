#include "support/ZlTest.h"

#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QElapsedTimer>
#include <QTimer>

using PauseTest = ZlTest;

// A short wait begun by an event handler inside a long wait must not end the
// long one early (the original's shared timer did exactly that).
TEST_F(PauseTest, NestedShortWaitKeepsOuterDeadline)
{
    bool innerRan = false;
    QTimer::singleShot(50, [&] {
        mdlZLCommon::Pause(0.1);
        innerRan = true;
    });
    QElapsedTimer t;
    t.start();
    mdlZLCommon::Pause(0.6);
    EXPECT_TRUE(innerRan);
    EXPECT_GE(t.elapsed(), 590);
}

TEST_F(PauseTest, LongerNestedWaitFinishesBeforeOuterReturns)
{
    bool innerDone = false;
    QTimer::singleShot(20, [&] {
        mdlZLCommon::Pause(0.4);
        innerDone = true;
    });
    QElapsedTimer t;
    t.start();
    mdlZLCommon::Pause(0.1);
    EXPECT_TRUE(innerDone);
    EXPECT_GE(t.elapsed(), 410);
}

TEST_F(PauseTest, ZeroStillRunsPendingEvents)
{
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    mdlZLCommon::Pause(0);
    EXPECT_TRUE(ran);
}

TEST_F(PauseTest, HookStandsInForTheWait)
{
    double asked = -1;
    ctx().pauseHook = [&](double s) { asked = s; };
    QElapsedTimer t;
    t.start();
    mdlZLCommon::Pause(30);
    EXPECT_EQ(asked, 30);
    EXPECT_LT(t.elapsed(), 5000);
}
