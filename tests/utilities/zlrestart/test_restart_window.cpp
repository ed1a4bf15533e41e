// The built zlrestart's window: CloseRestartProgram ends a pending restart
// at once, and a second restart program that cannot take "ZL Restart"
// during its first wait ends without a sequence. The program folder holds a
// "zephlink" that would record a start, which must never come. SIGTERM ends
// a pending restart as the close does.
#include "support/FixtureModes.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include "shared/forms/WindowMessages.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <memory>

namespace {

class RestartWindow : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        const QString prog = path(QStringLiteral("prog/"));
        FixtureModes::Folder(prog);
        marker = path(QStringLiteral("zephlink.started"));
        writeFile(prog + QStringLiteral("zephlink"), ("#!/bin/sh\ntouch '" + marker + "'\n").toUtf8());
        QFile::setPermissions(prog + QStringLiteral("zephlink"), QFile::ReadOwner | QFile::ExeOwner);
        using namespace mdlZLRegistry;
        CreateKey(ProductKey, HKEY_LOCAL_MACHINE);
        SetValue(ProductKey, QStringLiteral("Prog_Dir"), VbValue(prog), REG_SZ);
    }
    void TearDown() override
    {
        for (auto& p : started) {
            p->kill();
            p->waitForFinished(3000);
        }
        ZlTest::TearDown();
    }
    QProcess& startRestart()
    {
        started.push_back(std::make_unique<QProcess>());
        QProcess& p = *started.back();
        p.setProcessEnvironment(environment());
        p.start(program(QStringLiteral("zlrestart")), {});
        EXPECT_TRUE(p.waitForStarted(5000));
        return p;
    }
    static bool ended(QProcess& p, int ms) { return p.state() == QProcess::NotRunning || p.waitForFinished(ms); }

    QString marker;
    std::vector<std::unique_ptr<QProcess>> started;
};

TEST_F(RestartWindow, ASecondOneEndsAndTheCloseEndsThePendingOne)
{
    QProcess& first = startRestart();
    ASSERT_TRUE(waitFor([] { return WindowMessages::FindWindow(QStringLiteral("ZL Restart")); }));
    QProcess& second = startRestart();
    ASSERT_TRUE(ended(second, 30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    mdlZLCommon::CloseRestartProgram();
    ASSERT_TRUE(ended(first, 15000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(RestartWindow, SigtermEndsAPendingRestartAtOnce)
{
    QProcess& p = startRestart();
    ASSERT_TRUE(waitFor([] { return WindowMessages::FindWindow(QStringLiteral("ZL Restart")); }));
    p.terminate();
    // Well inside the 10-second wait: the stop does not wait for it.
    ASSERT_TRUE(ended(p, 2000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(marker));
}

}  // namespace
