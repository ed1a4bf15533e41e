// A socat pty pair for the serial-line tests: two pty ends linked at paths of
// the test's choosing (the program's port and the far end where a peer or
// the test plays the modem), or one pty whose far end is a TCP listener,
// ready once socat runs and both ends exist;
// socat is ended by stop() or at destruction. start() is false when socat
// is missing, does not start, or the links do not appear in time.
#pragma once

#include "support/Wait.h"
#include "support/ports/TestPorts.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <fcntl.h>

class PtyPair {
public:
    PtyPair() = default;
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;
    ~PtyPair() { stop(); }

    static bool available() { return QFileInfo::exists(QStringLiteral("/usr/bin/socat")); }

    bool start(const QString& ours, const QString& far, int ms = 10000)
    {
        ours_ = ours;
        far_ = far;
        socat_.start(QStringLiteral("/usr/bin/socat"),
                     {QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("pty,raw,echo=0,link=") + ours,
                      QStringLiteral("pty,raw,echo=0,link=") + far});
        if (!socat_.waitForStarted())
            return false;
        return waitFor([&] { return QFileInfo::exists(ours) && QFileInfo::exists(far); }, ms);
    }
    // A pty at ours whose far end is a loopback TCP listener on port: one
    // caller's connection is the line; socat ends when it closes. Ready once
    // the link exists and the port listens.
    bool startToTcp(const QString& ours, quint16 port, int ms = 10000)
    {
        ours_ = ours;
        far_.clear();
        socat_.start(QStringLiteral("/usr/bin/socat"),
                     {QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("pty,raw,echo=0,link=") + ours,
                      QStringLiteral("tcp-listen:%1,bind=127.0.0.1,reuseaddr").arg(port)});
        if (!socat_.waitForStarted())
            return false;
        return waitFor([&] { return QFileInfo::exists(ours) && ZlTestPorts::Listening(port); }, ms);
    }
    // The far end opened for reading and writing without blocking; -1 on failure.
    int openFar() const { return ::open(QFile::encodeName(far_).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK); }
    void stop()
    {
        if (socat_.state() == QProcess::NotRunning)
            return;
        socat_.terminate();
        if (!socat_.waitForFinished(3000))
            socat_.kill();
        socat_.waitForFinished(3000);
    }
    QString ours() const { return ours_; }
    QString far() const { return far_; }

private:
    QProcess socat_;
    QString ours_;
    QString far_;
};
