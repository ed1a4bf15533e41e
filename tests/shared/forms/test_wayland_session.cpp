// The programs on a Wayland session with no X display (a real compositor,
// weston's headless back end, in a runtime folder of the account's own):
// with the toolkit's Wayland platform installed a socket server serves at
// once with its window on the compositor, and the administration program
// shows its window there; without that platform (its plugins out of the
// toolkit's sight) neither ends by the toolkit's abort: the server runs
// headless and says why, the administration program gives its "no display"
// line naming the compositor it could not use.
#include "servers/SocketServerRun.h"
#include "support/FixtureModes.h"
#include "support/Wait.h"
#include "support/WestonSession.h"
#include "support/ZlTest.h"
#include "support/ports/TestPorts.h"

#include <QElapsedTimer>
#include <QTcpSocket>

namespace {

class WaylandSession : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        if (!WestonSession::Available())
            GTEST_SKIP() << "weston is not installed (scripts/install-deps.sh installs it)";
        session_ = std::make_unique<WestonSession>(path(QStringLiteral("session")), QStringLiteral("wayland-zl"));
        ASSERT_TRUE(session_->Serving()) << readFile(path(QStringLiteral("session/weston.log"))).toStdString();
    }

    // zlsnpp of its own folder, started on the session (launcher: what
    // starts it, when not itself); true once it serves its port, whose
    // greeting is read.
    ::testing::AssertionResult startServer(SocketServerRun& run, const QStringList& launcher)
    {
        if (!run.Copied())
            return ::testing::AssertionFailure() << "not copied";
        FixtureModes::Folder(path(QStringLiteral("out")));
        const quint16 port = ZlTestPorts::FreePort();
        run.Write(QStringLiteral("zlsnpp.ini"),
                  "[Server]\nPort=" + QByteArray::number(port) + "\nOutputFolder=" + path("out").toUtf8() + "\n");
        run.Launcher = launcher;
        QProcessEnvironment e = session_->Environment(environment());
        e.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
        if (!run.Start(e, port, QStringLiteral("zlsnpp.log")))
            return ::testing::AssertionFailure() << "no listener: " << run.Read(QStringLiteral("stderr.txt")).right(4000).toStdString();
        QTcpSocket c;
        c.connectToHost(QStringLiteral("127.0.0.1"), port);
        QByteArray got;
        const bool greeted = c.waitForConnected(10000) && waitFor([&] {
            c.waitForReadyRead(50);
            got += c.readAll();
            return got.contains("220 ");
        }, 20000);
        return greeted ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "got: " << got.toStdString();
    }

    // A window of the program's on the compositor, as its protocol log shows
    // it: a top-level surface made and a buffer attached to a surface.
    static bool windowShown(const QByteArray& protocol)
    {
        return protocol.contains(".get_toplevel(") && protocol.contains(".attach(");
    }

    std::unique_ptr<WestonSession> session_;
};

TEST_F(WaylandSession, ASocketServerServesWithItsWindowOnTheCompositor)
{
    if (!WestonSession::WaylandPlatformInstalled())
        GTEST_SKIP() << "the toolkit's Wayland platform (qt6-wayland) is not installed";
    SocketServerRun run(path(QStringLiteral("run-zlsnpp")), program(QStringLiteral("zlsnpp")), environment());
    ASSERT_TRUE(startServer(run, {}));
    EXPECT_TRUE(waitFor([&] { return windowShown(run.Read(QStringLiteral("stderr.txt"))); }, 20000))
        << run.Read(QStringLiteral("stderr.txt")).right(4000).toStdString();
    EXPECT_FALSE(run.Read(QStringLiteral("stderr.txt")).contains("running without a window"));
    EXPECT_EQ(run.process.state(), QProcess::Running);
    EXPECT_TRUE(run.Terminate()) << run.Read(QStringLiteral("stderr.txt")).right(4000).toStdString();
}

TEST_F(WaylandSession, TheAdministrationProgramShowsItsWindowOnTheCompositor)
{
    if (!WestonSession::WaylandPlatformInstalled())
        GTEST_SKIP() << "the toolkit's Wayland platform (qt6-wayland) is not installed";
    QProcess admin;
    QProcessEnvironment e = session_->Environment(environment());
    e.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    admin.setProcessEnvironment(e);
    admin.setStandardOutputFile(QProcess::nullDevice());
    admin.setStandardErrorFile(path(QStringLiteral("zladmin-stderr.txt")));
    admin.start(program(QStringLiteral("zladmin")), {});
    ASSERT_TRUE(admin.waitForStarted(10000));
    const auto err = [this] { return readFile(path(QStringLiteral("zladmin-stderr.txt"))); };
    EXPECT_TRUE(waitFor([&] { return windowShown(err()) || admin.state() == QProcess::NotRunning; }, 30000));
    EXPECT_TRUE(windowShown(err())) << err().right(4000).toStdString();
    EXPECT_FALSE(err().contains("no display")) << err().right(4000).toStdString();
    EXPECT_EQ(admin.state(), QProcess::Running) << admin.exitCode();
    admin.kill();
    admin.waitForFinished(10000);
}

// The toolkit's platform plugins hidden from the program, as on a machine
// without qt6-wayland: no abort. The server says why it has no window (on
// standard error and in its log) and serves; the administration program
// names the compositor in its "no display" line and ends with 1, at once
// (no compositor is waited for that could not be used).
TEST_F(WaylandSession, WithoutTheToolkitsWaylandPlatformNoProgramAborts)
{
    if (!WestonSession::CanHidePlatforms())
        GTEST_SKIP() << "hiding the toolkit's platforms needs root and unshare";
    const QString empty = path(QStringLiteral("no-platforms"));
    FixtureModes::Folder(empty);
    const QByteArray why = "WAYLAND_DISPLAY=wayland-zl is a Wayland display, and the toolkit's Wayland platform is not "
                           "installed (qt6-wayland)";

    SocketServerRun run(path(QStringLiteral("run-zlsnpp")), program(QStringLiteral("zlsnpp")), environment());
    ASSERT_TRUE(startServer(run, WestonSession::WithoutPlatforms(empty)));
    const QByteArray line = why + " - running without a window";
    EXPECT_TRUE(run.Read(QStringLiteral("stderr.txt")).contains("ZLSNPPServer: " + line + "\n"))
        << run.Read(QStringLiteral("stderr.txt")).right(4000).toStdString();
    EXPECT_TRUE(waitFor([&] { return run.Read(QStringLiteral("zlsnpp.log")).contains(line); }, 20000))
        << run.Read(QStringLiteral("zlsnpp.log")).toStdString();
    EXPECT_FALSE(run.Read(QStringLiteral("stderr.txt")).contains(".get_toplevel("));
    EXPECT_TRUE(run.Terminate()) << run.Read(QStringLiteral("stderr.txt")).right(4000).toStdString();

    QProcess admin;
    admin.setProcessEnvironment(session_->Environment(environment()));
    const QStringList words = WestonSession::WithoutPlatforms(empty);
    QElapsedTimer clock;
    clock.start();
    admin.start(words.first(), words.mid(1) << program(QStringLiteral("zladmin")));
    ASSERT_TRUE(admin.waitForFinished(30000));
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_EQ(admin.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(admin.exitCode(), 1);
    EXPECT_EQ(admin.readAllStandardError().toStdString(),
              "zladmin: no display (set DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM): " + why.toStdString() + "\n");
}

}  // namespace
