// A program started with its first lines read by its starter: while its
// standard error is the start pipe, what the toolkit says (a runtime folder
// not set) goes nowhere, so the starter reads the program's own lines
// alone; a fatal message, the reason the start ended, still goes there.
// Started otherwise (a terminal), the toolkit speaks as ever. Each case in a
// child process of its own.
#include "shared/process/StartLines.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

TEST(StartLinesToolkit, OnTheStartPipeTheToolkitSaysNothingButWhyTheStartEnded)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Adjacent lines: a toolkit note let through would stand between them.
    EXPECT_EXIT(
        {
            ::setenv(StartLines::kEnvironment, "1", 1);
            StartLines::KeepToolkitOff();
            std::fprintf(stderr, "zltest: the program's own line\n");
            std::fflush(stderr);
            qWarning("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'");
            qFatal("the reason the start ended");
        },
        ::testing::KilledBySignal(SIGABRT), "zltest: the program's own line\nthe reason the start ended");
}

TEST(StartLinesToolkit, StartedOtherwiseTheToolkitSpeaksAsEver)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::unsetenv(StartLines::kEnvironment);
            StartLines::KeepToolkitOff();
            qWarning("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'");
            std::fflush(stderr);
            ::_exit(0);
        },
        ::testing::ExitedWithCode(0), "XDG_RUNTIME_DIR not set");
}

}  // namespace
