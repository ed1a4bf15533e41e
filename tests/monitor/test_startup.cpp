// The monitor's start: the real program without a display and as a second
// copy, the "/p=" option's cases, and a port that another program holds or
// that cannot be a port: the "TCP/IP Error" box and the end through the one
// exit path, with no stop alert and nothing stored.
#include "MonitorFixture.h"
#include "support/FixtureModes.h"

#include <QElapsedTimer>
#include <QProcess>

namespace {

using namespace ZLMonitor_Module;

class Startup : public MonitorTest {
protected:
    QProcessEnvironment MonitorEnvironment(bool display) const
    {
        QProcessEnvironment env = environment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        if (display)
            env.insert("QT_QPA_PLATFORM", "offscreen");
        // Qt's own complaint about a missing runtime folder is not the program's.
        FixtureModes::Folder(path("xdg"));
        QFile::setPermissions(path("xdg"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", path("xdg"));
        return env;
    }
    bool PortTaken() const
    {
        QUdpSocket probe;
        return !probe.bind(QHostAddress::Any, port, QUdpSocket::DontShareAddress);
    }
};

TEST_F(Startup, WithoutADisplayOneLineAndExit1)
{
    QProcess p;
    p.setProcessEnvironment(MonitorEnvironment(false));
    p.start(program("zlmonitor"), {});
    ASSERT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitCode(), 1);
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(err.count('\n'), 1) << err.constData();
    EXPECT_TRUE(err.contains("display")) << err.constData();
}

TEST_F(Startup, ASecondCopyWithoutOptionsEndsSilently)
{
    QProcess first;
    first.setProcessEnvironment(MonitorEnvironment(true));
    first.start(program("zlmonitor"), {});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return PortTaken(); }));  // bound: the instance lock is held
    QProcess second;
    second.setProcessEnvironment(MonitorEnvironment(true));
    QElapsedTimer t;
    t.start();
    second.start(program("zlmonitor"), {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().isEmpty());
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished(5000);
    }
}

TEST_F(Startup, PortOptionCases)
{
    struct Case {
        const char* line;
        qint32 port;
        const char* caption;
    };
    const Case cases[] = {
        {"/p=10102", 10102, "10102 ZL Monitor"},      {"/P=10102", 10102, "10102 ZL Monitor"},
        {"word /p=10103", 10103, "10103 ZL Monitor"}, {"/p=10104 word", 10104, "10104 ZL Monitor"},
        {"/p=10105abc", 10105, "10105 ZL Monitor"},   {"/p=", 10101, "0 ZL Monitor"},
        {"/p=word", 10101, "0 ZL Monitor"},           {"/p=0", 10101, "0 ZL Monitor"},
        {"/p= 10106", 10101, "0 ZL Monitor"},     {"/p=12345678901", 20202, "ZL Monitor"},
        {"", 20202, "ZL Monitor"},
    };
    for (const Case& c : cases) {
        ResetMonitorVariables();
        zlmonitor::CommandLine = QString::fromLatin1(c.line);
        monitor_port = 20202;  // as the reader left it
        zlmonitor::status_monitor form;
        bool failed = false;
        qint32 p = form.GetMonitorPort(&failed);
        if (failed)
            p = monitor_port;
        EXPECT_EQ(p, c.port) << c.line;
        EXPECT_EQ(form.windowTitle(), c.caption) << c.line;
    }
    // The caption shows the number read; the port that 0 means is 10101.
    // Nothing stored and no option: 10101.
    ResetMonitorVariables();
    zlmonitor::CommandLine.clear();
    zlmonitor::status_monitor form;
    EXPECT_EQ(form.GetMonitorPort(), 10101);
}

TEST_F(Startup, APortThatCannotBeBoundEndsWithTheTcpIpErrorBox)
{
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::Any, port, QUdpSocket::DontShareAddress));
    for (const QString& line : {QStringLiteral(""), QStringLiteral("/p=70000")}) {
        ResetMonitorVariables();
        ResetAlertHandOff();
        zlmonitor::CommandLine = line;
        SetUserText("Alert_Start_Stop", "True");
        SetUserText("QCP_Recipient", "ops");
        prompt.answer("TCP/IP Error", ZlAnswer::OK);
        try {
            Start();
            ADD_FAILURE() << "no end for " << line.toStdString();
        } catch (const MonitorExit& e) {
            EXPECT_NE(e.code, 0);
        }
        ASSERT_FALSE(prompt.boxes.isEmpty());
        EXPECT_EQ(prompt.boxes.last().text, "TCP/IP not installed or another copy of ZL Monitor is already running");
        EXPECT_EQ(prompt.boxes.last().buttons, ZlButtons::OK);
        // The start alert went out; no stop alert, no settings stored.
        EXPECT_EQ(AlertTexts().filter("ZL Monitor Stopped").size(), 0);
        RegValue v;
        EXPECT_NE(Registry::ForRoot(HKEY_CURRENT_USER)->QueryValue(MonitorKey, "Save_Settings", &v), 0);
        if (line.contains("70000")) {
            QUdpSocket probe;  // 70000 cut to 16 bits would be 4464: nothing bound there
            EXPECT_TRUE(probe.bind(QHostAddress::Any, 4464, QUdpSocket::DontShareAddress));
        }
        board.reset();
        for (const auto& f : Forms())
            delete f.data();
    }
}

}  // namespace
