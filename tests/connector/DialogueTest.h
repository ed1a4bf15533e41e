// Fixture of the client dialogue tests: log level 3 with the disk queue on
// (so every line can be looked for), and a fake pause that counts each wait
// by its length and runs the event loop only briefly, so that a 30-second
// reply time-out costs a few seconds of real time.
#pragma once

#include "support/ZlTest.h"
#include "connector/line/TcpControl.h"
#include "shared/process/ProcessContext.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "support/RealTimePause.h"
#include "support/ScriptedLineServer.h"

#include <QMap>
#include <QStringList>

#include <functional>

class DialogueTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        ctx().log_level = 3;
        ctx().log_to_disk = true;
        mdlZLErrorLogging::OwnLogQueue().clear();
        ctx().pauseHook = [this](double seconds) {
            ++pauses[seconds];
            if (onPause)
                onPause(seconds);
            spinEvents(pauseMs);
        };
    }
    void TearDown() override
    {
        ctx().pauseHook = nullptr;
        mdlZLErrorLogging::OwnLogQueue().clear();
        ZlTest::TearDown();
    }

    static QStringList logLines() { return mdlZLErrorLogging::OwnLogQueue(); }
    static int logCount(const QString& text)
    {
        int n = 0;
        for (const QString& line : mdlZLErrorLogging::OwnLogQueue())
            if (line.contains(text))
                ++n;
        return n;
    }
    static bool logHas(const QString& text) { return logCount(text) > 0; }
    static QString logText() { return mdlZLErrorLogging::OwnLogQueue().join("\n"); }

    // Connects tcp to the loopback port and waits until it is connected and
    // the greeting (if any) has come in.
    static bool connectTo(TcpControl& tcp, quint16 port)
    {
        tcp.RemoteHost = "127.0.0.1";
        tcp.RemotePort = port;
        tcp.Connect();
        if (!waitFor([&] { return tcp.State() == 7; }, 2000))
            return false;
        // A greeting comes at once or not at all.
        waitFor([&] { return !tcp.PeekText.isEmpty(); }, 30);
        return true;
    }

    // For a peer of another process: each pause and idle lasts its length
    // in real time unless the socket brings something first.
    void pausesOnRealTime() { onPause = RealTimePause; }

    QMap<double, int> pauses;
    std::function<void(double)> onPause;
    int pauseMs = 5;
};
