// A log line goes to its file whole or not at all: the kernel's file size
// limit cuts a write short exactly as a full disk does, and the next line
// must start on a line of its own.
#include "shared/log/LogFileLock.h"

#include "support/ZlTest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

class WholeLines : public ZlTest {
protected:
    void TearDown() override
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ZlTest::TearDown();
    }
    // Files of this process may grow to bytes and no further.
    void limitFileSize(rlim_t bytes)
    {
        ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit r = saved_;
        r.rlim_cur = bytes;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &r), 0);
    }
    void lift() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
    rlimit saved_{RLIM_INFINITY, RLIM_INFINITY};
};

TEST_F(WholeLines, ALineCutShortIsTakenBackAndTheNextStandsAlone)
{
    const QString log = path("ZLGMail.log");
    ASSERT_TRUE(mdlZLErrorLogging::AppendToLogFile(log, "first line\r\n"));
    limitFileSize(12 + 10);  // room for ten bytes of the next line
    EXPECT_FALSE(mdlZLErrorLogging::AppendToLogFile(log, "a line that does not fit\r\n"));
    EXPECT_EQ(readFile(log), QByteArray("first line\r\n"));
    EXPECT_TRUE(mdlZLErrorLogging::AppendToLogFile(log, "short\r\n"));  // 7 bytes still fit
    lift();
    EXPECT_TRUE(mdlZLErrorLogging::AppendToLogFile(log, "after\r\n"));
    EXPECT_EQ(readFile(log), QByteArray("first line\r\nshort\r\nafter\r\n"));
}

}  // namespace
